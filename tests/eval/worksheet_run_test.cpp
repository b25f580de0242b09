// A whole run against a worksheet: set up, parse, analyse, evaluate every root and write
// the results through the worksheet's left-value writer.
#include <vector>

#include "eval/eval_fixture.h"

namespace {

using evaltest::RenderCell;
using evaltest::WorksheetEvalTest;

class WorksheetRun : public WorksheetEvalTest {
protected:
    void SetUp() override {
        WorksheetEvalTest::SetUp();
        // Registers the worksheet writer by hand after the fixture's own set-up, so the results of
        // a run end up in worksheet cells, where worksheetColumn can read them back.
        EVSETLVALFUNC(EVPUTLVALINDW);
        // A leading quote marks a text cell and an empty string an empty one. Columns count from 0
        // here and from 1 in the transform text, so this data is col(1).
        fillColumn(0, {"4", "9", "'t", "", "16"});
    }
    std::string worksheetColumn(uint16_t column, uint16_t rows) {
        std::string cells;
        for (uint16_t row = 0; row < rows; ++row) {
            DwCell cell;
            DwGetCell(worksheet, column, row, &cell);
            cells += (row ? " " : "") + RenderCell(cell);
        }
        return cells;
    }
};

TEST_F(WorksheetRun, SquareRootsOfAColumnAreWrittenIntoTheNext) {
    ASSERT_TRUE(parse("col(2) = sqrt(col(1))"));
    ASSERT_EQ(EVANALYSETABLE(), 0);
    static int entries, stores;
    // The counters are static because a lambda that captures nothing is the only kind that
    // converts to a plain callback pointer. They are zeroed by assignment, since a static keeps
    // its value if the test is repeated in one process.
    entries = stores = 0;
    // A positive code adds one to entries and zero adds one to stores; a negative code picks
    // stores but adds 0.
    EVSETTRACEFUNC([](void *, int16_t code) -> int16_t {
        (code > 0 ? entries : stores) += code >= 0;
        return 0;
    });
    EVSETTRACEFREQ(30);
    ASSERT_EQ(EVEVALSYMBOL(nullptr), 0);
    // Numbers become their roots, while text and empty cells pass through unchanged. The sixth row
    // lies beyond the five filled ones and reads as empty.
    EXPECT_EQ(worksheetColumn(1, 6), "2 3 't' empty 4 empty");
    EXPECT_EQ(g()->evaluatedCount, 1);
    EXPECT_GT(entries, 0);
    EXPECT_GT(stores, 0);
    EVSETTRACEFREQ(100);
}

TEST_F(WorksheetRun, UserFunctionsOverWorksheetColumns) {
    ASSERT_TRUE(parse("f(a, b) = a * b + 1\nk = 10\ncol(3) = f(col(1), k)\ncell(4, 2) = k"));
    ASSERT_EQ(EVANALYSETABLE(), 0);
    ASSERT_EQ(EVEVALSYMBOL(nullptr), 0);
    // With k = 10 the rows give 4*10+1 = 41, 9*10+1 = 91 and 16*10+1 = 161.
    EXPECT_EQ(worksheetColumn(2, 5), "41 91 't' empty 161");
    // cell(4, 2) is column 4, row 2 counted from 1, so the value lands at column index 3, row
    // index 1, and the row above stays empty.
    EXPECT_EQ(worksheetColumn(3, 2), "empty 10");
    EXPECT_EQ(g()->evaluatedCount, 2);
}

} // namespace
