// Worksheets beyond the classic 32767 rows through the exports: every built-in family over
// a column of 100,000 rows, writes past row 32767, loops to 100,000, values of 70,000
// elements, counts past 65535, the classic exports that cannot carry such a figure, and a
// worksheet library that runs out of memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "imports/dwimports.h"
#include "platform/platform.h"
#include "support_files/context_fixture.h"
#include "xfrm.h"

namespace {

// Runs transforms and exported calls over a worksheet of 100,000 rows and checks results where a
// 16-bit row, position or count would wrap or stop. The fixture makes a new worksheet for each
// test, with one column counting up and one down, and binds a host window that reports its size.
// Transforms go through run, which answers with an error text or an empty one; at and length then
// read the cells back. Row r holds r in the first column and 100,001 - r in the second.
constexpr uint32_t kRows = 100000;
constexpr uint16_t kColumns = 10;

// A host window of the large worksheet: the 16-bit size answer and the rows whole.
int32_t answerQuery(WindowHandle, uint16_t message, uint16_t selector, int32_t) {
    if (message != XFRM_WORKSHEET_QUERY) return 0;
    // A half cannot say 100,000: the largest it can.
    if (selector == 117) return static_cast<int32_t>(kColumns | 0xFFFFu << 16);
    // The rows come back as one whole 32-bit number, so 100,000 arrives exactly.
    if (selector == XFRM_QUERY_ROWS) return static_cast<int32_t>(kRows);
    return 0;
}

class LargeWorksheet : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        worksheet = DwCreateWorksheet();
        ASSERT_NE(worksheet, 0);
        window = CreatePlatformWindow("Worksheet", "Large", answerQuery, 0);
        ASSERT_NE(window, 0);
        ASSERT_EQ(EVSETWORKSHEETWINDOW(window), 0);
        // Column 1 counts 1 .. 100,000 up, column 2 down.
        for (uint32_t row = 0; row < kRows; ++row) {
            // Each cell holds its own 1-based row, from 1 in row 0 to 100,000 in row 99,999, so a
            // read from a wrong row shows up as a wrong number.
            ASSERT_EQ(DwPutNumberWide(worksheet, 0, row, row + 1.0L), 0);
            ASSERT_EQ(DwPutNumberWide(worksheet, 1, row, kRows - row + 0.0L), 0);
        }
    }
    void TearDown() override {
        // Binds the library calls again because a test may have replaced entries of dw. The window
        // is taken out of the context before it is destroyed.
        BindDwImports();
        EVSETWORKSHEETWINDOW(0);
        DestroyPlatformWindow(window);
        DwFreeWorksheet(worksheet);
        ContextTest::TearDown();
    }

    // Runs a transform over the whole worksheet: "" or "error <class> <code> <text>".
    std::string run(const std::string &text) {
        if (EVSETUPFORDW32(kColumns, kRows, worksheet) != 0) return "set-up refused";
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::vector<char *> pointers;
        // Pointers are taken only once lines is complete: adding a string can move the earlier
        // ones and leave their pointers dangling.
        for (std::string &line : lines) pointers.push_back(line.data());
        pointers.push_back(nullptr);
        uint16_t result = ExecuteTransformText(pointers.data());
        // Cleans up after success and failure alike. The error record is read afterwards, so it
        // has to outlast this call.
        EVCLEANUP();
        if (result == 0) return "";
        Error e = lastError();
        return "error " + std::to_string(e.errorClass) + " " + std::to_string(e.code) + " " +
               e.text;
    }

    // The number at a 1-based column and row; NaN for a cell without one.
    long double at(uint16_t column, uint32_t row) {
        DwCell cell;
        DwGetCellWide(worksheet, static_cast<uint16_t>(column - 1), row - 1, &cell);
        // NaN equals nothing, so comparing a cell without a number against an expected value fails
        // instead of passing by chance.
        long double x = NAN;
        if (DwCellKindOf(&cell) == DW_CELL_NUMBER) DwCellToNumber(&cell, &x);
        return x;
    }
    // The length reaches to the last filled row: one cell written in row 70,000 gives 70,000, and
    // an untouched column gives 0.
    uint32_t length(uint16_t column) { return DwColumnLengthWide(worksheet, column - 1); }

    DwHandle worksheet = 0;
    WindowHandle window = 0;
};

