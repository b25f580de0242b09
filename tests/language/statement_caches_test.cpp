// Statement loops with and without the fast paths (the scalar pass over small trees, the
// symbol lists and analyses that statements keep between passes): every cell, status,
// error and its place, fpError, the symbols' values and the trace callback's view must be
// the same, also when a body's meaning changes from one pass to the next.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "eval/evaluator.h"
#include "imports/dwimports.h"
#include "statement_fixture.h"

namespace {

constexpr uint16_t kSheetColumns = 8;
constexpr uint16_t kSheetRows = 2500;

using CellBytes = std::array<unsigned char, sizeof(DwCell)>;

// Everything a run leaves that a host can see.
struct Outcome {
    uint16_t status = 0;
    int16_t errorClass = 0;
    uint16_t code = 0;
    std::string text;
    ErrorPlace place{0, 0};
    int16_t fpError = 0;
    std::vector<CellBytes> cells;
    std::vector<std::string> symbols; // kind, flags, code and root value of each symbol
};

std::string describe(const SymbolEntry *s) {
    std::string d = std::to_string(s->kind) + "/" + std::to_string(s->flags) + "/" +
                    std::to_string(s->code);
    // Generated names differ between runs (the counter is library-wide); the others not.
    if (s->name && s->name[0] != '_') d += std::string("/") + s->name;
    if (s->kind == SYMBOL_VARIABLE && s->expr) {
        const RangeRef &v = s->expr->range;
        d += "/v" + std::to_string(v.valueKind) + ":";
        const auto *bytes = reinterpret_cast<const unsigned char *>(&v.payload);
        for (std::size_t i = 0; i < sizeof v.payload; ++i) d += std::to_string(bytes[i]) + ",";
    }
    return d;
}

class StatementCaches : public StatementTest {
protected:
    void TearDown() override {
        SetFastPaths(true);
        EVSETTRACEFUNC(nullptr);
        StatementTest::TearDown();
    }

    // A fresh worksheet: column 1 numbers with a gap, a text, a huge number and a zero;
    // column 3 row positions with a gap, a text and a fraction.
    void freshWorksheet() {
        DwFreeWorksheet(worksheet);
        worksheet = DwCreateWorksheet();
        ASSERT_NE(worksheet, 0);
        ASSERT_EQ(EVSETUPFORDW(kSheetColumns, kSheetRows, worksheet), 0);
        for (uint16_t row = 0; row < 2400; ++row) DwPutNumber(worksheet, 0, row, row * 0.5L + 1);
        DwClearCell(worksheet, 0, 6);
        DwPutText(worksheet, 0, 8, "abc", 3);
        DwPutNumber(worksheet, 0, 10, 1e4000L);
        DwPutNumber(worksheet, 0, 12, 0);
        for (uint16_t row = 0; row < 5; ++row) DwPutNumber(worksheet, 2, row, row + 2);
        DwPutText(worksheet, 2, 6, "7", 1);
        DwPutNumber(worksheet, 2, 7, 2.5L);
        DwPutNumber(worksheet, 2, 8, __builtin_nanl("")); // a number that is missing
        for (uint16_t row = 0; row < column4.size(); ++row)
            DwPutWorksheetCell(worksheet, &column4[row], 3, row, 1);
    }

    std::vector<DwCell> column4; // cells put as they are into column 4 of a fresh worksheet

    Outcome runWith(bool fast, const std::vector<std::string> &lines) {
        freshWorksheet();
        SetFastPaths(fast);
        Outcome o;
        o.status = run(lines);
        SetFastPaths(true);
        const Error e = lastError();
        o.errorClass = e.errorClass;
        o.code = e.code;
        o.text = e.text;
        o.place = errorLocation();
        o.fpError = EVGETFPERROR();
        for (uint16_t column = 0; column < kSheetColumns; ++column)
            for (uint16_t row = 0; row < kSheetRows; ++row) {
                DwCell cell;
                DwGetCell(worksheet, column, row, &cell);
                CellBytes bytes;
                std::memcpy(bytes.data(), &cell, sizeof cell);
                o.cells.push_back(bytes);
            }
        SymbolEntry *cursor = nullptr;
        while (EVGETNEXTSYMBOL(&cursor) == 0 && cursor) o.symbols.push_back(describe(cursor));
        return o;
    }

