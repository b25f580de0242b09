// Runs of cells: a run put or got in one call must leave a store exactly as the same cells
// put or got one by one, refusals included, and the run conversions must match the single
// ones bit for bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dw/helpers.h"

using namespace dwtest;

namespace {

// One worksheet and one scratch store filled by runs, and a pair filled cell by cell.
class Runs : public ::testing::Test {
protected:
    void SetUp() override {
        for (DwHandle *h : {&byRun, &bySingle}) *h = DwCreateWorksheet();
        for (DwHandle *h : {&scratchByRun, &scratchBySingle}) *h = DwCreateScratch(0, 0, 0, 0, 0);
        for (DwHandle h : {byRun, bySingle, scratchByRun, scratchBySingle}) ASSERT_NE(h, 0);
    }
    void TearDown() override {
        DwFreeWorksheet(byRun);
        DwFreeWorksheet(bySingle);
        DwDestroyScratch(scratchByRun, 0);
        DwDestroyScratch(scratchBySingle, 0);
    }

    // Every cell of a column as text with its kind, and the column's length.
    static std::string column(DwHandle store, uint16_t c) {
        std::string text = std::to_string(DwColumnLength(store, c)) + ":";
        for (uint16_t row = 0; row < 40; ++row) {
            DwCell cell;
            DwGetCell(store, c, row, &cell);
            text += " " + std::to_string(DwCellKindOf(&cell)) + "=" + CellText(cell) +
                    (DwCellKindOf(&cell) == DW_CELL_TEXT ? "[" + TextOf(cell) + "]" : "");
        }
        return text;
    }

