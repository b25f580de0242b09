// Column memory in place: runs of number cells read as extended reals with their exponent
// range, rows handed out to be filled with numbers, and the conversion back in place.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dw/helpers.h"

using namespace dwtest;

namespace {

TEST(NumbersInPlace, ReadsNumberCellsAsTheyLieWithTheirExponents) {
    const long double values[] = {1.5L, -0.0L, 3e-4950L /* subnormal */, HUGE_VALL, 1e300L};
    std::vector<DwCell> cells;
    for (long double x : values) cells.push_back(NumberCell(x));
    uint16_t lowest = 1, highest = 1;
    const long double *numbers = DwNumbersInPlace(cells.data(), 5, &lowest, &highest);
    ASSERT_EQ(numbers, reinterpret_cast<const long double *>(cells.data()));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RealBits(numbers[i]), RealBits(values[i])) << i;
    EXPECT_EQ(lowest, 0);        // the zero and the subnormal
    EXPECT_EQ(highest, 0x7FFF);  // the infinity
    EXPECT_NE(DwNumbersInPlace(cells.data(), 2, &lowest, &highest), nullptr);
    EXPECT_EQ(highest, 0x3FFF); // 1.5
    EXPECT_NE(DwNumbersInPlace(cells.data(), 1, nullptr, nullptr), nullptr);
}

TEST(NumbersInPlace, RefusesRunsWithAnythingButNumbers) {
    DwCell text, empty;
    DwTextToCell("7", &text);
    DwMakeEmptyCell(&empty);
    for (const DwCell &odd : {text, empty, NumberCell(MissingValue()), NumberCell(std::nanl("3"))}) {
        std::vector<DwCell> cells(300, NumberCell(2.0L));
        cells[257] = odd;
        uint16_t lowest = 9, highest = 9;
        EXPECT_EQ(DwNumbersInPlace(cells.data(), 300, &lowest, &highest), nullptr);
        EXPECT_EQ(lowest, 9); // left alone
        EXPECT_NE(DwNumbersInPlace(cells.data(), 257, nullptr, nullptr), nullptr);
    }
    EXPECT_EQ(DwNumbersInPlace(nullptr, 3, nullptr, nullptr), nullptr);
    const DwCell one = NumberCell(1);
    EXPECT_EQ(DwNumbersInPlace(&one, 0, nullptr, nullptr), nullptr);
}

DwHandle announcedStore = 0;
uint16_t announcedColumn = 0;
int announcements = 0;
void countAnnouncements(DwHandle store, uint16_t column) {
    announcedStore = store;
    announcedColumn = column;
    ++announcements;
}

TEST(NumbersToFill, RowsFilledInPlaceReadBackAsTheNumbersPut) {
    DwHandle sheet = DwCreateWorksheet();
    ASSERT_NE(sheet, 0);
    DwPutText(sheet, 2, 1, "a text longer than fourteen bytes", 33); // overwritten below
    DwPutNumber(sheet, 2, 9, 4.25L);                                 // kept
    announcements = 0;
    DwSetWriteHook(countAnnouncements);
    long double *fill = DwNumbersToFill(sheet, 2, 1, 5);
    DwSetWriteHook(nullptr);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(announcements, 1);
    EXPECT_EQ(announcedStore, sheet);
    EXPECT_EQ(announcedColumn, 2);
    for (int i = 0; i < 5; ++i) fill[i] = i / 3.0L;
    DwNumbersToCells(fill, 5, reinterpret_cast<DwCell *>(fill)); // in place
    for (uint32_t row = 1; row < 6; ++row) {
        DwCell cell;
        ASSERT_EQ(DwGetCellWide(sheet, 2, row, &cell), 0);
        long double x = 0;
        DwCellToNumber(&cell, &x);
        EXPECT_EQ(DwCellKindOf(&cell), DW_CELL_NUMBER);
        EXPECT_EQ(RealBits(x), RealBits((row - 1) / 3.0L)) << row;
    }
    EXPECT_EQ(DwColumnLengthWide(sheet, 2), 10u);
    // A column that grows: beyond its end, and in a column that did not exist.
    ASSERT_NE(fill = DwNumbersToFill(sheet, 2, 12, 2), nullptr);
    fill[0] = fill[1] = 1;
    DwNumbersToCells(fill, 2, reinterpret_cast<DwCell *>(fill));
    EXPECT_EQ(DwColumnLengthWide(sheet, 2), 14u);
    DwCell gap;
    DwGetCellWide(sheet, 2, 11, &gap);
    EXPECT_EQ(DwCellKindOf(&gap), DW_CELL_EMPTY);
    ASSERT_NE(fill = DwNumbersToFill(sheet, 7, 40000, 1), nullptr);
    fill[0] = 2;
    DwNumbersToCells(fill, 1, reinterpret_cast<DwCell *>(fill));
    EXPECT_EQ(DwColumnLengthWide(sheet, 7), 40001u);
    DwFreeWorksheet(sheet);
}

TEST(NumbersToFill, RefusesUnknownStoresPositionsBeyondTheLimitsAndNoRows) {
    DwHandle sheet = DwCreateWorksheet();
    ASSERT_NE(sheet, 0);
    EXPECT_EQ(DwNumbersToFill(0, 0, 0, 1), nullptr);
    EXPECT_EQ(DwNumbersToFill(sheet, DW_MAX_COLUMNS, 0, 1), nullptr);
    EXPECT_EQ(DwNumbersToFill(sheet, 0, DW_MAX_ROWS_WIDE, 1), nullptr);
    EXPECT_EQ(DwNumbersToFill(sheet, 0, 0, 0), nullptr);
    EXPECT_EQ(DwUsedColumns(sheet), 0);
    DwFreeWorksheet(sheet);
}

} // namespace