TEST_F(LargeWorksheet, StatisticsCountAndSumEveryRow) {
    // Held as long double so that n * (n + 1), about 10 to the 10th, does not overflow 32 bits.
    const long double n = kRows;
    ASSERT_EQ(run("cell(3, 1) = size(col(1))\n"
                  "cell(3, 2) = count(col(1))\n"
                  "cell(3, 3) = total(col(1))\n"
                  "cell(3, 4) = mean(col(2))\n"
                  "cell(3, 5) = stddev(col(1))\n"
                  "cell(3, 6) = max(col(2))\n"
                  "cell(3, 7) = size(block(1, 1, 2))"),
              "");
    EXPECT_EQ(at(3, 1), 100000);
    EXPECT_EQ(at(3, 2), 100000);
    EXPECT_EQ(at(3, 3), n * (n + 1) / 2);
    EXPECT_EQ(at(3, 4), (n + 1) / 2);
    // The sample variance of 1 .. n is n * (n + 1) / 12, so the deviation is about 28,867.66.
    EXPECT_NEAR(static_cast<double>(at(3, 5)), std::sqrt(n * (n + 1) / 12.0), 1e-9);
    EXPECT_EQ(at(3, 6), 100000);
    EXPECT_EQ(at(3, 7), 200000);
}

TEST_F(LargeWorksheet, RunningResultsReachTheLastRow) {
    ASSERT_EQ(run("col(3) = diff(col(1))\n"
                  "col(4) = sum(col(1))\n"
                  "col(5) = runavg(col(1), 3)"),
              "");
    for (uint16_t column = 3; column <= 5; ++column) EXPECT_EQ(length(column), kRows) << column;
    EXPECT_EQ(at(3, 1), 1);
    EXPECT_EQ(at(3, 65537), 1);
    EXPECT_EQ(at(3, kRows), 1);
    EXPECT_EQ(at(4, 70000), 70000.0L * 70001 / 2);
    EXPECT_EQ(at(4, kRows), 100000.0L * 100001 / 2);
    // Three values are averaged: (1 + 1 + 2) / 3 here and (99,999 + 100,000 + 100,000) / 3 in the
    // last row.
    EXPECT_EQ(at(5, 1), 4.0L / 3);          // the first value repeated
    EXPECT_EQ(at(5, 70000), 70000);
    EXPECT_EQ(at(5, kRows), 299999.0L / 3); // the last value repeated
}

TEST_F(LargeWorksheet, ElementWiseFamiliesCoverEveryRow) {
    ASSERT_EQ(run("col(3) = sqrt(col(1)) * 2\n"
                  "col(4) = if(col(1) > 50000, 1, 0)\n"
                  "col(5) = polynomial(col(2), 1, 2)\n"
                  "col(6) = nth(col(1), 70000)\n"
                  "col(7) = col(1) >= col(2)"),
              "");
    EXPECT_EQ(length(3), kRows);
    EXPECT_EQ(at(3, 90000), 2 * std::sqrt(90000.0L));
    EXPECT_EQ(at(4, 50000), 0);
    EXPECT_EQ(at(4, 50001), 1);
    EXPECT_EQ(at(5, kRows), 3);        // 1 + 2 y with y = 1
    // The values taken are those of rows 1 and 70,001; the next would be row 140,001, past the
    // end.
    EXPECT_EQ(length(6), 2u);          // a step past 65535, exact
    EXPECT_EQ(at(6, 2), 70001);
    EXPECT_EQ(at(7, 50000), 0);
    EXPECT_EQ(at(7, 50001), 1);
}