    // Runs the transform both ways and requires the same outcome; gives the fast one.
    Outcome expectSame(const std::vector<std::string> &lines) {
        const Outcome walked = runWith(false, lines);
        const Outcome fast = runWith(true, lines);
        std::string name = lines.empty() ? "" : lines[0] + " / " + lines.back();
        EXPECT_EQ(fast.status, walked.status) << name;
        EXPECT_EQ(fast.errorClass, walked.errorClass) << name;
        EXPECT_EQ(fast.code, walked.code) << name;
        EXPECT_EQ(fast.text, walked.text) << name;
        EXPECT_EQ(fast.place, walked.place) << name;
        EXPECT_EQ(fast.fpError, walked.fpError) << name;
        EXPECT_TRUE(fast.cells == walked.cells) << name << ": the worksheets differ";
        EXPECT_EQ(fast.symbols, walked.symbols) << name;
        return fast;
    }
};

TEST_F(StatementCaches, RowLoopIsTheSameAndTakesTheScalarPass) {
    const uint64_t before = ScalarPassCount();
    Outcome o = expectSame({"for i = 1 to 2000 do", "  cell(2, i) = cell(1, i) * 2", "end for"});
    EXPECT_EQ(o.status, 0);
    EXPECT_GE(ScalarPassCount() - before, 2000u);
    EXPECT_EQ(cellAt(2, 1), 2);
    EXPECT_EQ(cellAt(2, 2000), (1999 * 0.5L + 1) * 2);
    EXPECT_TRUE(std::isnan(cellAt(2, 7))); // the gap stays empty
}

// Errors of cell(c, r) on a late pass, with their places, and the cells written before.
TEST_F(StatementCaches, CellErrorsOnALatePassAreTheWalks) {
    struct Case {
        std::vector<std::string> lines;
        uint16_t code;
    };
    const Case cases[] = {
        // the row runs past the worksheet on the 1000th pass
        {{"x = 1", "for i = 1 to 2000 do", "  cell(2, i) = cell(1, i + 1501) * 2", "end for"},
         33805},
        // a fraction (10 / 3) on the third pass
        {{"for i = 1 to 10 do", "  cell(2, i) = cell(1, 10 / i)", "end for"}, 33805},
        // a row read from a cell: missing (a gap), a text, a fraction
        {{"for i = 1 to 9 do", "  cell(2, i) = cell(1, cell(3, i)) + i", "end for"}, 33805},
        // the column runs out on the ninth pass
        {{"for i = 1 to 12 do", "  cell(2, i) = cell(i, 1)", "end for"}, 33805},
        // a column written by its position past the last one
        {{"for i = 1 to 12 do", "  cell(i, 3) = i", "end for"}, 33805},
        // a list loop with a fraction as position
        {{"for v in 2, 1.5, 4 do", "  cell(2, v) = v", "end for"}, 33805},
    };
    for (const Case &c : cases) {
        Outcome o = expectSame(c.lines);
        EXPECT_EQ(o.status, 3) << c.lines[1];
        EXPECT_EQ(o.code, c.code) << c.lines[1];
    }
}

// Values that are no plain numbers, and the floating-point codes of each kind of trouble.
TEST_F(StatementCaches, MissingValuesTextsAndFloatingPointCodesAreTheWalks) {
    const std::vector<std::vector<std::string>> cases = {
        {"for i = 1 to 20 do", "  cell(2, i) = cell(1, i) * 2 + 1", "end for"},      // gap, text
        {"for i = 1 to 20 do", "  cell(2, i) = cell(1, i) * 1e4000", "end for"},     // overflow
        {"for i = 1 to 20 do", "  cell(2, i) = 1 / (i - 5)", "end for"},             // 1 / 0
        {"for i = 1 to 20 do", "  cell(2, i) = cell(1, i) * 1e4000 - 1e4000 * cell(1, i)",
         "end for"},                                                                  // invalid
        {"for i = 1 to 20 do", "  cell(2, i) = (0 - i) ^ 0.5", "end for"},           // domain
        {"for i = 1 to 20 do", "  cell(2, i) = cell(1, i) ^ 2 - i ^ 0.5", "end for"},
        {"for i = 1 to 20 do", "  cell(2, i) = -cell(1, i) / cell(1, 13)", "end for"},
        {"for i = 1 to 20 do", "  cell(2, i) = 1 / (i - 5)", "  cell(3, i) = i + 1", "end for"},
        {"for i = 1 to 20 do", "  cell(2, i) = \"t\" * i", "end for"},
        {"for i = 1 to 20 do", "  cell(2, i) = i / cell(3, 9)", "end for"},          // missing divisor
    };
    for (const auto &lines : cases) expectSame(lines);
}

// Comparisons and logical operators on numbers, gaps, texts and missing values.
TEST_F(StatementCaches, ComparisonsAreTheWalks) {
    const std::vector<std::vector<std::string>> cases = {
        // comparisons and logical operators on numbers, gaps, texts and missing values
        {"for i = 1 to 20 do",
         "  cell(2, i) = (cell(1, i) > 3) + 2 * (cell(1, i) = \"abc\") + 4 * ~(cell(1, i) <= 5)",
         "  cell(3, i) = (cell(1, i) # cell(1, i + 1)) & (i >= 4) | (cell(1, i) < cell(3, 9))",
         "  cell(4, i) = \"abc\" < cell(1, i)",
         "  cell(5, i) = cell(1, i) >= \"abc\"",
         "  cell(6, i) = cell(1, 7) = cell(1, i)",
         "  cell(7, i) = ~cell(1, i)",
         "end for"},
        {"for i = 1 to 20 do", "  if cell(1, i) = \"abc\" then", "    cell(2, i) = 1", "  else",
         "    cell(2, i) = (cell(1, i) >= 5) & (cell(1, i) <> 6)", "  end if", "end for"},
    };
    for (const auto &lines : cases) EXPECT_EQ(expectSame(lines).status, 0) << lines[1];
}

// Bodies whose meaning changes between passes: a variable that is a column and then a
// scalar, user functions, ifs, nested loops, variables made from the loop variable.
TEST_F(StatementCaches, BodiesThatChangeBetweenPassesAreTheWalks) {
    const std::vector<std::vector<std::string>> cases = {
        {"for i = 3 to 1 step -1 do", "  y = data(1, i)", "  cell(2, i) = y * 2", "end for"},
        {"for i = 1 to 3 do", "  y = data(1, i)", "  cell(2, i) = y * 2", "end for"},
        {"f(x) = x * cell(1, x)", "for i = 1 to 300 do", "  cell(2, i) = f(i) + 1", "end for"},
        {"f(x) = x + 1", "g(x) = f(x) * 2", "for i = 1 to 50 do", "  cell(2, i) = g(i) - f(i)",
         "end for"},
        {"for i = 1 to 200 do", "  if cell(1, i) > 50 then", "    cell(2, i) = 1", "  else",
         "    cell(2, i) = cell(1, i) - 1", "  end if", "end for"},
        {"for i = 1 to 30 do", "  for j = 1 to 5 do", "    cell(j + 1, i) = cell(1, i) * j",
         "  end for", "end for"},
        {"for i = 1 to 100 do", "  k = i * 2", "  cell(2, i) = k + cell(1, i)", "end for"},
        {"s = 0", "for i = 1 to 40 do", "  cell(2, i) = s + i", "end for"},
        {"for v in 1, \"a\", 3 do", "  cell(2, 1) = v * 2", "end for"},
        {"for i = 1 to 3 do", "  i = 5", "end for"},
        {"for i = 1 to 5 do", "  cell(2, i) = cell(1, i) * 2", "end for",
         "for j = 1 to 5 do", "  cell(3, j) = cell(2, j) + j", "end for"},
        {"for i = 1 to 1200 do", "  if i > 1100 then", "    cell(2, i) = q", "  end if",
         "end for"},
        {"for i = 1 to 5 do", "  cell(m, i) = i", "  m = i + 1", "end for"},
        // parameters: two of them, the same name in nested calls, a column, a text
        {"h(x, y) = x / y - (x > y)", "k(x) = h(x + 1, x) * x", "for i = 1 to 30 do",
         "  cell(2, i) = k(cell(1, i)) + h(i, 0)", "end for"},
        {"p(x) = x * 2", "for i = 1 to 4 do", "  cell(2, i) = p(data(1, i))", "  cell(3, i) = p(\"t\")",
         "end for"},
        {"m = 2", "for i = 1 to 5 do", "  cell(m + i, i) = data(1, i)", "end for"},
        {"for i = 1 to 8 do", "  cell(2, i) = cell(1, i)", "  cell(2, i + 1) = cell(2, i) * 2",
         "end for"},
    };
    for (const auto &lines : cases) expectSame(lines);
}

// A number cell made from the 80-bit real's significand and sign-and-exponent word.
DwCell realCell(uint64_t significand, uint16_t signAndExponent) {
    DwCell cell{};
    std::memcpy(cell.bytes, &significand, 8);
    std::memcpy(cell.bytes + 8, &signAndExponent, 2);
    cell.bytes[15] = 1;
    return cell;
}
DwCell numberCell(long double x) {
    DwCell cell;
    DwNumberToCell(x, &cell);
    return cell;
}

// Positions of cell(c, r) that the scalar pass reads from the cell's bits (whole numbers
// below 2^24) and every pattern around them: the same cells, errors and codes as the walk.
TEST_F(StatementCaches, CellPositionsFromEveryKindOfRealAreTheWalks) {
    constexpr uint64_t kTop = uint64_t{1} << 63;
    const DwCell positions[] = {
        numberCell(1), numberCell(2), numberCell(7), numberCell(8), numberCell(9),
        numberCell(2500), numberCell(2501), numberCell(0), numberCell(-0.0L), numberCell(-1),
        numberCell(0.5L), numberCell(1 + 0x1p-40L), numberCell(3 + 0x1p-62L), numberCell(10.5L),
        numberCell(2000 + 0x1p-50L),
        numberCell(16777215), numberCell(16777216), numberCell(16777217),
        numberCell(4294967296.0L), numberCell(1e-4940L), numberCell(HUGE_VALL),
        realCell(kTop >> 1, 16384),         // an unnormal (no integer bit)
        realCell(kTop >> 1, 0),             // a pseudo-denormal
        realCell(0, 0x7FFF),                // a pseudo-infinity
        realCell(kTop | 1, 0x7FFF),         // a signalling NaN
        realCell(~uint64_t{0}, 0xFFFF),     // the missing value
        realCell(kTop | (kTop >> 1), 0x7FFF), // a quiet NaN
    };
    for (const DwCell &position : positions) {
        column4 = {position};
        expectSame({"for i = 1 to 3 do", "  cell(2, i) = cell(1, cell(4, 1)) + i", "end for"});
        expectSame({"for i = 1 to 3 do", "  cell(cell(4, 1), i + 4) = i * 3", "end for"});
    }
    column4.clear();
}

// Left sides after a right side that left the flags clear, with operators of their own.
TEST_F(StatementCaches, LeftSidesWithOperatorsAreTheWalks) {
    const std::vector<std::vector<std::string>> cases = {
        {"for i = 1 to 20 do", "  cell(2, (i * 1e4000 * 1e4000 > 5) + i) = i", "end for"}, // overflow
        {"for i = 1 to 20 do", "  cell(2, (cell(1, i) <> 2) + i) = -i", "end for"}, // text, gap
        {"for i = 1 to 20 do", "  cell(2, i + 1) = cell(1, i) * 2", "end for"},
        {"for i = 1 to 20 do", "  cell(2, i) = sqrt(cell(1, i))", "  cell(3, i) = i", "end for"},
        {"for i = 1 to 20 do", "  cell(2, i) = i", "  cell(3, i / 0 + 1) = i", "end for"},
        {"for i = 1 to 20 do", "  cell(2, i) = cell(1, i) * 1e4000", "  cell(3, i) = 2",
         "end for"},
        {"for i = 1 to 20 do", "  cell(2, i) = 0 * 1e4000 * 1e4000", "  cell(3, i) = i",
         "end for"},
    };
    for (const auto &lines : cases) expectSame(lines);
}

// Constants evaluated after statements that recorded a code, wrote through the walk or
// tested a condition: the codes and cells stay the walk's.
TEST_F(StatementCaches, ConstantsAfterOtherStatementsAreTheWalks) {
    const std::vector<std::vector<std::string>> cases = {
        {"for i = 1 to 20 do", "  cell(2, i) = cell(1, i) * 1e4000 * 1e4000", "  k = 3",
         "  cell(3, i) = k + i", "end for"},
        {"for i = 1 to 20 do", "  cell(2, i) = 1 / (i - 5)", "  k = 3", "  cell(3, i) = k",
         "end for"},
        {"for i = 1 to 20 do", "  cell(2, i) = sqrt(i - 5)", "  k = 2", "end for",
         "cell(4, 1) = k"},
        {"for i = 1 to 20 do", "  if cell(1, i) * 1e4000 * 1e4000 > 5 then", "    k = 1",
         "    cell(2, i) = k", "  end if", "  cell(3, i) = i", "end for"},
        {"for v in 1, 0 / 0, 3 do", "  k = 4", "  cell(2, 1) = v * k", "end for"},
    };
    for (const auto &lines : cases) expectSame(lines);
}

// The values a pass clears, from kept lists of nodes and by walking trees too large for
// a list: columns in scratch freed in the same order, scalars emptied.
TEST_F(StatementCaches, ClearingsBetweenPassesAreTheWalks) {
    const std::vector<std::vector<std::string>> cases = {
        {"for i = 1 to 30 do", "  y = data(1, i) * 2 + data(1, i) - data(1, 3)",
         "  cell(2, i) = mean(y) + i", "end for"},
        {"for i = 1 to 30 do",
         "  cell(2, i) = cell(1, i) + 1 - 2 * 3 + i / 4 - (i > 3) + 5 * cell(1, i + 1) - 6 + 7 "
         "- 8 + 9 * i",
         "end for"},
        {"for i = 1 to 30 do", "  z = {i, i + 1, cell(1, i)}", "  cell(2, i) = z[2] * 2",
         "end for"},
    };
    for (const auto &lines : cases) expectSame(lines);
}

// With conversions of the host's in the import table the scalar pass calls them.
void countedNumberToCell(long double x, DwCell *out);
int numberToCellCalls = 0;
void countedNumberToCell(long double x, DwCell *out) {
    ++numberToCellCalls;
    DwNumberToCell(x, out);
}

TEST_F(StatementCaches, ConversionsOfTheImportTableAreUsedAsGiven) {
    const std::vector<std::string> lines = {"for i = 1 to 200 do",
                                            "  cell(2, i) = -cell(1, i) * 2 + (i > 7)", "end for"};
    const Outcome own = expectSame(lines);
    dw.numberToCell = countedNumberToCell;
    const Outcome replaced = expectSame(lines);
    numberToCellCalls = 0;
    const uint64_t before = ScalarPassCount();
    runWith(true, lines);
    const int calls = numberToCellCalls;
    BindDwImports();
    EXPECT_GE(ScalarPassCount() - before, 200u);
    // Four operators and the loop variable on each of 200 passes (the range: 200 more).
    EXPECT_GE(calls, 1000);
    EXPECT_TRUE(own.cells == replaced.cells);
    EXPECT_EQ(own.fpError, replaced.fpError);
}

// A writer of the host's sees every assignment as the worksheet writer would store it.
TEST_F(StatementCaches, HostWriterSeesTheSameValues) {
    const std::vector<std::string> lines = {"for i = 1 to 30 do", "  cell(2, i) = cell(1, i) / (i - 4)",
                                            "  cell(3, i) = cell(2, i) + 1", "end for"};
    std::vector<long double> seen[2];
    int16_t codes[2] = {0, 0};
    for (int fast = 0; fast < 2; ++fast) {
        freshWorksheet();
        recordWrites();
        writes().clear();
        SetFastPaths(fast != 0);
        EXPECT_EQ(run(lines), 0);
        SetFastPaths(true);
        seen[fast] = writes();
        codes[fast] = EVGETFPERROR();
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (std::size_t i = 0; i < seen[0].size(); ++i)
        EXPECT_TRUE(std::memcmp(&seen[0][i], &seen[1][i], 10) == 0) << i;
    EXPECT_EQ(codes[0], codes[1]);
}

// The trace callback's view: a callback that follows every node makes the library take
// no fast path, so it sees the same calls, and a stop answer ends the run at the same
// place. One that only paces progress is asked fewer times; the results are the same and
// a stop answer still stops the run.
struct TraceLog {
    std::vector<int16_t> codes;
    std::size_t stopAt = 0; // answer "stop" at this call (1-based); 0 = never
};
TraceLog traceLog;
int16_t recordTrace(void *, int16_t code) {
    traceLog.codes.push_back(code);
    return traceLog.stopAt != 0 && traceLog.codes.size() == traceLog.stopAt ? 1 : 0;
}

TEST_F(StatementCaches, TraceCallbackSeesTheSameWalk) {
    const std::vector<std::string> lines = {"f(x) = x * 2", "for i = 1 to 40 do",
                                            "  cell(2, i) = f(cell(1, i)) + cell(1, i)", "end for"};
    for (uint16_t detail : {uint16_t{TRACE_EVERY_NODE}, uint16_t{TRACE_PROGRESS}}) {
        for (std::size_t stopAt : {std::size_t{0}, std::size_t{5}, std::size_t{777}}) {
            std::vector<int16_t> seen[2];
            Outcome outcomes[2];
            for (int fast = 0; fast < 2; ++fast) {
                traceLog = {{}, stopAt};
                freshWorksheet();
                EVSETTRACEFUNC(&recordTrace);
                EVSETTRACEFREQ(3);
                ASSERT_EQ(EVSETTRACEDETAIL(detail), 0);
                SetFastPaths(fast != 0);
                outcomes[fast].status = run(lines);
                SetFastPaths(true);
                EVSETTRACEFUNC(nullptr);
                outcomes[fast].code = lastError().code;
                outcomes[fast].place = errorLocation();
                for (uint16_t row = 0; row < 50; ++row) {
                    DwCell cell;
                    DwGetCell(worksheet, 1, row, &cell);
                    CellBytes bytes;
                    std::memcpy(bytes.data(), &cell, sizeof cell);
                    outcomes[fast].cells.push_back(bytes);
                }
                seen[fast] = traceLog.codes;
            }
            EXPECT_FALSE(seen[0].empty());
            if (detail == TRACE_EVERY_NODE || stopAt == 0) {
                EXPECT_EQ(outcomes[0].status, outcomes[1].status) << detail << " " << stopAt;
                EXPECT_EQ(outcomes[0].code, outcomes[1].code) << detail << " " << stopAt;
                EXPECT_EQ(outcomes[0].place, outcomes[1].place) << detail << " " << stopAt;
                EXPECT_TRUE(outcomes[0].cells == outcomes[1].cells) << detail << " " << stopAt;
            }
            if (detail == TRACE_EVERY_NODE) {
                EXPECT_EQ(seen[0], seen[1]) << stopAt;
            } else {
                EXPECT_LE(seen[1].size(), seen[0].size()) << stopAt;
            }
            if (stopAt == 5) {
                EXPECT_EQ(outcomes[0].code, 33810);
                EXPECT_EQ(outcomes[1].code, 33810);
            }
        }
    }
    EVSETTRACEDETAIL(TRACE_EVERY_NODE);
}

} // namespace
