// Room made ahead in a column: no cell changes, the runs put afterwards read back as put,
// and refused requests leave the store as it was.
#include <gtest/gtest.h>

#include <vector>

#include "dw/helpers.h"

using namespace dwtest;

namespace {

TEST(ReserveRows, ChangesNoCellAndRunsPutAfterwardsReadBack) {
    DwHandle sheet = DwCreateWorksheet();
    ASSERT_NE(sheet, 0);
    ASSERT_EQ(DwPutNumberWide(sheet, 1, 0, 7.5L), 0);
    ASSERT_EQ(DwReserveRowsWide(sheet, 1, 100000), 0);
    ASSERT_EQ(DwReserveRowsWide(sheet, 4, 100000), 0); // a column with no cells yet
    EXPECT_EQ(DwColumnLengthWide(sheet, 1), 1u);
    EXPECT_EQ(DwColumnLengthWide(sheet, 4), 0u);
    EXPECT_EQ(DwUsedColumns(sheet), 2);
    EXPECT_EQ(DwUsedRowsWide(sheet), 1u);

    // Appended runs, past the reserved rows too.
    std::vector<DwCell> run(1000);
    for (uint32_t first = 1; first < 120000; first += 1000) {
        for (uint32_t i = 0; i < run.size(); ++i) run[i] = NumberCell(first + i);
        ASSERT_EQ(DwPutWorksheetRunWide(sheet, 1, first, static_cast<uint32_t>(run.size()), run.data()), 0);
    }
    EXPECT_EQ(DwColumnLengthWide(sheet, 1), 120001u);
    DwCell cell;
    long double x = 0;
    for (uint32_t row : {0u, 1u, 99999u, 100000u, 120000u}) {
        ASSERT_EQ(DwGetCellWide(sheet, 1, row, &cell), 0);
        DwCellToNumber(&cell, &x);
        EXPECT_EQ(x, row == 0 ? 7.5L : static_cast<long double>(row));
    }
    DwFreeWorksheet(sheet);
}

TEST(ReserveRows, RefusesUnknownStoresAndPositionsBeyondTheLimits) {
    DwHandle sheet = DwCreateWorksheet();
    ASSERT_NE(sheet, 0);
    EXPECT_EQ(DwReserveRowsWide(0, 0, 10), DW_BAD_HANDLE);
    EXPECT_EQ(DwReserveRowsWide(sheet, DW_MAX_COLUMNS, 10), DW_BAD_ARGUMENT);
    EXPECT_EQ(DwReserveRowsWide(sheet, 0, 0x80000000u), DW_BAD_ARGUMENT);
    EXPECT_EQ(DwUsedColumns(sheet), 0);
    DwHandle scratch = DwCreateScratch(0, 0, 0, 0, 0);
    ASSERT_NE(scratch, 0);
    EXPECT_EQ(DwReserveRowsWide(scratch, 3, 1000), 0);
    EXPECT_EQ(DwColumnLengthWide(scratch, 3), 0u);
    DwDestroyScratch(scratch, 0);
    DwFreeWorksheet(sheet);
}

} // namespace