TEST_F(LargeWorksheet, SortLookupInterpolateAndHistogramOverTheWholeColumn) {
    ASSERT_EQ(run("col(3) = sort(col(2))\n"
                  "cell(4, 1) = lookup(70000.5, col(1))\n"
                  "cell(4, 2) = lookup(99999, col(1), col(2))\n"
                  "col(5) = interpolate(col(1), col(1) * 2, {40000.5, 99999.25})\n"
                  "col(6) = histogram(col(1), 4)"),
              "");
    EXPECT_EQ(length(3), kRows);
    EXPECT_EQ(at(3, 1), 1);
    EXPECT_EQ(at(3, 40000), 40000);
    EXPECT_EQ(at(3, kRows), 100000);
    EXPECT_EQ(at(4, 1), 70001); // a position past 65535, exact
    EXPECT_EQ(at(4, 2), 2);
    EXPECT_EQ(at(5, 1), 80001);
    EXPECT_EQ(at(5, 2), 199998.5L);
    EXPECT_EQ(length(6), 4u);
    for (uint32_t bin = 1; bin <= 4; ++bin) EXPECT_EQ(at(6, bin), 25000) << bin;
}

TEST_F(LargeWorksheet, CellColumnAndBlockWritesPastRow32767) {
    ASSERT_EQ(run("cell(3, 70000) = 5\n"
                  "col(4, 40000, 40002) = {7, 8, 9, 10}\n"
                  "block(5, 99999, 6, 100000) = makeblock(2, 2, 4)\n"
                  "col(7, 32767) = col(1)"),
              "");
    EXPECT_EQ(at(3, 70000), 5);
    EXPECT_EQ(length(3), 70000u);
    // The range has three rows for four values, so the 10 is dropped and the column ends at row
    // 40,002.
    EXPECT_EQ(at(4, 40000), 7);
    EXPECT_EQ(at(4, 40002), 9);
    EXPECT_EQ(length(4), 40002u);
    for (uint16_t column = 5; column <= 6; ++column) {
        EXPECT_EQ(at(column, 99999), 4);
        EXPECT_EQ(at(column, kRows), 4);
    }
    // Cut at the worksheet's end: rows 32767 .. 100,000.
    EXPECT_EQ(at(7, 32767), 1);
    // Row r holds r - 32,766, so the last row gets 67,234 and the remaining 32,766 values are
    // dropped.
    EXPECT_EQ(at(7, kRows), kRows - 32766);
    EXPECT_EQ(length(7), kRows);
}

TEST_F(LargeWorksheet, LoopsAndValuesLongerThan65535) {
    ASSERT_EQ(run("for i = 1 to 100000 do\n"
                  "  cell(3, i) = cell(1, i) * 2\n"
                  "end for\n"
                  "x = data(1, 70000)\n"
                  "col(4) = x\n"
                  "cell(5, 1) = size(x)\n"
                  "cell(5, 2) = x[-1]\n"
                  "col(6) = diff(makeblock(2, 16384, 1))"),
              "");
    EXPECT_EQ(at(3, 1), 2);
    EXPECT_EQ(at(3, kRows), 200000);
    EXPECT_EQ(length(4), 70000u);
    EXPECT_EQ(at(4, 70000), 70000);
    // A 16-bit size would say 70,000 - 65,536 = 4,464, and an index counted from the end would
    // then miss the last element.
    EXPECT_EQ(at(5, 1), 70000);
    EXPECT_EQ(at(5, 2), 70000);
    EXPECT_EQ(length(6), 32768u); // a value of 32768 elements made into a column
}

