// The operators through the exported calls: element-wise shape rules, division and power,
// comparisons of numbers and texts, logical operators, indexing and lists.
#include "eval/eval_fixture.h"

namespace {

using evaltest::EvalTest;
using evaltest::WorksheetEvalTest;

// Checks what the operators give for small expressions, as a rendered value and as the
// floating-point code left behind. The tables of cases share one test that evaluates y in a fresh
// symbol table. The later tests bind ranges of a small worksheet to names and keep the table,
// because a fresh one would lose those ranges. Blocks are rendered column by column, so the first
// three elements of a block2x3 are its first column.
struct Case {
    const char *transform;
    const char *expected; // rendered value of y
    int16_t fpError;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. A
// failing case then shows its transform instead of raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.transform; }

class Operators : public EvalTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Operators, GiveTheirValueAndFloatingPointCode) {
    const Case &c = GetParam();
    EXPECT_EQ(run(c.transform), c.expected);
    EXPECT_EQ(EVGETFPERROR(), c.fpError);
}

// The cases write a missing value as {1}[9], an index past the end of the list. The last case
// needs a 64-bit mantissa: in a double, 1 + 2^-63 is just 1 and the result would be 0.
INSTANTIATE_TEST_SUITE_P(Arithmetic, Operators, ::testing::Values(
    Case{"y = 1 + 2", "3", 0},
    Case{"y = 7 - 10", "-3", 0},
    Case{"y = 6 * 7", "42", 0},
    Case{"y = 7 / 2", "3.5", 0},
    Case{"y = 2 ^ 10", "1024", 0},
    Case{"y = {1, 2, 3, 4, 5} + 10", "col(11 12 13 14 15)", 0},
    Case{"y = 10 - {1, 2, 3}", "col(9 8 7)", 0},
    // The shorter scratch column yields the missing value past its end.
    Case{"y = {1, 2, 3} * {1, 2, 3, 4, 5}", "col(1 4 9 missing missing)", 0},
    Case{"y = {1, 2, 3, 4, 5} - {1, 1}", "col(0 1 missing missing missing)", 0},
    // A cell without a number passes through, the left one first.
    Case{"y = {1, \"a\", 3} + 1", "col(2 'a' 4)", 0},
    Case{"y = 1 + \"b\"", "'b'", 0},
    Case{"y = \"a\" + {1}[9]", "'a'", 0},
    Case{"y = {2, {1}[5]} * 2", "col(4 missing)", 0},
    Case{"y = -{1, \"a\", 3}", "col(-1 'a' -3)", 0},
    Case{"y = -(2 - 5)", "3", 0},
    // Extended precision: 2^-63 survives being added to 1.
    Case{"y = (1 + 2^-63) - 1", "1.08420217249e-19", 0}));

// Dividing a number by zero leaves 9. 0 / 0 gives the missing value's own bit pattern, while 0 *
// (1 / 0) gives an ordinary NaN, and its 7 replaces the 9 of the inner division.
INSTANTIATE_TEST_SUITE_P(DivisionAndPower, Operators, ::testing::Values(
    Case{"y = 1 / 0", "inf", 9},
    Case{"y = -1 / 0", "-inf", 9},
    Case{"y = 0 / 0", "missing", 9},
    Case{"y = {1, -2, 0} / 0", "col(inf -inf missing)", 9},
    Case{"y = {1}[9] / 0", "missing", 0}, // a missing dividend passes through
    Case{"y = {1, 2} / {2, {1}[9]}", "col(0.5 missing)", 0},
    Case{"y = 2 ^ 100000", "inf", 10},
    Case{"y = 1e4000 * 1e4000", "inf", 10},
    Case{"y = 0 * (1 / 0)", "nan", 7},
    Case{"y = (-8) ^ (1 / 3)", "missing", 1}, // a domain error, as sqrt(-8)
    Case{"y = (-1) ^ 0.5", "missing", 1},
    Case{"y = {1}[9] ^ 2", "missing", 0}, // a missing base passes through
    Case{"y = 0 ^ -1", "inf", 2},
    Case{"y = {2, 3} ^ 2", "col(4 9)", 0},
    // The later of two problems is the one left.
    Case{"y = (1 / 0) + 1e4000 * 1e4000", "inf", 10}));

// Texts compare character by character, case included, so "b" is greater than "abc" although it is
// shorter. Two texts joined by a logical operator give 0, while not on a text gives the missing
// value.
INSTANTIATE_TEST_SUITE_P(Comparisons, Operators, ::testing::Values(
    Case{"y = {1, 2, 3} < 2", "col(1 0 0)", 0},
    Case{"y = 2 = 2", "1", 0},
    Case{"y = 1 <> 2", "1", 0},
    Case{"y = 3 # 3", "0", 0},
    Case{"y = 2 >= 2", "1", 0},
    Case{"y = 1 <= 0", "0", 0},
    Case{"y = 3 > {2, 3, 4}", "col(1 0 0)", 0},
    Case{"y = \"abc\" = \"abc\"", "1", 0},
    Case{"y = \"abc\" < \"abd\"", "1", 0},
    Case{"y = \"b\" > \"abc\"", "1", 0},
    Case{"y = \"a\" = \"A\"", "0", 0},
    Case{"y = \"a\" and \"b\"", "0", 0},
    Case{"y = \"a\" or \"b\"", "0", 0},
    Case{"y = 1 = \"a\"", "missing", 0},
    Case{"y = \"a\" < 1", "missing", 0},
    Case{"y = {1}[5] = {1}[6]", "1", 0}, // two missing values compare as equal texts
    Case{"y = 1 and 0", "0", 0},
    Case{"y = 2 and 3", "1", 0},
    Case{"y = 1 or 0", "1", 0},
    Case{"y = 0 or 0", "0", 0},
    Case{"y = not {0, 1, 2, 0}", "col(1 0 0 1)", 0},
    Case{"y = ~0", "1", 0},
    Case{"y = not \"a\"", "missing", 0},
    Case{"y = {1, 5} = {1, 5, 7}", "col(1 1 missing)", 0}));

// With five elements, 1 .. 5 and -1 .. -5 are valid, -1 being the last; other indexes give the
// missing value without a floating-point code. Nested lists are flattened, and a list of one
// number is a scalar.
INSTANTIATE_TEST_SUITE_P(IndexAndList, Operators, ::testing::Values(
    Case{"c = {10, 20, 30, 40, 50}\ny = c[2]", "20", 0},
    Case{"c = {10, 20, 30, 40, 50}\ny = c[-1]", "50", 0},
    Case{"c = {10, 20, 30, 40, 50}\ny = c[-5]", "10", 0},
    Case{"c = {10, 20, 30, 40, 50}\ny = c[0]", "missing", 0},
    Case{"c = {10, 20, 30, 40, 50}\ny = c[6]", "missing", 0},
    Case{"c = {10, 20, 30, 40, 50}\ny = c[-6]", "missing", 0},
    Case{"c = {10, 20, 30, 40, 50}\ny = c[1.5]", "missing", 0},
    Case{"c = {10, 20, 30, 40, 50}\ny = c[{1}[2]]", "missing", 0},
    Case{"c = {10, 20, 30, 40, 50}\ny = c[{5, 1, 3}]", "col(50 10 30)", 0},
    Case{"y = 7[1]", "7", 0},
    Case{"y = 7[2]", "missing", 0},
    Case{"y = {1, 2, 3}", "col(1 2 3)", 0},
    Case{"y = {5}", "5", 0},
    Case{"y = {{1, 2}, 3, {4, \"x\"}}", "col(1 2 3 4 'x')", 0}));

TEST_F(EvalTest, ScratchColumnsAreReusedFromColumnZeroByEachRun) {
    ASSERT_TRUE(parse("y = {1, 2} + 1"));
    ASSERT_EQ(EVEVALSYMBOL("y"), 0);
    // The counter of scratch columns starts over with each run; otherwise the second result would
    // land in a later column.
    uint16_t first = variable("y")->expr->payload.column.column;
    ASSERT_EQ(EVEVALSYMBOL("y"), 0);
    EXPECT_EQ(variable("y")->expr->payload.column.column, first);
    EXPECT_EQ(valueOf("y"), "col(2 3)");
}

class WorksheetOperators : public WorksheetEvalTest {
protected:
    void SetUp() override {
        WorksheetEvalTest::SetUp();
        fillColumn(0, {"1", "2", "3", "4", "5"});
        fillColumn(1, {"10", "", "'t", "40"});
    }
};

TEST_F(WorksheetOperators, AWorksheetColumnIsReadOnPastItsEndRow) {
    // The end row is one past the last, so c covers only 1 and 2. Beside the longer list it is
    // read on and gives 3 and 4 too, where a scratch column would give missing values.
    bindWorksheetColumn("c", 0, 0, 2);
    EXPECT_EQ(runHere("y = c + {10, 20, 30, 40}"), "col(11 22 33 44)");
}

TEST_F(WorksheetOperators, EmptyAndTextCellsPassThrough) {
    bindWorksheetColumn("c", 1, 0, 4);
    EXPECT_EQ(runHere("y = c * 2"), "col(20 empty 't' 80)");
}

TEST_F(WorksheetOperators, ABlockPlusAScalarIsABlockOfTheSameSize) {
    bindWorksheetBlock("b", 0, 0, 2, 3);
    EXPECT_EQ(runHere("y = b + 1"), "block2x3(2 3 4 11 empty 't')");
}

TEST_F(WorksheetOperators, AColumnWithABlockFillsOnlyTheBlocksFirstColumn) {
    bindWorksheetBlock("b", 0, 0, 2, 3);
    EXPECT_EQ(runHere("y = {100, 200} + b"), "block2x3(101 202 empty empty empty empty)");
    // b is still bound because runHere keeps the table. The fourth 1 has no row in the block and
    // is dropped.
    EXPECT_EQ(runHere("z = b - {1, 1, 1, 1}", "z"), "block2x3(0 1 2 empty empty empty)");
}

TEST_F(WorksheetOperators, BlocksOfDifferentSizesArePaddedToTheLargest) {
    bindWorksheetBlock("b", 0, 0, 2, 3);
    // 1 + 1 and 2 + 2 give 2 and 4; the padded third cell is empty and passes through as such.
    bindWorksheetBlock("s", 0, 0, 1, 2);
    // s is read as if padded with empty cells to b's height; its second column is gone.
    EXPECT_EQ(runHere("y = s + b"), "block2x3(2 4 empty missing missing missing)");
}

TEST_F(WorksheetOperators, ComparisonsAndListsOverBlocks) {
    bindWorksheetBlock("b", 0, 0, 2, 2);
    // The empty cell against a number: the missing value.
    EXPECT_EQ(runHere("y = b > 1"), "block2x2(0 1 1 missing)");
    EXPECT_EQ(runHere("z = {b, 9}", "z"), "col(1 2 10 empty 9)");
    // Indexing walks down the first column only.
    EXPECT_EQ(runHere("w = b[{2, 3}]", "w"), "col(2 missing)");
}

TEST_F(WorksheetOperators, TextComparedWithAnEmptyCell) {
    bindWorksheetColumn("c", 1, 0, 4);
    // Against a text the numbers 10 and 40 give the missing value, but the empty cell compares as
    // a text that differs and gives 0.
    EXPECT_EQ(runHere("y = c = \"t\""), "col(missing 0 1 missing)");
}

} // namespace
