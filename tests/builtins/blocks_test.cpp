// Block functions through the exported calls on a real worksheet: references to cells,
// columns and blocks by position and by title, scratch blocks made and cut, measures,
// and the argument checks with their codes and role texts.
#include "builtins/families_fixture.h"

namespace {

using familytest::Case;
using familytest::WorksheetTest;


// A 10 x 100 worksheet whose columns hold:
//   1: 1 2 3 4 5 6      2: 10 'x' 30 40 50      3: 100 200      4: titled "Pressure", 7 8 9
class Blocks : public WorksheetTest, public ::testing::WithParamInterface<Case> {
protected:
    // The base class goes first, since the calls after it work on its worksheet.
    void SetUp() override {
        WorksheetTest::SetUp();
        // fill and DwSetTitle count columns from 0 while transforms count from 1, so fill(0, ...)
        // gives what col(1) reads.
        fill(0, {"1", "2", "3", "4", "5", "6"});
        // A leading apostrophe makes the cell a text: 'x is stored as the text x and shown as 'x'
        // in the expected values.
        fill(1, {"10", "'x", "30", "40", "50"});
        fill(2, {"100", "200"});
        fill(3, {"7", "8", "9"});
        DwSetTitle(worksheet, 3, "Pressure");
    }
};

// value gives the result as text, or the recorded error with its status when the transform fails,
// so one comparison serves both kinds of case.
TEST_P(Blocks, GiveTheirValue) { EXPECT_EQ(value(GetParam().transform), GetParam().expected); }

// The column comes before the row. Code 33805 stands for a position outside the 10 x 100
// worksheet, one that is not whole, or an unknown title; 33807 for several values where one is
// wanted, though a list of one, such as {2}, is taken. Titles are matched without regard to case.
INSTANTIATE_TEST_SUITE_P(Cell, Blocks, ::testing::Values(
    Case{"y = cell(1, 1)", "1"},
    Case{"y = cell(2, 2)", "'x'"},
    Case{"y = cell(3, 5)", "empty"},
    Case{"y = cell(\"Pressure\", 2)", "8"},
    Case{"y = cell(\"pressure\", 3)", "9"},
    Case{"y = cell(0, 1)", "error 3 33805 cell: column (status 3)"},
    Case{"y = cell(1.5, 1)", "error 3 33805 cell: column (status 3)"},
    Case{"y = cell(11, 1)", "error 3 33805 cell: column (status 3)"},
    Case{"y = cell(\"Nope\", 1)", "error 3 33805 cell: column (status 3)"},
    Case{"y = cell(1, 101)", "error 3 33805 cell: row (status 3)"},
    Case{"y = cell(1, 0)", "error 3 33805 cell: row (status 3)"},
    Case{"y = cell(1, \"Pressure\")", "error 3 33805 cell: row (status 3)"}, // rows have no titles
    Case{"y = cell({1, 2}, 1)", "error 3 33807 cell: column (status 3)"},
    Case{"y = cell(1, {1, 2})", "error 3 33807 cell: row (status 3)"},
    Case{"y = cell({2}, {3})", "30"}));

// Without an end row the column stops at its last used cell; with one it reaches exactly that far,
// so col(2, 4, 7) has four rows though the data ends at row 5. {1}[9] picks a ninth value that is
// not there, and such a missing argument counts as left out. "wcol" marks a reference to the
// worksheet, "col" a computed column.
INSTANTIATE_TEST_SUITE_P(Col, Blocks, ::testing::Values(
    Case{"y = col(2)", "wcol(10 'x' 30 40 50)"},
    Case{"y = col(2, 3)", "wcol(30 40 50)"},
    Case{"y = col(2, 2, 4)", "wcol('x' 30 40)"},
    Case{"y = col(2, 3, 3)", "30"},
    Case{"y = col(2, 2, 2)", "'x'"}, // one row keeps its cell, text included, as "cell" does
    Case{"y = size(col(2, 1, 100))", "100"},
    Case{"y = col(2, 4, 7)", "wcol(40 50 empty empty)"}, // rows past the used ones are empty
    Case{"y = col(\"Pressure\")", "wcol(7 8 9)"},
    Case{"y = col(2, {1}[9], {1}[9])", "wcol(10 'x' 30 40 50)"},
    // Nothing used from the first row on: a column without rows, never a negative length.
    Case{"y = col(5)", "wcol()"},
    Case{"y = col(3, 3)", "wcol()"},
    Case{"y = col(3, 50)", "wcol()"},
    Case{"y = size(col(3, 50))", "0"},
    Case{"y = count(col(3, 50))", "0"},
    Case{"y = col(3, 50) * 2", "empty"},
    Case{"y = col(2, 5, 4)", "error 3 33805 col: end row (status 3)"},
    Case{"y = col(2, 1, 101)", "error 3 33805 col: end row (status 3)"},
    Case{"y = col(2, 1, 2.5)", "error 3 33805 col: end row (status 3)"},
    Case{"y = col(2, 0)", "error 3 33805 col: start row (status 3)"},
    Case{"y = col(2, 101)", "error 3 33805 col: start row (status 3)"},
    Case{"y = col(0)", "error 3 33805 col: column (status 3)"},
    Case{"y = col({1, 2})", "error 3 33807 col: column (status 3)"},
    Case{"y = col(2, {1, 2})", "error 3 33807 col: start row (status 3)"},
    Case{"y = col(2, 1, {1, 2})", "error 3 33807 col: end row (status 3)"},
    // The analyzer does not count "col"'s arguments; the handler does.
    Case{"y = col(1, 2, 3, 4)", "error 3 33801 col (status 3)"}));

// The arguments are start column, start row, end column and end row. Sizes read width x height and
// cells are listed column by column: block(1, 2, 2, 3) gives 2 3 from column 1, then 'x' 30 from
// column 2. For block(3) the used end is row 3 and column 4, so the shorter column 3 is filled up
// with an empty cell.
INSTANTIATE_TEST_SUITE_P(Block, Blocks, ::testing::Values(
    Case{"y = block(1, 1, 1, 1)", "wblock1x1(1)"},
    Case{"y = block(1, 2, 2, 3)", "wblock2x2(2 3 'x' 30)"},
    Case{"y = blockwidth(block(1, 1, 3, 2))", "3"},
    Case{"y = blockheight(block(1, 1, 3, 2))", "2"},
    // Defaults reach the used end: rows of the columns, then columns of the rows.
    Case{"y = block(2, 4)", "wblock1x2(40 50)"},
    Case{"y = block(3)", "wblock2x3(100 200 empty 7 8 9)"},
    Case{"y = block(1, 1, 2)", "wblock2x6(1 2 3 4 5 6 10 'x' 30 40 50 empty)"},
    Case{"y = block(3, 1, {1}[9], 1)", "wblock2x1(100 7)"},
    Case{"y = block(\"Pressure\", 2)", "wblock1x2(8 9)"},
    // A start beyond the data still covers one cell.
    Case{"y = block(8, 90)", "wblock1x1(empty)"},
    Case{"y = block(1, 2, 3, 4, 5)", "error 3 33801 block (status 3)"},
    Case{"y = block(0)", "error 3 33805 block: start column (status 3)"},
    Case{"y = block(1, 0)", "error 3 33805 block: start row (status 3)"},
    Case{"y = block(2, 1, 1)", "error 3 33805 block: end column (status 3)"},
    Case{"y = block(1, 1, 11)", "error 3 33805 block: end column (status 3)"},
    Case{"y = block(1, 1, 2, 101)", "error 3 33805 block: end row (status 3)"},
    Case{"y = block(1, 3, 2, 2)", "error 3 33805 block: end row (status 3)"},
    Case{"y = block({1, 2})", "error 3 33807 block: start column (status 3)"},
    Case{"y = block(1, {1, 2})", "error 3 33807 block: start row (status 3)"},
    Case{"y = block(1, 1, {1, 2})", "error 3 33807 block: end column (status 3)"},
    Case{"y = block(1, 1, 2, {1, 2})", "error 3 33807 block: end row (status 3)"}));

// The values are repeated until the block is full, column by column. On this 10 x 100 worksheet a
// width of 10 and a height of 100 are already refused, so both must stay below the worksheet's
// size. The role texts say "block", not "makeblock". A wrong number of arguments gives status 2
// here, where "col", "block" and "subblock" give 3.
INSTANTIATE_TEST_SUITE_P(MakeBlock, Blocks, ::testing::Values(
    Case{"y = makeblock(3, 2, 7)", "block3x2(7 7 7 7 7 7)"},
    Case{"y = makeblock(2, 3, {1, 2})", "block2x3(1 2 1 2 1 2)"},
    Case{"y = makeblock(2, 2, col(2, 1, 2))", "block2x2(10 'x' 10 'x')"},
    Case{"y = makeblock(1, 1, 5)", "block1x1(5)"},
    Case{"y = makeblock(0, 2, 1)", "error 3 33811 block: width (status 3)"},
    Case{"y = makeblock(2.5, 2, 1)", "error 3 33811 block: width (status 3)"},
    Case{"y = makeblock(10, 2, 1)", "error 3 33811 block: width (status 3)"},
    Case{"y = makeblock(2, 0, 1)", "error 3 33811 block: height (status 3)"},
    Case{"y = makeblock(2, 100, 1)", "error 3 33811 block: height (status 3)"},
    Case{"y = makeblock({1, 2}, 2, 1)", "error 3 33807 block: width (status 3)"},
    Case{"y = makeblock(2, {1, 2}, 1)", "error 3 33807 block: height (status 3)"},
    Case{"y = makeblock(2, 2)", "error 2 33801 makeblock (status 2)"}));

// A single number and a column are both refused with 33828: only a block has these measures.
INSTANTIATE_TEST_SUITE_P(Measures, Blocks, ::testing::Values(
    Case{"y = blockwidth(makeblock(4, 2, 0))", "4"},
    Case{"y = blockheight(makeblock(4, 2, 0))", "2"},
    Case{"y = blockwidth(5)", "error 3 33828 blockwidth (status 3)"},
    Case{"y = blockheight(col(1))", "error 3 33828 blockheight (status 3)"}));

// Positions count from 1 inside the block, and the result is a block of its own even when cut from
// a worksheet reference. The end column is checked against the worksheet's ten columns and not the
// block's three: 5 is accepted and filled with missing values, 11 is refused. "Pressure" is column
// 4, so cutting block(1, 1, 5, 2) there leaves columns 4 and 5. Unlike in "col", a missing start
// is an error.
INSTANTIATE_TEST_SUITE_P(SubBlock, Blocks, ::testing::Values(
    Case{"y = subblock(makeblock(3, 3, data(1, 9)))", "block3x3(1 2 3 4 5 6 7 8 9)"},
    Case{"y = subblock(makeblock(3, 3, data(1, 9)), 2, 2)", "block2x2(5 6 8 9)"},
    Case{"y = subblock(makeblock(3, 3, data(1, 9)), 1, 2, 2, 3)", "block2x2(2 3 5 6)"},
    // Cut beyond the block: the cells outside it are missing.
    Case{"y = subblock(makeblock(3, 3, data(1, 9)), 2, 2, 5, 5)",
         "block4x4(5 6 missing missing 8 9 missing missing missing missing missing missing "
         "missing missing missing missing)"},
    Case{"y = subblock(block(1, 1, 3, 3), 2)", "block2x3(10 'x' 30 100 200 empty)"},
    // A title names a worksheet column, taken as the offset inside the block.
    Case{"y = subblock(block(1, 1, 5, 2), \"Pressure\")", "block2x2(7 8 empty empty)"},
    // A start beyond the block with a defaulted end leaves a block without cells.
    Case{"y = subblock(makeblock(3, 3, 1), 4)", "block0x0()"},
    Case{"y = subblock(makeblock(3, 3, 1), 1, 5)", "block0x0()"},
    Case{"y = size(subblock(makeblock(3, 3, 1), 1, 5))", "0"},
    Case{"y = blockwidth(subblock(makeblock(3, 3, 1), 4))", "0"},
    Case{"y = subblock(5)", "error 3 33828 subblock (status 3)"},
    Case{"y = subblock(makeblock(3, 3, 1), 1, 2, 3, 4, 5)", "error 3 33801 subblock (status 3)"},
    Case{"y = subblock(makeblock(3, 3, 1), {1, 2})",
         "error 3 33807 subblock: start column (status 3)"},
    Case{"y = subblock(makeblock(3, 3, 1), 0)", "error 3 33805 subblock: start column (status 3)"},
    Case{"y = subblock(makeblock(3, 3, 1), {1}[9])",
         "error 3 33805 subblock: start column (status 3)"},
    Case{"y = subblock(makeblock(3, 3, 1), 1, 0)", "error 3 33805 subblock: start row (status 3)"},
    Case{"y = subblock(makeblock(3, 3, 1), 1, 1, 11)",
         "error 3 33805 subblock: end column (status 3)"},
    Case{"y = subblock(makeblock(3, 3, 1), 1, 2, 3, 1)",
         "error 3 33805 subblock: end row (status 3)"}));

TEST_F(Blocks, EmptyResultsRecordNothing) {
    // Column 5 holds nothing, so both references have no rows. Their mean and product must turn
    // into a missing value without an error being recorded.
    EXPECT_EQ(value("y = mean(col(5)) + col(5, 9) * 2"), "missing");
    EXPECT_EQ(errorText(), "error 0 0 (null)");
    // The cut starts at column 3 of a block two wide. The empty block has to pass through both
    // operators and stay 0x0.
    EXPECT_EQ(value("y = 2 * subblock(makeblock(2, 2, 1), 3) + 1"), "block0x0()");
    EXPECT_EQ(errorText(), "error 0 0 (null)");
}

TEST_F(Blocks, FailuresLeaveTheMissingValue) {
    EXPECT_EQ(value("y = cell(0, 1)"), "error 3 33805 cell: column (status 3)");
    // value returns the error text after a failure, so the variable's own range is rendered to see
    // what was left in it.
    EXPECT_EQ(evaltest::RenderValue(g(), variable("y")->expr->range), "missing");
}

TEST_F(Blocks, TheSizeLimitsAreTheWorksheetsGivenAtSetUp) {
    // Shrinks the worksheet to 3 columns and 4 rows, so positions that were accepted at 10 x 100
    // now fail.
    resize(3, 4);
    EXPECT_EQ(value("y = cell(3, 4)"), "empty");
    EXPECT_EQ(value("y = cell(4, 1)"), "error 3 33805 cell: column (status 3)");
    EXPECT_EQ(value("y = col(1, 1, 5)"), "error 3 33805 col: end row (status 3)");
    // The largest block this worksheet allows, one less than its size each way; a width of 3 is
    // refused below.
    EXPECT_EQ(value("y = makeblock(2, 3, 0)"), "block2x3(0 0 0 0 0 0)");
    EXPECT_EQ(value("y = makeblock(3, 1, 0)"), "error 3 33811 block: width (status 3)");
}

TEST_F(Blocks, OperatorsReadWorksheetReferences) {
    EXPECT_EQ(value("y = col(1) * 2"), "col(2 4 6 8 10 12)");
    // The text in the block is passed through unchanged while the numbers around it are raised by
    // one.
    EXPECT_EQ(value("y = block(1, 1, 2, 2) + 1"), "block2x2(2 3 11 'x')");
    // The text and the empty sixth cell of column 2 are left out: (21 + 130) / 10 numbers = 15.1.
    EXPECT_EQ(value("y = mean(block(1, 1, 2, 6))"), "15.1");
}

} // namespace