    DwHandle byRun = 0, bySingle = 0, scratchByRun = 0, scratchBySingle = 0;
};

TEST_F(Runs, PutsAndGetsAsTheCellsOneByOne) {
    const DwCell empty{};
    const DwCell one = NumberCell(1), two = NumberCell(2.5L), missing = NumberCell(MissingValue());
    DwCell shortText;
    DwTextToCell("short", &shortText);
    // A long text that some store already holds, so that its pooled slot is live.
    const std::string longText(40, 'L');
    DwPutText(byRun, 9, 0, longText.data(), longText.size());
    DwPutText(bySingle, 9, 0, longText.data(), longText.size());
    DwCell pooled;
    DwGetCell(byRun, 9, 0, &pooled);

    struct Step {
        const char *name;
        uint16_t column, firstRow;
        std::vector<DwCell> cells;
    };
    const std::vector<Step> steps = {
        {"into a new column", 0, 0, {one, two, missing, shortText}},
        {"past the end with a gap", 0, 6, {two, empty, one}},
        {"over existing cells", 0, 1, {shortText, pooled, one}},
        {"empties at the end shorten", 0, 7, {empty, empty, empty}},
        {"only empties beyond the end store nothing", 0, 20, {empty, empty}},
        {"only empties into a new column store nothing", 5, 3, {empty}},
        {"a pooled text over itself", 0, 2, {pooled}},
        {"clearing a whole column", 1, 0, {one, one}},
        {"", 1, 0, {empty, empty, empty}},
        {"a run far down", 2, 30, {one, pooled}},
        {"appended at the end", 2, 32, {one, shortText, two}},
        {"numbers over numbers", 2, 32, {two, one}},
        {"appended past the end", 2, 37, {one, missing}},
        {"a number over a pooled text", 2, 31, {two}},
        {"nothing at all", 3, 4, {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const auto count = static_cast<uint16_t>(step.cells.size());
        EXPECT_EQ(DwPutWorksheetRun(byRun, step.column, step.firstRow, count, step.cells.data()),
                  0);
        EXPECT_EQ(DwPutScratchRun(scratchByRun, step.column, step.firstRow, count,
                                  step.cells.data()), 0);
        for (uint16_t i = 0; i < count; ++i) {
            EXPECT_EQ(DwPutWorksheetCell(bySingle, &step.cells[i], step.column,
                                         static_cast<uint16_t>(step.firstRow + i), 1), 0);
            EXPECT_EQ(DwPutScratchCell(scratchBySingle, &step.cells[i], step.column,
                                       static_cast<uint16_t>(step.firstRow + i), 1), 0);
        }
        for (uint16_t c = 0; c < 6; ++c) {
            EXPECT_EQ(column(byRun, c), column(bySingle, c)) << "column " << c;
            EXPECT_EQ(column(scratchByRun, c), column(scratchBySingle, c)) << "column " << c;
        }
    }
    EXPECT_EQ(TextOf(pooled), longText);

    // Getting runs: inside, across the end and beyond the end of a column.
    for (uint16_t first : {0, 3, 7, 31, 100}) {
        for (uint16_t count : {1, 5, 12}) {
            SCOPED_TRACE(std::to_string(first) + "+" + std::to_string(count));
            std::vector<DwCell> run(count, one), scratchRun(count, one);
            EXPECT_EQ(DwGetWorksheetRun(byRun, 0, first, count, run.data()), 0);
            EXPECT_EQ(DwGetScratchRun(scratchByRun, 2, first, count, scratchRun.data()), 0);
            for (uint16_t i = 0; i < count; ++i) {
                DwCell single, scratchSingle;
                DwGetWorksheetCell(bySingle, &single, 0, static_cast<uint16_t>(first + i), 1);
                DwGetScratchCell(scratchBySingle, &scratchSingle, 2,
                                 static_cast<uint16_t>(first + i), 1);
                EXPECT_EQ(CellText(run[i]) + TextOf(run[i]), CellText(single) + TextOf(single));
                EXPECT_EQ(DwCellKindOf(&run[i]), DwCellKindOf(&single));
                EXPECT_EQ(DwCellKindOf(&scratchRun[i]), DwCellKindOf(&scratchSingle));
            }
        }
    }
}

TEST_F(Runs, RefusedRunsStoreNothingAndGetEmptyCells) {
    const DwCell cells[3] = {NumberCell(1), NumberCell(2), NumberCell(3)};
    DwHandle freed = DwCreateWorksheet();
    DwFreeWorksheet(freed);
    struct Case {
        const char *name;
        int16_t (*put)(DwHandle, uint16_t, uint16_t, uint16_t, const DwCell *);
        int16_t (*get)(DwHandle, uint16_t, uint16_t, uint16_t, DwCell *);
        DwHandle store;
        uint16_t column, firstRow, count;
        int16_t result;
    } cases[] = {
        {"scratch store as a worksheet", DwPutWorksheetRun, DwGetWorksheetRun, scratchByRun,
         0, 0, 3, DW_BAD_HANDLE},
        {"worksheet as a scratch store", DwPutScratchRun, DwGetScratchRun, byRun, 0, 0, 3,
         DW_BAD_HANDLE},
        {"freed handle", DwPutWorksheetRun, DwGetWorksheetRun, freed, 0, 0, 3, DW_BAD_HANDLE},
        {"handle 0", DwPutScratchRun, DwGetScratchRun, 0, 0, 0, 3, DW_BAD_HANDLE},
        {"run past the last row", DwPutWorksheetRun, DwGetWorksheetRun, byRun, 0,
         DW_MAX_ROWS - 2, 3, DW_BAD_ARGUMENT},
        {"column past the last", DwPutScratchRun, DwGetScratchRun, scratchByRun, DW_MAX_COLUMNS,
         0, 3, DW_BAD_ARGUMENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.put(c.store, c.column, c.firstRow, c.count, cells), c.result);
        DwCell out[3] = {cells[0], cells[1], cells[2]};
        EXPECT_EQ(c.get(c.store, c.column, c.firstRow, c.count, out), c.result);
        for (const DwCell &cell : out) EXPECT_EQ(DwCellKindOf(&cell), DW_CELL_EMPTY);
    }
    EXPECT_EQ(DwUsedColumns(byRun), 0);
    EXPECT_EQ(DwUsedColumns(scratchByRun), 0);
    // The last row itself is within the limits; a null run of cells is refused.
    EXPECT_EQ(DwPutWorksheetRun(byRun, 0, DW_MAX_ROWS - 3, 3, cells), 0);
    EXPECT_EQ(DwColumnLength(byRun, 0), DW_MAX_ROWS);
    EXPECT_EQ(DwPutWorksheetRun(byRun, 0, 0, 3, nullptr), DW_BAD_ARGUMENT);
    EXPECT_EQ(DwGetWorksheetRun(byRun, 0, 0, 3, nullptr), DW_BAD_ARGUMENT);
}

TEST_F(Runs, EmptyingAScratchStoreKeepsNothingOfItsCells) {
    const std::string longText(30, 'q');
    DwPutText(scratchByRun, 3, 5, longText.data(), longText.size());
    DwCell pooled;
    DwGetCell(scratchByRun, 3, 5, &pooled);
    DwPutNumber(scratchByRun, 0, 100, 1);
    ASSERT_EQ(DwEmptyScratch(scratchByRun), 0);
    EXPECT_EQ(DwUsedColumns(scratchByRun), 0);
    EXPECT_EQ(DwUsedRows(scratchByRun), 0);
    EXPECT_EQ(DwColumnLength(scratchByRun, 0), 0);
    // The store's hold on the long text went with it.
    EXPECT_EQ(TextOf(pooled), "");
    DwPutNumber(scratchByRun, 0, 2, 7);
    EXPECT_EQ(DwColumnLength(scratchByRun, 0), 3);
}

TEST(RunConversions, MatchTheSingleConversionsBitForBit) {
    const long double numbers[] = {0.0L, -0.0L, 1.5L, -3e4000L, MissingValue(),
                                   RealFromBits(0x7FFF, uint64_t{1} << 63), // infinity
                                   RealFromBits(0x7FFF, 0xC000000000000001)};
    constexpr uint16_t n = sizeof numbers / sizeof numbers[0];
    DwCell cells[n + 2];
    DwNumbersToCells(numbers, n, cells);
    DwTextToCell("text", &cells[n]);
    DwMakeEmptyCell(&cells[n + 1]);
    long double back[n + 2];
    unsigned char holds[n + 2];
    DwCellsToNumbers(cells, n + 2, back, holds);
    for (uint16_t i = 0; i < n + 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(holds[i], DwCellHoldsNumber(&cells[i]));
        if (i < n) {
            DwCell single;
            DwNumberToCell(numbers[i], &single);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(cells[i].bytes), 16),
                      std::string(reinterpret_cast<char *>(single.bytes), 16));
        }
        long double single = 0;
        DwCellToNumber(&cells[i], &single);
        EXPECT_EQ(RealBits(back[i]), RealBits(single));
    }
    EXPECT_EQ(RealBits(back[n]), RealBits(MissingValue()));
    // Null arguments do nothing.
    DwCellsToNumbers(nullptr, 3, back, holds);
    DwCellsToNumbers(cells, 3, back, nullptr);
    DwNumbersToCells(numbers, 3, nullptr);
}

} // namespace
