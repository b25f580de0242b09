// The compiled evaluation against the element-by-element walk: thousands of generated
// formulas over columns of uneven length holding texts, empty cells, missing values,
// zeros, infinities and extremes, each evaluated both ways (a trace callback keeps the
// walk element by element), with every node's value bit for bit, fpError, the error
// record and the status required to agree.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>

#include "eval/compiled.h"
#include "imports/dwimports.h"
#include "eval/eval_fixture.h"

namespace {

using evaltest::WorksheetEvalTest;

int16_t tracedNothing(void *, int16_t) { return 0; }

// The exact form of a cell: a text by its content, anything else by its 16 bytes.
std::string exactCell(const DwCell &cell) {
    if (DwCellKindOf(&cell) == DW_CELL_TEXT) {
        size_t length = 0;
        const char *text = DwCellTextPointer(&cell, &length);
        return "'" + std::string(text ? text : "", length) + "'";
    }
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : cell.bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

class CompiledEvaluation : public WorksheetEvalTest {
protected:
    static constexpr uint16_t kRows = 2000;

    void SetUp() override {
        WorksheetEvalTest::SetUp();
        std::mt19937 random(7);
        // Column lengths: longer than a block, shorter, one row, none; specials rare in
        // column 1 (mostly straight blocks), common in column 3.
        const uint16_t lengths[] = {700, 300, 513, 1, 0};
        const int specialEvery[] = {97, 0, 3, 0, 1};
        for (uint16_t c = 0; c < 5; ++c)
            for (uint16_t row = 0; row < lengths[c]; ++row) {
                const bool special = specialEvery[c] && random() % specialEvery[c] == 0;
                if (special)
                    putSpecial(c, row, random() % 12);
                else
                    DwPutNumber(worksheet, c, row,
                                (static_cast<long double>(random() % 20001) - 10000) / 1000);
            }
        DwSetTitle(worksheet, 1, "second");
        for (uint16_t row = 0; row < 300; ++row) DwPutNumber(worksheet, 5, row, HUGE_VALL);
    }

    void putSpecial(uint16_t column, uint16_t row, unsigned which) {
        const long double values[] = {0.0L, -0.0L, HUGE_VALL, -HUGE_VALL, 1e4000L, 1e-4000L,
                                      -1e2000L, MissingValue()};
        if (which < 8) {
            DwPutNumber(worksheet, column, row, values[which]);
        } else if (which == 8) {
            DwPutText(worksheet, column, row, "t", 1);
        } else if (which == 9) {
            const char *text = "a text longer than fourteen bytes";
            DwPutText(worksheet, column, row, text, std::strlen(text));
        } else if (which == 10) {
            DwPutNumber(worksheet, column, row, std::nanl("7")); // a NaN that is not missing
        } // 11: left empty
    }

    std::string leaf(std::mt19937 &random) {
        static const char *const constants[] = {"0", "1", "2", "-1.5", "3", "0.5", "1e4000",
                                                "1e-4000", "1000", "-2"};
        if (random() % 100 < 55) {
            const unsigned c = random() % 6;
            if (c == 5) return "col(\"second\")";
            return "col(" + std::to_string(c + 1) + ")";
        }
        return constants[random() % 10];
    }

    std::string formula(std::mt19937 &random, int depth) {
        if (depth == 0 || random() % 100 < 20) return leaf(random);
        switch (random() % 11) {
        case 0: return "-(" + formula(random, depth - 1) + ")";
        case 1: return "sqrt(" + formula(random, depth - 1) + ")";
        case 2: return "sin(" + formula(random, depth - 1) + ")";
        case 3: return "cos(" + formula(random, depth - 1) + ")";
        case 4: {
            static const char *const functions[] = {"abs", "exp", "ln", "log"};
            return std::string(functions[random() % 4]) + "(" + formula(random, depth - 1) + ")";
        }
        default: {
            static const char ops[] = "+-*/^";
            const char op = ops[random() % 5];
            const std::string right = op == '^' && random() % 2 ? std::string("2")
                                                                : formula(random, depth - 1);
            return "(" + formula(random, depth - 1) + " " + op + " " + right + ")";
        }
        }
    }

    // Operators over worksheet blocks (mostly of one size, at times of two) and numbers.
    std::string blockFormula(std::mt19937 &random, int depth) {
        static const char *const blocks[] = {"block(1, 1, 2, 700)", "block(2, 1, 3, 700)",
                                             "block(1, 600, 3, 900)", "block(3, 2, 5, 701)"};
        static const char *const rare[] = {"block(1, 1, 2, 300)", "block(1, 1, 1, 700)"};
        static const char *const constants[] = {"0", "2", "-1.5", "1e4000", "0.5"};
        if (depth == 0 || random() % 100 < 20) {
            if (random() % 100 < 40) return constants[random() % 5];
            return random() % 20 == 0 ? rare[random() % 2] : blocks[random() % 4];
        }
        if (random() % 8 == 0) return "-(" + blockFormula(random, depth - 1) + ")";
        static const char ops[] = "+-*/^";
        const char op = ops[random() % 5];
        const std::string right =
            op == '^' && random() % 2 ? std::string("2") : blockFormula(random, depth - 1);
        return "(" + blockFormula(random, depth - 1) + " " + op + " " + right + ")";
    }

    // The root wrapped, at times, in parts that are walked: the compiled part is then a
    // subtree whose flags and codes its parent sees.
    std::string transform(std::mt19937 &random) {
        const std::string body = random() % 6 == 0 ? blockFormula(random, 1 + random() % 3)
                                                   : formula(random, 1 + random() % 4);
        switch (random() % 8) {
        case 0: return "y = abs(" + body + ")";
        case 1: return "y = " + body + " + cell(1, 1)";
        case 2: return "y = mean(" + body + ")";
        default: return "y = " + body;
        }
    }

    // Every node's value in the tree below `node`, with its descriptor.
    void snapshotTree(ExprNode *node, std::string *out) {
        for (; node; node = nullptr) {
            const uint16_t kind = node->kind & NODE_KIND_MASK;
            *out += std::to_string(kind) + ":" + snapshotValue(node->range) + "\n";
            switch (kind) {
            case NODE_CONSTANT:
            case NODE_VARIABLE:
            case NODE_PARAMETER:
                return;
            case NODE_CALL:
                for (ExprNode *arg = node->right; arg; arg = arg->right) {
                    *out += "arg:" + snapshotValue(arg->range) + "\n";
                    snapshotTree(arg->left, out);
                }
                return;
            case NODE_NEGATE:
                snapshotTree(node->right, out);
                return;
            default:
                snapshotTree(node->left, out);
                snapshotTree(node->right, out);
                return;
            }
        }
    }

    std::string snapshotValue(const RangeRef &r) {
        std::string s = std::to_string(r.valueKind);
        if (r.valueKind == VALUE_SCALAR) return s + " " + exactCell(r.payload.cell);
        if (IsBlockKind(r.valueKind)) {
            const BlockRange &b = r.payload.block;
            for (uint32_t field : {uint32_t{b.firstColumn}, b.firstRow, uint32_t{b.endColumn}, b.endRow,
                                   uint32_t{b.writeColumn}, b.writeRow, uint32_t{b.readColumn}, b.readRow})
                s += " " + std::to_string(field);
            if (r.valueKind == VALUE_SCRATCH_BLOCK)
                for (uint16_t column = 0; column < b.endColumn - b.firstColumn; ++column)
                    for (uint32_t row = 0; row < b.endRow - b.firstRow; ++row) {
                        RangeRef copy = r;
                        DwCell cell;
                        EVINDEXEDGETNUM32(&copy, column, row, &cell);
                        s += " " + exactCell(cell);
                    }
            return s;
        }
        if (!IsColumnKind(r.valueKind)) return s;
        const ColumnRange &c = r.payload.column;
        s += " c" + std::to_string(c.column) + " " + std::to_string(c.firstRow) + ".." +
             std::to_string(c.endRow) + " @" + std::to_string(c.readRow);
        // Read through the value export, as a host looks at a node's value.
        if (r.valueKind == VALUE_SCRATCH_COLUMN)
            for (uint32_t row = 0; row < c.endRow - c.firstRow; ++row) {
                RangeRef copy = r;
                DwCell cell;
                EVINDEXEDGETNUM32(&copy, 0, row, &cell);
                s += " " + exactCell(cell);
            }
        return s;
    }

    // The first line of a snapshot and its root's cells (a scalar whole; a column from
    // its rows on, as columns in scratch and in the worksheet differ in their place).
    static std::string rootAnswers(const std::string &snapshot) {
        const size_t first = snapshot.find('\n') + 1;
        const size_t end = snapshot.find('\n', first);
        const std::string root = snapshot.substr(first, end - first);
        const size_t range = root.find("..");
        return snapshot.substr(0, first) + (range == std::string::npos ? root : root.substr(range));
    }

    // Everything one evaluation leaves that the two ways must agree on.
    std::string evaluate(const std::string &text, bool traced) {
        EXPECT_EQ(EVSETUPFORDW(10, kRows, worksheet), 0);
        EVSETTRIGUNITS(TRIG_RADIANS);
        EVSETTRACEFUNC(traced ? tracedNothing : nullptr);
        EVSETTRACEFREQ(0);
        if (!parse(text)) return "parse " + errorText();
        const uint16_t status = EVEVALSYMBOL("y");
        EVSETTRACEFUNC(nullptr);
        std::string result = "status " + std::to_string(status) + " fpError " +
                             std::to_string(EVGETFPERROR()) + " " + errorText() + "\n";
        if (SymbolEntry *y = variable("y")) snapshotTree(y->expr, &result);
        return result;
    }
};

TEST_F(CompiledEvaluation, GivesWhatTheElementWalkGivesForGeneratedFormulas) {
    const CompiledCounts before = GetCompiledCounts();
    std::mt19937 random(2024);
    int differing = 0;
    for (int i = 0; i < 3000 && differing < 5; ++i) {
        const std::string text = transform(random);
        const std::string walked = evaluate(text, true);
        const std::string compiled = evaluate(text, false);
        if (walked != compiled) {
            ++differing;
            ADD_FAILURE() << text << "\n--- walked:\n" << walked.substr(0, 3000)
                          << "\n--- compiled:\n" << compiled.substr(0, 3000);
        }
    }
    const CompiledCounts after = GetCompiledCounts();
    // Both kinds of block ran: the comparison covered the straight path and the fallback.
    EXPECT_GT(after.programs - before.programs, 1000u);
    EXPECT_GT(after.fastBlocks - before.fastBlocks, 500u);
    EXPECT_GT(after.elementBlocks - before.elementBlocks, 500u);
    EXPECT_GT(after.registerBlocks - before.registerBlocks, 200u);
}

// Without the scratch store's column memory the writer reads its source cell by cell,
// as it did before it took a scratch column's cells as they lie.
DwHandle hiddenStore = 0;
const DwCell *scratchHidden(DwHandle store, uint16_t column, uint32_t *length) {
    if (store != hiddenStore) return DwColumnCells(store, column, length);
    if (length) *length = 0;
    return nullptr;
}

class WrittenEvaluation : public CompiledEvaluation {
protected:
    static constexpr uint16_t kColumns = 10;
    static constexpr uint32_t kSavedRows = 1000;
    std::vector<DwCell> saved[kColumns];

    void SetUp() override {
        CompiledEvaluation::SetUp();
        for (uint16_t c = 0; c < kColumns; ++c)
            for (uint32_t row = 0; row < kSavedRows; ++row) {
                DwCell cell;
                DwGetCellWide(worksheet, c, row, &cell);
                saved[c].push_back(cell);
            }
    }

    void restore() {
        for (uint16_t c = 0; c < kColumns; ++c) {
            for (uint32_t row = DwColumnLengthWide(worksheet, c); row-- > kSavedRows;)
                DwClearCellWide(worksheet, c, row);
            for (uint32_t row = 0; row < kSavedRows; ++row)
                DwPutWorksheetCellWide(worksheet, &saved[c][row], c, row);
        }
    }

    // The worksheet's every cell, the status, fpError, the error record and the values
    // of the written symbol's tree, after the assignment ran through the writer.
    enum class Way { walked, compiled, cellByCell };
    std::string evaluateWritten(const std::string &text, Way way) {
        EXPECT_EQ(EVSETUPFORDW(kColumns, kRows, worksheet), 0);
        EVSETLVALFUNC(EVPUTLVALINDW);
        EVSETTRIGUNITS(TRIG_RADIANS);
        EVSETTRACEFUNC(way == Way::walked ? tracedNothing : nullptr);
        EVSETTRACEFREQ(0);
        hiddenStore = g()->scratchStore;
        if (way == Way::cellByCell) dw.columnCells = scratchHidden;
        std::string result;
        if (!parse(text)) {
            result = "parse " + errorText();
        } else {
            const uint16_t status = EVEVALSYMBOL(nullptr);
            EVSETTRACEFUNC(nullptr);
            BindDwImports();
            result = "status " + std::to_string(status) + " fpError " +
                     std::to_string(EVGETFPERROR()) + " " + errorText() + "\n";
            for (SymbolEntry *s = g()->symbolHead; s; s = s->next)
                if (s->lval && s->expr) snapshotTree(s->expr, &result);
        }
        BindDwImports();
        EVSETTRACEFUNC(nullptr);
        for (uint16_t c = 0; c < kColumns; ++c) {
            const uint32_t length = DwColumnLengthWide(worksheet, c);
            result += "column " + std::to_string(c) + " " + std::to_string(length) + ":";
            for (uint32_t row = 0; row < length; ++row) {
                DwCell cell;
                DwGetCellWide(worksheet, c, row, &cell);
                result += " " + exactCell(cell);
            }
            result += "\n";
        }
        restore();
        return result;
    }
};

// Generated formulas written through the assignment writer into targets of several kinds
// and lengths, some over a column that the formula reads: the three ways write the same.
TEST_F(WrittenEvaluation, WritesWhatTheElementWalkWritesForGeneratedTargets) {
    static const char *const targets[] = {
        "col(8)",       "col(8, 5)",          "col(8, 3, 40)", "col(8, 600, 900)",
        "col(1)",       "col(3, 2)",          "col(2, 1, 1)",  "col(\"second\")",
        "block(8, 1)",  "block(8, 2, 9, 20)", "cell(8, 3)",    "col(9, 1, 1500)",
        "block(2, 3)",  "block(7, 1, 10, 900)"};
    const CompiledCounts before = GetCompiledCounts();
    std::mt19937 random(31);
    int differing = 0;
    for (int i = 0; i < 300 && differing < 3; ++i) {
        const std::string body = random() % 3 == 0 ? blockFormula(random, 1 + random() % 3)
                                                   : formula(random, 1 + random() % 4);
        const std::string text = std::string(targets[random() % std::size(targets)]) + " = " + body;
        const std::string walked = evaluateWritten(text, Way::walked);
        const std::string compiled = evaluateWritten(text, Way::compiled);
        const std::string cellByCell = evaluateWritten(text, Way::cellByCell);
        if (walked != compiled || walked != cellByCell) {
            ++differing;
            ADD_FAILURE() << text << "\n--- walked:\n" << walked.substr(0, 3000)
                          << "\n--- compiled:\n" << compiled.substr(0, 3000)
                          << "\n--- cell by cell:\n" << cellByCell.substr(0, 3000);
        }
    }
    EXPECT_GT(GetCompiledCounts().fastBlocks - before.fastBlocks, 100u);
    EXPECT_GT(GetCompiledCounts().registerBlocks - before.registerBlocks, 30u);
}

// A worksheet that runs out of memory at row 500: puts of runs that reach it and of cells
// on it are refused.
int16_t putWorksheetRunBelow500(DwHandle store, uint16_t column, uint32_t first, uint32_t n,
                                const DwCell *cells) {
    return first + n > 500 ? DW_NO_MEMORY : DwPutWorksheetRunWide(store, column, first, n, cells);
}
int16_t putWorksheetCellBelow500(DwHandle store, const DwCell *cell, uint16_t column,
                                 uint32_t row) {
    return row >= 500 ? DW_NO_MEMORY : DwPutWorksheetCellWide(store, cell, column, row);
}

// The writer's refusals: columns and blocks written from computed values stop at the
// refused cell with the same error, whichever way the value was computed and read.
TEST_F(WrittenEvaluation, ARefusedPutStopsTheWritingAtTheSameCell) {
    for (const char *text : {"col(8) = sqrt(col(1)) * 2", "col(8, 3) = col(1) + 1",
                             "block(8, 1, 9, 700) = block(1, 1, 2, 700) * 2",
                             "block(8, 2) = block(1, 1, 2, 700) - 1"}) {
        SCOPED_TRACE(text);
        std::string results[3];
        for (Way way : {Way::walked, Way::compiled, Way::cellByCell}) {
            dw.putWorksheetRun = putWorksheetRunBelow500;
            dw.putWorksheetCell = putWorksheetCellBelow500;
            results[int(way)] = evaluateWritten(text, way); // binds the imports again
        }
        EXPECT_NE(results[0].find("error 3 33794"), std::string::npos) << results[0].substr(0, 200);
        EXPECT_NE(results[0].find("column 7 500:"), std::string::npos);
        EXPECT_NE(results[0].find("column 8 0:"), std::string::npos);
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(results[0], results[2]);
    }
}

// Hand-picked cases where the codes depend on the order of the walk: a division by zero
// early in one operand and an overflow late in the other, a missing value reaching sqrt
// (its code is cleared again), flags that the parent's check sees again.
TEST_F(CompiledEvaluation, ReplaysTheCodesInTheWalksOrder) {
    const char *const cases[] = {
        "y = (1 / col(3)) + (col(1) * 1e4000)",
        "y = (col(1) * 1e4000) + (1 / col(3))",
        "y = sqrt(col(3)) * 2",
        "y = sqrt(-(col(2))) + (col(2) / 0)",
        "y = abs(col(1) * 1e4000)",
        "y = mean((col(1) * 1e4000) - (col(1) * 1e4000))",
        "y = (col(2) ^ 2) + col(4)",
        "y = cos(col(1) * 1e30) + sin(col(5))",
        "y = col(6) / 0", // inf / 0: no flag, yet the walk records a code
        "y = exp(col(1) - 20000) + 1", // underflows to 0: the library's range report
        "y = exp(col(1) + 11350)", // overflows
        "y = ln(col(1) - col(1)) * 2", // ln(0) is answered apart
        "y = log(col(1)) + ln(abs(col(2)))", // negative numbers: the domain error
    };
    for (const char *text : cases) EXPECT_EQ(evaluate(text, true), evaluate(text, false)) << text;
}

// The register machine's every step over clean blocks (a column read several times kept
// in a register and copied at several depths, operators with double constants and with
// constants a double does not hold, on either side, abs, sqrt, negation and squares),
// and columns that read past the end of a shorter one.
TEST_F(CompiledEvaluation, TheRegisterMachineGivesTheWalksBits) {
    for (uint32_t row = 0; row < 1000; ++row)
        DwPutNumber(worksheet, 6, static_cast<uint16_t>(row), 0.75L + row / 7.0L);
    const CompiledCounts before = GetCompiledCounts();
    for (const char *text : {
             "y = ((col(7) - 2) * (col(7) + 3)) / (col(7) * 4 - col(7) / 5)",
             "y = -(col(7) - 0.1) + abs(col(7) * 0.3) - (0.7 - col(7))",
             "y = sqrt(abs(col(7))) * 2 - col(7) ^ 2 + col(2) ^ 2",
             "y = (((col(7) + 1) * (col(7) + 2)) * ((col(7) + 3) * (col(7) + 4))) - col(7) / 7",
             "y = 2 - col(7) + 3 / col(2) - col(2) * col(7)",
             "y = (col(7) - col(7)) / (col(7) - 1)", // 0 / x, and x / 0 at a row
             "y = sqrt(col(7) - 3)", // negative below row 16
             "y = col(7) + col(2)", // col(2) ends at row 300
             "y = ((col(7) + 1) * 2 - 3) / 4 + (col(2) - 5) * 0.5 / 8", // constants in a row
             "y = col(2) * 0.1 * 3 - (col(7) / 0 + 1)", // a pair after a far constant; a zero
             "y = (col(7) * 2 - 3) * (col(2) + 4 - 0.5) / (col(7) / 8 + 2)",
         })
        EXPECT_EQ(evaluate(text, true), evaluate(text, false)) << text;
    // Right-leaning nests 6 to 9 levels deep: the x87 stack's 8 registers, with and without
    // a column kept at its bottom.
    for (int levels = 6; levels <= 9; ++levels)
        for (const char *other : {"col(2)", "col(7)"}) {
            std::string text = "col(7)";
            for (int k = 1; k < levels; ++k)
                text = std::string(k % 2 ? other : "col(7)") + " - (" + text + ") / 3";
            text = "y = " + text;
            EXPECT_EQ(evaluate(text, true), evaluate(text, false)) << text;
        }
    EXPECT_GT(GetCompiledCounts().registerBlocks - before.registerBlocks, 10u);
}

// x^2 over blocks at the edges of the range: squares that come out subnormal, round to
// zero, land next to the largest number or overflow, each filling a whole block so that
// the straight blocks meet them as well as the element-by-element ones.
TEST_F(CompiledEvaluation, SquaresAtTheEdgesOfTheRangeAreTheWalks) {
    const long double edges[] = {1e-2470L, 1e-2500L, 1.09e2466L, 1.1e2466L,
                                 -std::sqrt(LDBL_MAX), 3.5L};
    uint32_t row = 0;
    for (long double x : edges)
        for (uint32_t i = 0; i < 256; ++i, ++row)
            DwPutNumber(worksheet, 6, static_cast<uint16_t>(row),
                        i == 200 && x == 3.5L ? 1e-2500L : x);
    for (uint32_t i = 0; i < 256; ++i, ++row) // ordinary numbers only: a straight block
        DwPutNumber(worksheet, 6, static_cast<uint16_t>(row), 1.5L + i);
    const CompiledCounts before = GetCompiledCounts();
    for (const char *text : {"y = col(7) ^ 2", "y = (col(7) ^ 2) * 2", "y = -(col(7)) ^ 2",
                             "y = (col(7) * 1e-10) ^ 2 + (1 / col(7))"})
        EXPECT_EQ(evaluate(text, true), evaluate(text, false)) << text;
    EXPECT_GT(GetCompiledCounts().fastBlocks - before.fastBlocks, 4u);
}

// runavg over a column reads the column once; over a one-column block it still goes
// element by element: the two give the same cells bit for bit, gaps and ends included.
TEST_F(CompiledEvaluation, RunningAverageOfAColumnIsTheElementLoops) {
    for (const char *window : {"1", "2", "5", "8", "31", "1000"})
        for (uint16_t column : {1, 2, 3, 4}) {
            const std::string c = std::to_string(column);
            const std::string rows = std::to_string(std::max<uint32_t>(1, DwColumnLengthWide(worksheet, column - 1)));
            const std::string text = std::string("y = runavg(col(") + c + "), " + window +
                                     ")  z = runavg(block(" + c + ", 1, " + c + ", " + rows +
                                     "), " + window + ")";
            EXPECT_EQ(EVSETUPFORDW(10, kRows, worksheet), 0);
            ASSERT_TRUE(parse(text)) << text;
            auto cellsOf = [&](const char *name) {
                EXPECT_EQ(EVEVALSYMBOL(name), 0) << text;
                RangeRef value = variable(name)->expr->range;
                std::string cells;
                for (uint32_t row = 0; row < EVRANGESIZE32(&value); ++row) {
                    DwCell cell;
                    EVINDEXEDGETNUM32(&value, 0, row, &cell);
                    cells += exactCell(cell) + " ";
                }
                return cells;
            };
            const std::string ofColumn = cellsOf("y");
            const int16_t columnCode = EVGETFPERROR();
            EXPECT_FALSE(ofColumn.empty()) << text;
            EXPECT_EQ(ofColumn, cellsOf("z")) << text;
            EXPECT_EQ(columnCode, EVGETFPERROR()) << text;
        }
}

// lookup in a column table searches its running maximum; in a one-column block table it
// still scans entry by entry: the two answer alike for unsorted tables with gaps, texts
// and infinities, with and without a values column.
TEST_F(CompiledEvaluation, LookupInAColumnIsTheEntryScan) {
    auto rowsOf = [&](int column) {
        return std::to_string(std::max<uint32_t>(1, DwColumnLengthWide(worksheet, column - 1)));
    };
    auto blockOf = [&](int column) {
        const std::string c = std::to_string(column);
        return "block(" + c + ", 1, " + c + ", " + rowsOf(column) + ")";
    };
    for (int keys : {1, 2, 3})
        for (int table : {1, 2, 3, 6})
            for (bool withValues : {false, true}) {
                const std::string k = "col(" + std::to_string(keys) + ")";
                const std::string t = std::to_string(table);
                // The values column as long as the table.
                const std::string values =
                    withValues ? ", col(2, 1, " + rowsOf(table) + ")" : std::string();
                const std::string byColumn = "y = lookup(" + k + ", col(" + t + ")" + values + ")";
                const std::string byBlock = "y = lookup(" + k + ", " + blockOf(table) + values + ")";
                const std::string scanned = evaluate(byBlock, true);
                const std::string searched = evaluate(byColumn, true);
                EXPECT_EQ(rootAnswers(scanned), rootAnswers(searched)) << byColumn;
            }
}

// The statistics read a column in runs and a one-column block element by element: over
// columns with gaps, texts, other NaNs and infinities the two give the same cells bit for
// bit, fpError and error record included.
TEST_F(CompiledEvaluation, StatisticsOfAColumnWithGapsAreTheElementLoops) {
    for (const char *statistic : {"count", "missing", "size", "total", "mean", "max", "min",
                                  "stddev", "stderr", "sum", "diff"})
        for (int column : {1, 2, 3, 4}) {
            const std::string c = std::to_string(column);
            const std::string rows =
                std::to_string(std::max<uint32_t>(1, DwColumnLengthWide(worksheet, column - 1)));
            const std::string byColumn = std::string("y = ") + statistic + "(col(" + c + "))";
            const std::string byBlock = std::string("y = ") + statistic + "(block(" + c +
                                        ", 1, " + c + ", " + rows + "))";
            const std::string walked = evaluate(byBlock, true);
            EXPECT_EQ(rootAnswers(walked), rootAnswers(evaluate(byColumn, true))) << byColumn;
        }
}

// interpolate over column data searches; over one-column blocks it still walks from the
// first entry: the two answer alike (cells, fpError, error record) for ascending and
// descending tables, equal neighbours, gaps and texts, infinities, refused tables and
// points in and out of order, on and between the entries and outside the bounds.
TEST_F(CompiledEvaluation, InterpolateOverColumnsIsTheWalk) {
    constexpr long double kGap = -1e300L; // stands for an empty cell below
    constexpr long double kText = -2e300L;
    std::mt19937 random(15);
    auto uniform = [&](long double low, long double high) {
        return low + (high - low) * static_cast<long double>(random() % 1000001) / 1000000;
    };
    auto rising = [&](uint32_t n, long double step) {
        std::vector<long double> v{uniform(-50, 50)};
        while (v.size() < n) v.push_back(v.back() + uniform(step / 100, step));
        return v;
    };
    auto falling = [&](uint32_t n, long double step) { // runs of equal neighbours
        std::vector<long double> v = rising(n, step);
        std::reverse(v.begin(), v.end());
        for (uint32_t i = 2; i < n; ++i)
            if (random() % 5 == 0) v[i] = v[i - 1];
        return v;
    };
    std::vector<std::vector<long double>> tables;
    tables.push_back(rising(600, 1));
    tables.push_back(falling(600, 1));
    tables.push_back(rising(2, 3));
    tables.push_back(falling(2, 3));
    {
        // Gaps past the first pair; the entry after a gap may rise above all others.
        std::vector<long double> v = falling(500, 1);
        v[200] = MissingValue();
        v[300] = kText;
        v[350] = kGap;
        v[351] = v[0] + 10;
        tables.push_back(v);
        v.back() = MissingValue(); // a missing lower bound
        tables.push_back(v);
        v = falling(100, 1);
        v[1] = MissingValue(); // refused
        tables.push_back(v);
    }
    {
        std::vector<long double> v = rising(300, 2);
        v.front() = -HUGE_VALL;
        v.back() = HUGE_VALL;
        tables.push_back(v);
        v = rising(300, 2);
        v[150] = v[149]; // equal neighbours rising: refused
        tables.push_back(v);
        v = rising(300, 2);
        std::swap(v[10], v[20]); // unsorted: refused
        tables.push_back(v);
        v = rising(300, 2);
        v[40] = MissingValue(); // refused
        tables.push_back(v);
    }
    auto put = [&](uint16_t column, uint32_t row, long double v) {
        DwClearCellWide(worksheet, column, row);
        if (v == kText) DwPutTextWide(worksheet, column, row, "t", 1);
        else if (v != kGap) DwPutNumberWide(worksheet, column, row, v);
    };
    const uint16_t xColumn = 7, yColumn = 8, pointColumn = 9;
    for (const std::vector<long double> &table : tables) {
        const auto n = static_cast<uint32_t>(table.size());
        long double low = HUGE_VALL, high = -HUGE_VALL;
        for (uint32_t i = 0; i < n; ++i) {
            put(xColumn, i, table[i]);
            const unsigned kind = random() % 20;
            put(yColumn, i, kind == 0 ? MissingValue() : kind == 1 ? kText : uniform(-9, 9));
            if (table[i] > -1e299L && std::isfinite(table[i])) {
                low = std::min(low, table[i]);
                high = std::max(high, table[i]);
            }
        }
        // Points: entries, points between and beyond them, in runs up and down, gaps.
        const uint32_t m = 700;
        for (uint32_t j = 0; j < m; ++j) {
            const unsigned kind = random() % 40;
            long double v = uniform(low - 2, high + 2);
            if (kind < 12) v = table[random() % n];
            else if (kind == 12) v = MissingValue();
            else if (kind == 13) v = kText;
            else if (kind == 14) v = kGap;
            else if (kind == 15) v = random() % 2 ? HUGE_VALL : -HUGE_VALL;
            else if (kind < 28 && j > 0) v = uniform(low, high) / 1000 + (j % 2 ? low : high);
            put(pointColumn, j, v);
        }
        const std::string rows = std::to_string(n);
        // The last entry, and points inside the bounds without a gap among them.
        const std::string last = "col(8, " + rows + ", " + rows + ")";
        for (const std::string &points :
             {std::string("col(10, 1, 700)"), std::string("sort(col(10, 1, 700))"),
              std::string("-(sort(col(10, 1, 700)))"), std::string("2.5"),
              std::string("col(10, 5, 5)"), last, "(col(8, 1, 1) + " + last + ") / 2",
              "{0.999, 0.5, 0.25, 0.75, 0.001} * col(8, 1, 1) + {0.001, 0.5, 0.75, 0.25, 0.999} * " +
                  last}) {
            const std::string byColumn =
                std::string("y = interpolate(col(8, 1, ") + rows + "), col(9, 1, " + rows + "), " +
                points + ")";
            const std::string byBlock = std::string("y = interpolate(block(8, 1, 8, ") + rows +
                                        "), block(9, 1, 9, " + rows + "), " + points + ")";
            const std::string walked = evaluate(byBlock, true);
            const std::string searched = evaluate(byColumn, true);
            EXPECT_EQ(rootAnswers(walked), rootAnswers(searched)) << byColumn;
        }
    }
}

// A trace callback that wants only the stop question keeps the compiled blocks: it is
// asked after each of them, and a stop ends the evaluation with the walk's error.
int progressCalls = 0;
int16_t stopAtThird(void *, int16_t code) {
    if (code == 0 && ++progressCalls == 3) return 1;
    return 0;
}

TEST_F(CompiledEvaluation, AProgressCallbackIsAskedAfterEveryBlock) {
    EXPECT_EQ(EVSETUPFORDW(10, kRows, worksheet), 0);
    EXPECT_EQ(EVSETTRACEDETAIL(7), 3);
    EXPECT_EQ(EVSETTRACEDETAIL(TRACE_PROGRESS), 0);
    EVSETTRACEFUNC(stopAtThird);
    EVSETTRACEFREQ(30);
    const CompiledCounts before = GetCompiledCounts();
    progressCalls = 0;
    ASSERT_TRUE(parse("y = sqrt(col(1)) * 2"));
    EXPECT_EQ(EVEVALSYMBOL("y"), 3);
    EXPECT_EQ(lastError().code, kErrUserStop);
    EXPECT_EQ(progressCalls, 3); // 700 rows: stopped after the third of three blocks
    EXPECT_EQ(GetCompiledCounts().programs, before.programs + 1);
    EVSETTRACEFUNC(nullptr);
    EXPECT_EQ(EVSETTRACEDETAIL(TRACE_EVERY_NODE), 0);
}

// A transform that overwrites the column it reads: the values of the inner nodes, looked
// at afterwards, are those computed from the column as it was.
TEST_F(CompiledEvaluation, InnerValuesComeFromTheColumnsAsTheyWereRead) {
    for (const char *text : {"col(1) = sqrt(col(1)) * 2", "col(2) = -(col(2)) + (col(2) / 3)",
                             "col(3) = (col(3) - 1) * (col(1) + 1)"}) {
        std::vector<DwCell> saved[3];
        for (uint16_t c = 0; c < 3; ++c)
            for (uint32_t row = 0; row < 800; ++row) {
                DwCell cell;
                DwGetCellWide(worksheet, c, row, &cell);
                saved[c].push_back(cell);
            }
        auto restore = [&] {
            for (uint16_t c = 0; c < 3; ++c)
                for (uint32_t row = 0; row < 800; ++row)
                    DwPutWorksheetCellWide(worksheet, &saved[c][row], c, row);
        };
        auto evaluateWritten = [&](bool traced) {
            EXPECT_EQ(EVSETUPFORDW(10, kRows, worksheet), 0);
            EVSETLVALFUNC(EVPUTLVALINDW); // the assignment writes the worksheet
            EVSETTRACEFUNC(traced ? tracedNothing : nullptr);
            EVSETTRACEFREQ(0);
            EXPECT_TRUE(parse(text));
            const uint16_t status = EVEVALSYMBOL(nullptr);
            EVSETTRACEFUNC(nullptr);
            std::string result = "status " + std::to_string(status) + "\n";
            SymbolEntry *written = nullptr;
            for (SymbolEntry *s = g()->symbolHead; s; s = s->next)
                if (s->lval && s->expr) written = s;
            if (written) snapshotTree(written->expr, &result);
            return result;
        };
        const std::string walked = evaluateWritten(true);
        restore();
        const std::string compiled = evaluateWritten(false);
        restore();
        EXPECT_EQ(walked, compiled) << text;
    }
}

} // namespace
