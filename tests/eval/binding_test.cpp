// The worksheet binding through the exported calls: assignments to "cell", "col" and
// "block" written into a real worksheet, cut and padded block copies, writes whose
// source overlaps their target, column titles, the scratch column allocator's export and
// the used-extent queries answered through the host's worksheet window.
#include "builtins/families_fixture.h"
#include "eval/worksheet_binding.h"

namespace {

using familytest::WorksheetTest;

class Binding : public WorksheetTest {
protected:
    // A 4 x 4 area of known numbers: column c (1-based) holds 10c + 1 ... 10c + 4.
    void fillSquare() {
        for (uint16_t c = 0; c < 4; ++c)
            for (uint16_t r = 0; r < 4; ++r) DwPutNumber(worksheet, c, r, 10.0L * (c + 1) + r + 1);
    }
};

TEST_F(Binding, ACellIsStoredAtItsPosition) {
    EXPECT_EQ(execute("cell(2, 3) = 5"), "");
    EXPECT_EQ(cells(1, 4), "empty empty 5 empty");
    EXPECT_EQ(execute("cell(1, 1) = {7, 8}"), ""); // the first element only
    EXPECT_EQ(cells(0, 2), "7 empty");
    EXPECT_EQ(execute("cell(1, 2) = \"text\""), "");
    EXPECT_EQ(cells(0, 2), "7 'text'");
}

TEST_F(Binding, AColumnTakesItsValueFromTheTop) {
    fill(0, {"1", "2"});
    EXPECT_EQ(execute("col(1) = data(1, 10)"), "");
    EXPECT_EQ(cells(0, 11), "1 2 3 4 5 6 7 8 9 10 empty");
    EXPECT_EQ(execute("put x into col(2)\nx = col(1) * 2"), "");
    EXPECT_EQ(cells(1, 11), "2 4 6 8 10 12 14 16 18 20 empty");
}

TEST_F(Binding, AColumnIsCutAtTheLastRowOrTheWorksheetsEnd) {
    EXPECT_EQ(execute("col(1, 1, 4) = data(1, 10)"), "");
    EXPECT_EQ(cells(0, 5), "1 2 3 4 empty");
    EXPECT_EQ(execute("col(2, 1, 4) = 7"), ""); // a scalar has one element
    EXPECT_EQ(cells(1, 2), "7 empty");
    EXPECT_EQ(execute("col(3, 2, 3) = {5, 6, 7}"), "");
    EXPECT_EQ(cells(2, 4), "empty 5 6 empty");

    resize(10, 8);
    EXPECT_EQ(execute("col(4) = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}"), "");
    EXPECT_EQ(cells(3, 10), "1 2 3 4 5 6 7 8 empty empty");
    EXPECT_EQ(execute("col(5, 6) = {1, 2, 3, 4, 5}"), "");
    EXPECT_EQ(cells(4, 8), "empty empty empty empty empty 1 2 3");
}

TEST_F(Binding, AColumnOfOneRowOrNoneIsStillWritten) {
    fill(0, {"1", "2", "3"});
    // col(1, 3) covers one used row: its call gives a cell's value, yet all rows go in.
    EXPECT_EQ(execute("col(1, 3) = {7, 8, 9}"), "");
    EXPECT_EQ(cells(0, 6), "1 2 7 8 9 empty");
    EXPECT_EQ(execute("col(2, 5, 5) = {4, 5}"), "");
    EXPECT_EQ(cells(1, 6), "empty empty empty empty 4 empty");
    // Below the used rows, and an empty column.
    EXPECT_EQ(execute("col(1, 9) = {1, 2}"), "");
    EXPECT_EQ(cells(0, 11), "1 2 7 8 9 empty empty empty 1 2 empty");
    EXPECT_EQ(execute("col(6) = {1, 2}"), "");
    EXPECT_EQ(cells(5, 3), "1 2 empty");
}

TEST_F(Binding, ABlockIntoABlockIsCutOrPadded) {
    fillSquare();
    EXPECT_EQ(execute("block(5, 1, 6, 2) = makeblock(3, 3, data(1, 9))"), "");
    EXPECT_EQ(cells(4, 3), "1 2 empty");
    EXPECT_EQ(cells(5, 3), "4 5 empty");
    EXPECT_EQ(cells(6, 1), "empty");
    // A larger explicit target is padded with empty cells over what was there.
    EXPECT_EQ(execute("block(1, 1, 4, 4) = makeblock(2, 2, {1, 2, 3, 4})"), "");
    EXPECT_EQ(cells(0, 4), "1 2 empty empty");
    EXPECT_EQ(cells(1, 4), "3 4 empty empty");
    EXPECT_EQ(cells(2, 4), "empty empty empty empty");
    EXPECT_EQ(cells(3, 4), "empty empty empty empty");
    // Without explicit ends the target takes the source's size.
    EXPECT_EQ(execute("block(8, 2) = makeblock(2, 2, 5)"), "");
    EXPECT_EQ(cells(7, 4), "empty 5 5 empty");
    EXPECT_EQ(cells(8, 4), "empty 5 5 empty");
    EXPECT_EQ(cells(9, 4), "empty empty empty empty");
}

TEST_F(Binding, OtherValuesFillABlockColumnByColumn) {
    EXPECT_EQ(execute("block(1, 1) = data(1, 5)"), "");
    EXPECT_EQ(cells(0, 6), "1 2 3 4 5 empty");
    EXPECT_EQ(cells(1, 1), "empty");
    // A column goes down the first column only, cut to the height.
    EXPECT_EQ(execute("block(3, 1, 4, 2) = {1, 2, 3, 4}"), "");
    EXPECT_EQ(cells(2, 3), "1 2 empty");
    EXPECT_EQ(cells(3, 1), "empty");
    EXPECT_EQ(execute("block(5, 1, 6, 2) = 9"), "");
    EXPECT_EQ(cells(4, 2), "9 empty");
    EXPECT_EQ(cells(5, 1), "empty");
}

// A source in the worksheet that the target overlaps is read whole before any cell is
// written; any other source streams without a copy.
TEST_F(Binding, AnOverlappingSourceIsReadBeforeItIsOverwritten) {
    struct Case {
        const char *transform;
        uint16_t column;
        const char *expected; // the column's first five cells afterwards
    };
    const Case cases[] = {
        {"col(1, 2) = col(1)", 0, "11 11 12 13 14"},         // down by one row
        {"col(1) = col(1, 2)", 0, "12 13 14 14 empty"},       // up by one row
        {"col(1, 3) = col(1, 1, 3)", 0, "11 12 11 12 13"},
        {"block(2, 1) = block(1, 1, 2, 3)", 1, "11 12 13 24 empty"},
        {"block(2, 1) = block(1, 1, 2, 3)", 2, "21 22 23 34 empty"},
        {"block(1, 2, 2, 4) = block(1, 1, 2, 3)", 1, "21 21 22 23 empty"},
        {"col(1, 2) = block(1, 1, 2, 3)", 0, "11 11 12 13 empty"},
        {"block(1, 2, 1, 4) = col(1)", 0, "11 11 12 13 empty"},
        {"col(2) = if(1, col(2, 2))", 1, "22 23 24 24 empty"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.transform);
        for (uint16_t column = 0; column < 4; ++column)
            for (uint16_t row = 0; row < 8; ++row) DwClearCell(worksheet, column, row);
        fillSquare();
        ASSERT_EQ(execute(c.transform), "");
        EXPECT_EQ(cells(c.column, 5), c.expected);
        EXPECT_GT(EVSETNEXTCOLUMN(-1), 0) << "the source was not moved aside";
    }
}

TEST_F(Binding, ASourceApartFromItsTargetIsNotCopied) {
    for (const char *transform :
         {"col(5) = col(1)", "col(1, 5) = col(1, 1, 4)", "block(5, 1) = block(1, 1, 4, 4)",
          "col(2) = block(1, 1, 1, 4)"}) {
        SCOPED_TRACE(transform);
        fillSquare();
        ASSERT_EQ(execute(transform), "");
        EXPECT_EQ(EVSETNEXTCOLUMN(-1), 0);
    }
    EXPECT_EQ(cells(4, 5), "11 12 13 14 empty");
    EXPECT_EQ(cells(0, 8), "11 12 13 14 11 12 13 14");
}

TEST_F(Binding, TitlesNameTargetColumns) {
    DwSetTitle(worksheet, 4, "Result");
    fill(0, {"1", "2", "3"});
    EXPECT_EQ(execute("col(\"Result\") = col(1) * 10"), "");
    EXPECT_EQ(cells(4, 4), "10 20 30 empty");
    EXPECT_EQ(execute("cell(\"Result\", 4) = 40"), "");
    EXPECT_EQ(cells(4, 5), "10 20 30 40 empty");
    EXPECT_EQ(execute("block(\"result\", 2) = makeblock(2, 1, 7)"), "");
    EXPECT_EQ(cells(4, 3), "10 7 30");
    EXPECT_EQ(cells(5, 3), "empty 7 empty");
    EXPECT_EQ(execute("col(\"Missing\") = 1"), "error 3 33805 col: column");
}

// A worksheet library that holds no row from 32767 on: puts there are refused.
int16_t putCellBelowRow32767(DwHandle store, const DwCell *cell, uint16_t column, uint32_t row) {
    return row >= 32767 ? DW_BAD_ARGUMENT : DwPutWorksheetCellWide(store, cell, column, row);
}
int16_t putRunBelowRow32767(DwHandle store, uint16_t column, uint32_t first, uint32_t count,
                            const DwCell *cells) {
    return first + count > 32767 ? DW_BAD_ARGUMENT
                                 : DwPutWorksheetRunWide(store, column, first, count, cells);
}

TEST_F(Binding, AWriteStopsAtTheFirstRefusedPut) {
    resize(10, 40000);
    EVSETUPFORDW(columns, rows, worksheet);
    dw.putWorksheetCell = putCellBelowRow32767;
    dw.putWorksheetRun = putRunBelowRow32767;
    ASSERT_TRUE(parse("col(1, 32766) = {1, 2, 3}"));
    ASSERT_EQ(EVANALYSETABLE(), 0);
    EXPECT_EQ(EVEVALSYMBOL(nullptr), static_cast<uint16_t>(DW_BAD_ARGUMENT));
    BindDwImports();
    EXPECT_EQ(cells(0, 2, 32765), "1 2");
}

TEST_F(Binding, ArgumentErrorsOfTheLeftSideAreReturned) {
    EXPECT_EQ(execute("col(0) = 1"), "error 3 33805 col: column");
    EXPECT_EQ(execute("cell(1, 0) = 1"), "error 3 33805 cell: row");
    EXPECT_EQ(execute("block(1, 1, 0) = 1"), "error 3 33805 block: end column");
}

TEST_F(Binding, TheNextScratchColumnCanBeReadAndSet) {
    EXPECT_EQ(EVSETNEXTCOLUMN(-1), 0);
    EXPECT_EQ(EVSETNEXTCOLUMN(-1), 0);
    EXPECT_EQ(EVSETNEXTCOLUMN(20), 0);
    EXPECT_EQ(EVSETNEXTCOLUMN(-1), 20);

    ASSERT_TRUE(parse("y = {1, 2, 3}"));
    long double first = 0;
    ASSERT_EQ(EVEVALVARIABLE("y", &first), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(variable("y")->expr->range.payload.column.column, 20);
    EXPECT_EQ(EVSETNEXTCOLUMN(-1), 21);

    // A named evaluation starts the allocator again at column 0.
    EVSETUPFORDW(columns, rows, worksheet);
    ASSERT_TRUE(parse("y = {1, 2, 3}"));
    EXPECT_EQ(EVSETNEXTCOLUMN(30), 0);
    ASSERT_EQ(EVEVALSYMBOL("y"), 0);
    EXPECT_EQ(variable("y")->expr->range.payload.column.column, 0);
    EXPECT_EQ(EVSETNEXTCOLUMN(-1), 1);
}

TEST_F(Binding, UsedExtentsAreClippedToTheReportedSize) {
    fill(0, {"1", "2", "3", "4", "5"});
    fill(1, {"1", "2", "3", "4", "5", "6", "7", "8"});
    fill(7, {"1"}, 2);
    EXPECT_EQ(MaxUsedColumnLength(g(), 0, 9), 8);
    EXPECT_EQ(MaxUsedColumnLength(g(), 0, 0), 5);
    EXPECT_EQ(MaxUsedColumnLength(g(), 2, 60), 3); // the last column is clipped
    EXPECT_EQ(MaxUsedColumnLength(g(), 10, 12), 0);
    EXPECT_EQ(MaxUsedRowLength(g(), 0, 99), 8);
    EXPECT_EQ(MaxUsedRowLength(g(), 3, 7), 2);
    EXPECT_EQ(MaxUsedRowLength(g(), 100, 120), 0);

    // The window's answer, not the set-up, is the worksheet's size.
    reportedSize = 3u << 16 | 1u; // 1 column, 3 rows
    EXPECT_EQ(MaxUsedColumnLength(g(), 0, 9), 5);
    EXPECT_EQ(MaxUsedColumnLength(g(), 1, 9), 0);
    EXPECT_EQ(MaxUsedRowLength(g(), 0, 9), 2); // stops once the width is reached
    EXPECT_EQ(MaxUsedRowLength(g(), 3, 9), 0);
    EXPECT_EQ(value("y = block(1, 1)"), "wblock2x5(1 2 3 4 5 1 2 3 4 5)");
}

TEST_F(Binding, WithoutAWorksheetWindowABlockDefaultsToOneCell) {
    fill(0, {"1", "2", "3"});
    ASSERT_EQ(EVSETWORKSHEETWINDOW(0), 0);
    EXPECT_EQ(value("y = block(1, 1)"), "wblock1x1(1)");
    EXPECT_EQ(value("y = block(1, 1, 1)"), "wblock1x1(1)");
    EXPECT_EQ(value("y = block(1, 1, 1, 3)"), "wblock1x3(1 2 3)");
}

TEST_F(Binding, OnlyTheWorksheetFunctionsAreWritten) {
    EVSETUPFORDW(columns, rows, worksheet);
    ASSERT_TRUE(parse("y = 5"));
    ASSERT_EQ(EVANALYSETABLE(), 0);
    EXPECT_EQ(EVPUTLVALINDW(variable("y")), 0); // no left side: nothing to do
    EXPECT_EQ(DwUsedColumns(worksheet), 0);
}

} // namespace