TEST_F(LargeWorksheet, ClassicExportsRefuseFiguresTheyCannotCarry) {
    ASSERT_EQ(EVSETUPFORDW32(kColumns, kRows, worksheet), 0);
    RangeRef range{};
    // A range made by hand: rows count from 0 and endRow is one past the last, so 100,000 covers
    // the whole column.
    range.valueKind = VALUE_WORKSHEET_COLUMN;
    range.payload.column.column = 0;
    range.payload.column.endRow = kRows;
    EXPECT_EQ(EVRANGESIZE32(&range), kRows);
    // The error record checked below tells this 0 apart from the size of an empty range; the
    // wrapped figure would be 34,464.
    EXPECT_EQ(EVRANGESIZE(&range), 0); // not 100,000 - 65,536
    Error e = lastError();
    EXPECT_EQ(e.errorClass, 3);
    EXPECT_EQ(e.code, 33812);
    EXPECT_EQ(e.text, "EVRANGESIZE");
    range.payload.column.endRow = 65535;
    EXPECT_EQ(EVRANGESIZE(&range), 65535);

    DwCell out;
    EXPECT_EQ(EVINDEXEDGETNUM32(&range, 0, 69999, &out), &out);
    long double x = 0;
    DwCellToNumber(&out, &x);
    EXPECT_EQ(x, 70000);
    DwCell five;
    DwNumberToCell(5, &five);
    EXPECT_EQ(EVINDEXEDPUTNUMBER32(&range, 0, 80000, five), 0);
    EXPECT_EQ(at(1, 80001), 5);

    // The worksheet library's classic calls stay within their 16-bit rows.
    EXPECT_EQ(DwColumnLength(worksheet, 0), 0xFFFF);
    EXPECT_EQ(DwUsedRows(worksheet), 0xFFFF);
    EXPECT_EQ(DwUsedRowsWide(worksheet), kRows);
    EXPECT_NE(DwPutNumber(worksheet, 0, 40000, 1), 0);

    // 2,147,483,648 is 2 to the 31st, one more than a signed 32-bit number can hold.
    EXPECT_EQ(EVSETUPFORDW32(kColumns, 2147483648u, worksheet), 3);
    e = lastError();
    EXPECT_EQ(e.code, 33811);
    EXPECT_EQ(e.text, "EVSETUPFORDW32");
}

TEST_F(LargeWorksheet, PositionsBeyondTheWorksheetAreRefusedWithTheirRole) {
    // 3,000,000,000 fits in 32 unsigned bits but not in signed ones, so it must be refused as a
    // row and not turn negative.
    EXPECT_EQ(run("cell(3, 1) = cell(1, 3000000000)"), "error 3 33805 cell: row");
    EXPECT_EQ(run("cell(3, 100001) = 1"), "error 3 33805 cell: row");
    EXPECT_EQ(run("col(3) = col(1, 1, 100001)"), "error 3 33805 col: end row");
    EXPECT_EQ(length(3), 0u);
}

// A worksheet library that runs out of memory after 40,000 rows of a scratch column.
int16_t putScratchRunUntil40000(DwHandle store, uint16_t column, uint32_t first, uint32_t count,
                                const DwCell *cells) {
    // A run that would pass row 40,000 is refused whole. The single-cell version below counts rows
    // from 0, so 39,999 is the last it takes.
    return first + count > 40000 ? DW_NO_MEMORY
                                 : DwPutScratchRunWide(store, column, first, count, cells);
}
int16_t putScratchCellUntil40000(DwHandle store, const DwCell *cell, uint16_t column,
                                 uint32_t row) {
    return row >= 40000 ? DW_NO_MEMORY : DwPutScratchCellWide(store, cell, column, row);
}

TEST_F(LargeWorksheet, RunningOutOfMemoryRecordsOutOfMemory) {
    dw.putScratchRun = putScratchRunUntil40000;
    dw.putScratchCell = putScratchCellUntil40000;
    for (const char *transform : {"col(3) = sqrt(col(1)) * 2", "col(3) = data(1, 50000)",
                                  "col(3) = diff(col(1))", "col(3) = sort(col(2))"}) {
        SCOPED_TRACE(transform);
        EXPECT_EQ(run(transform), "error 3 33794 (null)");
        // The results are built in scratch columns first, so the failure comes before the
        // worksheet column is touched.
        EXPECT_EQ(length(3), 0u); // nothing written
    }
}

} // namespace
