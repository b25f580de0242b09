// Cell conversions: numbers with all 80 bits, NaNs, text limits in and out, cell kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "dw/helpers.h"

using namespace dwtest;

namespace {

struct RealCase {
    const char *name;
    long double value;
    bool holdsNumber;
};

const RealCase kReals[] = {
    {"one plus the last significand bit", RealFromBits(0x3FFF, 0x8000000000000001ull), true},
    {"pi", 3.14159265358979323846264338327950288L, true},
    {"negative zero", -0.0L, true},
    {"smallest denormal", std::numeric_limits<long double>::denorm_min(), true},
    {"largest", std::numeric_limits<long double>::max(), true},
    {"negative infinity", -std::numeric_limits<long double>::infinity(), true},
    {"missing value", MissingValue(), false},
    {"quiet NaN", std::numeric_limits<long double>::quiet_NaN(), false},
    {"signalling NaN pattern", RealFromBits(0x7FFF, 0x8000000000000001ull), false},
    {"NaN with payload and sign", RealFromBits(0xFFFF, 0xC000000000001234ull), false},
};

TEST(CellNumbers, EveryBitSurvivesNumberToCellAndBack) {
    for (const RealCase &c : kReals) {
        SCOPED_TRACE(c.name);
        DwCell cell = NumberCell(c.value);
        long double back = 0.0L;
        DwCellToNumber(&cell, &back);
        EXPECT_EQ(RealBits(back), RealBits(c.value));
        EXPECT_EQ(DwCellHoldsNumber(&cell) != 0, c.holdsNumber);
        EXPECT_EQ(DwCellKindOf(&cell), DW_CELL_NUMBER);
        EXPECT_EQ(DwCellTextPointer(&cell, nullptr), nullptr);
    }
}

TEST(CellNumbers, EveryBitSurvivesAStore) {
    DwHandle scratch = DwCreateScratch(0, 0, 0, 0, 0);
    ASSERT_NE(scratch, 0);
    uint16_t row = 0;
    for (const RealCase &c : kReals) {
        DwCell cell = NumberCell(c.value);
        ASSERT_EQ(DwPutScratchCell(scratch, &cell, 3, row++, 1), 0);
    }
    row = 0;
    for (const RealCase &c : kReals) {
        SCOPED_TRACE(c.name);
        DwCell got;
        DwGetScratchCell(scratch, &got, 3, row++, 1);
        long double back = 0.0L;
        DwCellToNumber(&got, &back);
        EXPECT_EQ(RealBits(back), RealBits(c.value));
    }
    EXPECT_EQ(DwDestroyScratch(scratch, 0), 0);
}

TEST(CellNumbers, MissingNumberPassesThroughArithmetic) {
    DwCell cell = NumberCell(MissingValue());
    long double x = 0.0L;
    DwCellToNumber(&cell, &x);
    EXPECT_TRUE(std::isnan(x * 2.0L + 1.0L));
}

TEST(CellNumbers, CellsWithoutANumberGiveTheMissingValue) {
    DwCell empty, text;
    DwMakeEmptyCell(&empty);
    DwTextToCell("12", &text);
    for (const DwCell *cell : {&empty, &text}) {
        long double x = 1.0L;
        DwCellToNumber(cell, &x);
        EXPECT_EQ(RealBits(x), RealBits(MissingValue()));
        EXPECT_EQ(DwCellHoldsNumber(cell), 0);
    }
}

TEST(CellKinds, EmptyCell) {
    DwCell cell = NumberCell(5.0L);
    DwMakeEmptyCell(&cell);
    EXPECT_EQ(DwCellKindOf(&cell), DW_CELL_EMPTY);
    EXPECT_EQ(DwCellHoldsNumber(&cell), 0);
    size_t length = 99;
    EXPECT_EQ(DwCellTextPointer(&cell, &length), nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(CellText(cell), "");
}

TEST(CellText, TextToCellTakesAtMost14Characters) {
    struct Case {
        const char *in;
        const char *kept;
    } cases[] = {
        {"", ""},
        {"a", "a"},
        {"exactly 14 chr", "exactly 14 chr"},
        {"fifteen chars!!", "fifteen chars!"},
        {"a much longer text than fourteen", "a much longer "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        DwCell cell;
        DwTextToCell(c.in, &cell);
        EXPECT_EQ(DwCellKindOf(&cell), DW_CELL_TEXT);
        EXPECT_EQ(DwCellHoldsNumber(&cell), 0);
        EXPECT_EQ(TextOf(cell), c.kept);
        EXPECT_EQ(CellText(cell), c.kept);
    }
}

TEST(CellText, NumbersInShortForm) {
    struct Case {
        long double x;
        const char *text;
    } cases[] = {
        {2.5L, "2.5"},
        {-42.0L, "-42"},
        {1.0L / 3.0L, "0.333333333333333"},
        {1e300L, "1e+300"},
        {-1.234567890123456e-300L, "-1.23456789012346e-300"},
        {-0.0L, "-0"},
        {std::numeric_limits<long double>::infinity(), "inf"},
        {MissingValue(), ""},
        {std::numeric_limits<long double>::quiet_NaN(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CellText(NumberCell(c.x)), c.text);
    }
}

TEST(CellText, CellToTextGivesAtMost37Characters) {
    DwHandle scratch = DwCreateScratch(0, 0, 0, 0, 0);
    ASSERT_NE(scratch, 0);
    std::string longText;
    for (int i = 0; i < 100; ++i) longText += static_cast<char>('A' + i % 26);
    for (size_t length : {size_t{15}, size_t{37}, size_t{38}, size_t{100}}) {
        SCOPED_TRACE(length);
        ASSERT_EQ(DwPutText(scratch, 0, 0, longText.data(), length), 0);
        DwCell cell;
        DwGetCell(scratch, 0, 0, &cell);
        EXPECT_EQ(CellText(cell), longText.substr(0, std::min<size_t>(length, 37)));
        EXPECT_EQ(TextOf(cell), longText.substr(0, length));
    }
    EXPECT_EQ(DwDestroyScratch(scratch, 0), 0);
}

TEST(CellText, ShortTextsWithNulsKeepTheirLength) {
    DwHandle scratch = DwCreateScratch(0, 0, 0, 0, 0);
    ASSERT_NE(scratch, 0);
    const std::string withNul("a\0b", 3);
    ASSERT_EQ(DwPutText(scratch, 0, 0, withNul.data(), withNul.size()), 0);
    ASSERT_EQ(DwPutText(scratch, 0, 1, "", 0), 0);
    DwCell cell;
    DwGetCell(scratch, 0, 0, &cell);
    EXPECT_EQ(TextOf(cell), withNul);
    DwGetCell(scratch, 0, 1, &cell);
    EXPECT_EQ(DwCellKindOf(&cell), DW_CELL_TEXT);
    size_t length = 99;
    const char *text = DwCellTextPointer(&cell, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(DwColumnLength(scratch, 0), 2);
    EXPECT_EQ(DwDestroyScratch(scratch, 0), 0);
}

TEST(CellText, NullArgumentsAreHarmless) {
    DwCell cell;
    DwTextToCell(nullptr, &cell);
    EXPECT_EQ(TextOf(cell), "");
    EXPECT_EQ(DwCellHoldsNumber(nullptr), 0);
    EXPECT_EQ(DwCellKindOf(nullptr), DW_CELL_EMPTY);
    EXPECT_EQ(DwCellTextPointer(nullptr, nullptr), nullptr);
    char out[DW_CELL_TEXT_OUT] = "junk";
    DwCellToText(nullptr, out);
    EXPECT_STREQ(out, "");
}

} // namespace
