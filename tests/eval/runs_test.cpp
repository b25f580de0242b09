// Columns long enough that the element loops move runs of elements: every value, the
// trace pacing, the stop answer and the reads past a column's end must be what the loops
// give one element at a time.
#include <cmath>
#include <string>
#include <vector>

#include "eval/eval_fixture.h"

namespace evaltest {
namespace {

// What the trace callback saw: for each pacing call, the elements its value held.
struct Pacing {
    std::vector<std::pair<const void *, uint16_t>> calls;
    int stopAt = 0; // answer "stop" at this pacing call (1-based); 0 never
};
Pacing *pacing = nullptr;

int16_t recordPacing(void *traced, int16_t code) {
    if (code != 0 || !pacing) return 0;
    pacing->calls.emplace_back(traced, EVRANGESIZE(static_cast<RangeRef *>(traced)));
    return pacing->stopAt != 0 && int(pacing->calls.size()) == pacing->stopAt ? 1 : 0;
}

class Runs : public WorksheetEvalTest {
protected:
    void SetUp() override {
        WorksheetEvalTest::SetUp();
        // Column 1: 1 .. 100 with a text at row 40 and a gap at row 70; column 2: 37 numbers.
        for (uint16_t row = 0; row < 100; ++row)
            if (row != 70) DwPutNumber(worksheet, 0, row, row + 1);
        DwPutText(worksheet, 0, 40, "note", 4);
        for (uint16_t row = 0; row < 37; ++row) DwPutNumber(worksheet, 1, row, 0.5L * row);
        bindWorksheetColumn("c1", 0, 0, 100);
        bindWorksheetColumn("c2", 1, 0, 37);
        pacing = &seen;
    }
    void TearDown() override {
        pacing = nullptr;
        EVSETTRACEFUNC(nullptr);
        WorksheetEvalTest::TearDown();
    }

    // The elements of a variable's value as numbers; a text or empty element as NaN.
    std::vector<long double> numbers(const char *name) {
        std::vector<long double> out;
        RangeRef copy = variable(name)->expr->range;
        copy.tag = 0;
        RewindValue(g(), &copy);
        uint16_t n = RangeSize(g(), &copy);
        for (uint16_t i = 0; i < n; ++i) out.push_back(CellToNumber(*ReadNext(g(), &copy, 0)));
        return out;
    }

