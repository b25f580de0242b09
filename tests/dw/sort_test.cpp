// Sorting rows by a key column: the order of kinds, stability, the rectangle's bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dw/helpers.h"

using namespace dwtest;

namespace {

// A cell written as a short token: "" empty, "?" missing, "'abc" text, otherwise a number.
void putToken(DwHandle store, uint16_t column, uint16_t row, const std::string &token) {
    // Must stay a void function, because the ASSERT macros return from the enclosing function
    // without a value. A failed ASSERT ends only this call, so the test that called it carries on.
    if (token.empty()) {
        ASSERT_EQ(DwClearCell(store, column, row), 0);
    } else if (token == "?") {
        // A missing number is stored as a number cell, which is why it can be told apart from a
        // cleared one when it is read back.
        ASSERT_EQ(DwPutNumber(store, column, row, MissingValue()), 0);
    } else if (token[0] == '\'') {
        // Skips the quote and passes an explicit length, so the token "'" alone writes a text of
        // length zero instead of clearing the cell.
        ASSERT_EQ(DwPutText(store, column, row, token.data() + 1, token.size() - 1), 0);
    } else {
        // Anything that reaches this branch must parse as a number: std::stold throws on other
        // input and the test then fails with an exception.
        ASSERT_EQ(DwPutNumber(store, column, row, std::stold(token)), 0);
    }
}

// The reverse of putToken, so tests can compare whole columns as token lists. A number comes back
// in the form CellText gives it, which need not be the spelling that was put: "1e10" returns as
// "10000000000".
std::string tokenAt(DwHandle store, uint16_t column, uint16_t row) {
    DwCell cell;
    DwGetCell(store, column, row, &cell);
    switch (DwCellKindOf(&cell)) {
    case DW_CELL_TEXT: return "'" + TextOf(cell);
    case DW_CELL_NUMBER:
        // The kind alone does not separate real numbers from missing ones. Both are
        // DW_CELL_NUMBER, and only DwCellHoldsNumber tells them apart.
        if (!DwCellHoldsNumber(&cell)) return "?";
        return CellText(cell);
    default: return "";
    }
}

// Writes from row 0 down, one token per row. Empty tokens clear their cell, so trailing ones do
// not lengthen the column.
void putColumn(DwHandle store, uint16_t column, const std::vector<std::string> &tokens) {
    for (size_t row = 0; row < tokens.size(); ++row)
        putToken(store, column, static_cast<uint16_t>(row), tokens[row]);
}

// The caller gives the row count, so cells past the column's end can be read too; they come back
// as "".
std::vector<std::string> columnTokens(DwHandle store, uint16_t column, size_t rows) {
    std::vector<std::string> tokens;
    for (size_t row = 0; row < rows; ++row)
        tokens.push_back(tokenAt(store, column, static_cast<uint16_t>(row)));
    return tokens;
}

// Each test gets its own empty worksheet. Throughout, DwSort takes the store, the key column, the
// first column and row, the last column and row (both inclusive), and a final argument that is 0
// in these tests.
class Sort : public ::testing::Test {
protected:
    void SetUp() override {
        store = DwCreateWorksheet();
        ASSERT_NE(store, 0);
    }
    void TearDown() override { EXPECT_EQ(DwFreeWorksheet(store), 0); }
    DwHandle store = 0;
};

TEST_F(Sort, NumbersThenTextsThenEmptyCells) {
    // Texts compare by character code, so 'B' (66) comes before 'a' (97), and "ab" falls between
    // "a" and "b". The empty cell in row 2 precedes the missing number in row 4, and the sort
    // keeps that order.
    putColumn(store, 0, {"3", "'b", "", "-1", "?", "'a", "2.5", "'B", "'ab", "1e10"});
    ASSERT_EQ(DwSort(store, 0, 0, 0, 0, 9, 0), 0);
    // Missing numbers rank with empty cells and keep their place among them.
    EXPECT_EQ(columnTokens(store, 0, 10), (std::vector<std::string>{
                                              "-1", "2.5", "3", "10000000000", "'B", "'a",
                                              "'ab", "'b", "", "?"}));
    // The missing number ends in row 9 and still counts as a cell, so the length stays 10 although
    // its key ranks with the empty ones.
    EXPECT_EQ(DwColumnLength(store, 0), 10);
}

TEST_F(Sort, EqualKeysKeepTheirOrderAndRowsStayTogether) {
    putColumn(store, 0, {"2", "1", "'x", "2", "", "1", "'x", "2"});
    // Column 1 records each row's original number, so after the sort it spells out the
    // permutation. Key 1 came from rows 1 and 5, key 2 from rows 0, 3 and 7, 'x from rows 2 and 6,
    // and the empty key from row 4.
    putColumn(store, 1, {"0", "1", "2", "3", "4", "5", "6", "7"});
    // The gaps matter: an empty cell has to travel with its row and overwrite whatever text stood
    // at its destination.
    putColumn(store, 2, {"'r0", "", "'r2", "", "'r4", "", "", "'r7"});
    ASSERT_EQ(DwSort(store, 0, 0, 0, 2, 7, 0), 0);
    EXPECT_EQ(columnTokens(store, 1, 8),
              (std::vector<std::string>{"1", "5", "0", "3", "7", "2", "6", "4"}));
    EXPECT_EQ(columnTokens(store, 2, 8),
              (std::vector<std::string>{"", "", "'r0", "", "'r7", "'r2", "", "'r4"}));
}

TEST_F(Sort, OnlyTheRectangleMoves) {
    // Columns 0..3, rows 0..5; sort columns 1..2, rows 1..4 by column 2.
    const std::vector<std::vector<std::string>> before = {
        {"10", "11", "12", "13", "14", "15"},
        {"20", "21", "22", "23", "24", "25"},
        {"9", "4", "3", "2", "1", "0"},
        {"40", "41", "42", "43", "44", "45"},
    };
    for (uint16_t column = 0; column < 4; ++column) putColumn(store, column, before[column]);
    // Keys 4, 3, 2, 1 in rows 1 to 4 reverse those rows. The keys 9 in row 0 and 0 in row 5 would
    // change places if the row bounds were ignored, so they guard both edges.
    ASSERT_EQ(DwSort(store, 2, 1, 1, 2, 4, 0), 0);
    EXPECT_EQ(columnTokens(store, 0, 6), before[0]);
    EXPECT_EQ(columnTokens(store, 1, 6),
              (std::vector<std::string>{"20", "24", "23", "22", "21", "25"}));
    EXPECT_EQ(columnTokens(store, 2, 6),
              (std::vector<std::string>{"9", "1", "2", "3", "4", "0"}));
    EXPECT_EQ(columnTokens(store, 3, 6), before[3]);
}

TEST_F(Sort, KeyColumnOutsideTheRectangleIsOnlyRead) {
    putColumn(store, 4, {"3", "1", "2"});
    putColumn(store, 5, {"'c", "'a", "'b"});
    putColumn(store, 6, {"30", "10", "20"});
    // The key is column 4 while columns 5 and 6 move. Keys 3, 1, 2 give the row order 1, 2, 0, and
    // the key column itself keeps its old order, so afterwards it no longer lines up with the
    // moved rows.
    ASSERT_EQ(DwSort(store, 4, 5, 0, 6, 2, 0), 0);
    EXPECT_EQ(columnTokens(store, 4, 3), (std::vector<std::string>{"3", "1", "2"}));
    EXPECT_EQ(columnTokens(store, 5, 3), (std::vector<std::string>{"'a", "'b", "'c"}));
    EXPECT_EQ(columnTokens(store, 6, 3), (std::vector<std::string>{"10", "20", "30"}));
}

TEST_F(Sort, ColumnLengthsFollowTheMovedCells) {
    // Sorting these keys gives the row order 1, 3, 2, 0: old row 0 lands in row 3 and old row 3
    // lands in row 1.
    putColumn(store, 0, {"5", "1", "3", "2"});
    putColumn(store, 1, {"'top"});                 // moves to the last row
    putColumn(store, 2, {"", "", "", "'bottom"});  // moves up to row 1
    ASSERT_EQ(DwSort(store, 0, 0, 0, 2, 3, 0), 0);
    EXPECT_EQ(DwColumnLength(store, 1), 4);
    EXPECT_EQ(tokenAt(store, 1, 3), "'top");
    // The only cell moved from row 3 to row 1, so the length must shrink from 4 to 2 and not keep
    // its old value.
    EXPECT_EQ(DwColumnLength(store, 2), 2);
    EXPECT_EQ(tokenAt(store, 2, 1), "'bottom");

    // Empty keys sink, so cells below the used rows can end up past the column's end.
    putColumn(store, 3, {"", "7", "", "9"});
    ASSERT_EQ(DwSort(store, 3, 3, 0, 3, 3, 0), 0);
    EXPECT_EQ(DwColumnLength(store, 3), 2);
    EXPECT_EQ(columnTokens(store, 3, 2), (std::vector<std::string>{"7", "9"}));
}

TEST_F(Sort, LongTextsCompareWholeAndSurviveTheMove) {
    const std::string prefix(40, 'p');
    // The two texts first differ at character 41, so comparing a shorter prefix would call them
    // equal and leave them in place. The text that sorts first is also the longer one, 141
    // characters against 41, which rules out ordering by length.
    const std::string later = prefix + "z", earlier = prefix + "a" + std::string(100, 'q');
    ASSERT_EQ(DwPutText(store, 0, 0, later.data(), later.size()), 0);
    ASSERT_EQ(DwPutText(store, 0, 1, earlier.data(), earlier.size()), 0);
    ASSERT_EQ(DwSort(store, 0, 0, 0, 0, 1, 0), 0);
    EXPECT_EQ(tokenAt(store, 0, 0), "'" + earlier);
    EXPECT_EQ(tokenAt(store, 0, 1), "'" + later);
    // Both texts are still held: overwriting elsewhere must not free them.
    ASSERT_EQ(DwPutNumber(store, 1, 0, 1.0L), 0);
    EXPECT_EQ(tokenAt(store, 0, 0), "'" + earlier);
}

TEST_F(Sort, ScratchStoresSortToo) {
    // The fixture knows nothing of this store, so the test has to destroy it itself.
    DwHandle scratch = DwCreateScratch(0, 0, 0, 0, 0);
    ASSERT_NE(scratch, 0);
    putColumn(scratch, 0, {"3", "1", "2"});
    ASSERT_EQ(DwSort(scratch, 0, 0, 0, 0, 2, 0), 0);
    EXPECT_EQ(columnTokens(scratch, 0, 3), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(DwDestroyScratch(scratch, 0), 0);
}

TEST_F(Sort, EmptyRangesAndRefusals) {
    putColumn(store, 0, {"2", "1"});
    const std::vector<std::string> unchanged = {"2", "1"};
    // A last row of 0xFFFF is accepted as an empty range, whereas DW_MAX_ROWS as the last row is
    // refused further down.
    EXPECT_EQ(DwSort(store, 0, 0, 0, 0, 0xFFFF, 0), 0);  // no rows
    EXPECT_EQ(DwSort(store, 0, 0, 1, 0, 0, 0), 0);       // last before first
    EXPECT_EQ(DwSort(store, 0, 1, 0, 0, 1, 0), 0);       // no columns
    EXPECT_EQ(DwSort(store, 0, 0, 0, 0, 0, 0), 0);       // one row
    EXPECT_EQ(columnTokens(store, 0, 2), unchanged);

    EXPECT_NE(DwSort(0, 0, 0, 0, 0, 1, 0), 0);
    // The limits are counts, so the first invalid index equals the limit itself. It is tried as
    // key column, as last column and as last row.
    EXPECT_NE(DwSort(store, DW_MAX_COLUMNS, 0, 0, 0, 1, 0), 0);
    EXPECT_NE(DwSort(store, 0, 0, 0, DW_MAX_COLUMNS, 1, 0), 0);
    EXPECT_NE(DwSort(store, 0, 0, 0, 0, DW_MAX_ROWS, 0), 0);
    EXPECT_EQ(columnTokens(store, 0, 2), unchanged);

    // Rows past every column's end sort as empty keys: nothing moves.
    EXPECT_EQ(DwSort(store, 0, 0, 0, 3, DW_MAX_ROWS - 1, 0), 0);
    // The two real keys are sorted within a range that covers the column's full height, and the
    // empty rows after them stay behind.
    EXPECT_EQ(columnTokens(store, 0, 2), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(DwColumnLength(store, 0), 2);
}

TEST_F(Sort, AFullColumnMatchesAStableSort) {
    // A fixed seed makes each run use the same sequence of engine values.
    std::mt19937 random(12345);
    // Only 100 distinct keys are spread over the whole column, so long runs of equal keys put
    // stability to the test.
    std::uniform_int_distribution<int> value(0, 99);
    std::vector<std::pair<int, uint16_t>> expected;
    for (uint16_t row = 0; row < DW_MAX_ROWS; ++row) {
        int v = value(random);
        expected.emplace_back(v, row);
        ASSERT_EQ(DwPutNumber(store, 0, row, v), 0);
        // The row number goes in beside the key as an identity. Without it, a wrong order among
        // equal keys could not be seen.
        ASSERT_EQ(DwPutNumber(store, 1, row, row), 0);
    }
    // Compares the key only, leaving ties in insertion order, which is row order.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    ASSERT_EQ(DwSort(store, 0, 0, 0, 1, DW_MAX_ROWS - 1, 0), 0);
    for (uint16_t row = 0; row < DW_MAX_ROWS; ++row) {
        DwCell key, id;
        DwGetCell(store, 0, row, &key);
        DwGetCell(store, 1, row, &id);
        long double k, i;
        DwCellToNumber(&key, &k);
        DwCellToNumber(&id, &i);
        // ASSERT stops at the first wrong row and prints its number, where EXPECT could report
        // thousands of failures.
        ASSERT_EQ(k, expected[row].first) << row;
        ASSERT_EQ(i, expected[row].second) << row;
    }
}

} // namespace