    Pacing seen;
};

long double c1(int row) { return row == 70 || row == 40 ? NAN : row + 1.0L; }
long double c2(int row) { return row < 37 ? 0.5L * row : NAN; }

TEST_F(Runs, OperatorsAndFunctionsOverLongColumns) {
    struct Case {
        const char *text;
        std::size_t size;
        long double (*expected)(int row); // NaN: a missing, text or empty element
    };
    const Case cases[] = {
        {"y = c1 * 2 + 1", 100, [](int r) { return c1(r) * 2 + 1; }},
        {"y = -c1", 100, [](int r) { return -c1(r); }},
        {"y = 3 - c1", 100, [](int r) { return 3 - c1(r); }},
        // Two columns run to the longer; the worksheet column c2 reads the worksheet's own
        // (empty) cells past its end.
        {"y = c1 + c2", 100, [](int r) { return c1(r) + c2(r); }},
        {"y = c2 + c1", 100, [](int r) { return c2(r) + c1(r); }},
        {"y = c2 / 2", 37, [](int r) { return c2(r) / 2; }},
        {"y = sqrt(c1)", 100, [](int r) { return std::sqrt(c1(r)); }},
        {"y = sin(c2) * cos(c2)", 37, [](int r) { return std::sin(c2(r)) * std::cos(c2(r)); }},
        {"y = mod(c1, 7)", 100, [](int r) { return std::fmod(c1(r), 7.0L); }},
        {"y = round(c2, 0)", 37, [](int r) { return std::floor(c2(r) + 0.5L); }},
        // A scratch column shorter than the other operand gives missing values past its end.
        {"s = c2 * 1 y = c1 + s", 100, [](int r) { return c1(r) + c2(r); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EVSETUPFORDW(10, 100, worksheet);
        EVSETLVALFUNC(nullptr);
        bindWorksheetColumn("c1", 0, 0, 100);
        bindWorksheetColumn("c2", 1, 0, 37);
        ASSERT_EQ(runHere(c.text).rfind("error", 0), std::string::npos) << errorText();
        std::vector<long double> got = numbers("y");
        ASSERT_EQ(got.size(), c.size);
        for (std::size_t i = 0; i < got.size(); ++i) {
            long double want = c.expected(static_cast<int>(i));
            if (std::isnan(want)) {
                EXPECT_TRUE(std::isnan(got[i])) << i;
            } else {
                EXPECT_NEAR(double(got[i]), double(want), 1e-12 * (1 + std::fabs(double(want))))
                    << i;
            }
        }
    }
}

TEST_F(Runs, TextAndEmptyElementsPassThroughAsTheyAre) {
    const std::string y = runHere("y = c1 * 2");
    EXPECT_NE(y.find(" 78 80 'note' 84 86 "), std::string::npos) << y;
    EXPECT_NE(y.find(" 140 empty 144 "), std::string::npos) << y;
    const std::string z = runHere("z = 1 - c1", "z");
    EXPECT_NE(z.find(" -39 'note' -41 "), std::string::npos) << z;
}

TEST_F(Runs, PacingCallsComeEveryFrequencyStoredValues) {
    for (uint16_t frequency : {1, 7, 30, 31, 32, 33, 100, 1000}) {
        SCOPED_TRACE(frequency);
        EVSETUPFORDW(10, 100, worksheet);
        EVSETLVALFUNC(nullptr);
        bindWorksheetColumn("c1", 0, 0, 100);
        EVSETTRACEFUNC(recordPacing);
        EVSETTRACEFREQ(static_cast<int16_t>(frequency));
        seen.calls.clear();
        ASSERT_EQ(runHere("y = sqrt(c1) * 2").rfind("error", 0), std::string::npos);
        // Each of the two results of 100 elements is paced before its elements 0, f, 2f...
        std::vector<uint16_t> expected;
        for (int node = 0; node < 2; ++node)
            for (int stored = 0; stored < 100; stored += frequency)
                expected.push_back(static_cast<uint16_t>(stored));
        std::vector<uint16_t> sizes;
        for (const auto &call : seen.calls) sizes.push_back(call.second);
        EXPECT_EQ(sizes, expected);
    }
}

TEST_F(Runs, AStopAnswerLeavesWhatWasStoredBeforeIt) {
    for (int stopAt : {1, 2, 4}) {
        SCOPED_TRACE(stopAt);
        EVSETUPFORDW(10, 100, worksheet);
        EVSETLVALFUNC(nullptr);
        bindWorksheetColumn("c1", 0, 0, 100);
        EVSETTRACEFUNC(recordPacing);
        EVSETTRACEFREQ(30);
        seen.calls.clear();
        seen.stopAt = stopAt;
        EXPECT_EQ(runHere("y = c1 + 1"), "error 3 33810 (null) (status 3)");
        ASSERT_EQ(seen.calls.size(), std::size_t(stopAt));
        // The stopped value holds the elements stored before the answer, no more.
        const auto *traced = static_cast<const RangeRef *>(seen.calls.back().first);
        RangeRef copy = *traced;
        EXPECT_EQ(RangeSize(g(), &copy), (stopAt - 1) * 30);
    }
    seen.stopAt = 0;
}

TEST_F(Runs, ReadingPastTheLastWorksheetRowGivesEmptyCells) {
    // A worksheet column from row 32761 read in step with a column of 20: the rows past
    // the worksheet's last are refused and read as empty cells.
    for (uint16_t row = 32760; row < DW_MAX_ROWS; ++row) DwPutNumber(worksheet, 2, row, row);
    bindWorksheetColumn("tail", 2, 32760, DW_MAX_ROWS);
    ASSERT_EQ(runHere("s = {1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20} * 0 "
                      "y = tail + s").rfind("error", 0), std::string::npos) << errorText();
    std::vector<long double> got = numbers("y");
    ASSERT_EQ(got.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        if (i < 7) {
            EXPECT_EQ(got[i], 32760 + i) << i;
        } else {
            EXPECT_TRUE(std::isnan(got[i])) << i;
        }
    }
}

} // namespace
} // namespace evaltest
