// A worksheet-bound fixture for the built-in families and the worksheet writer: a real
// worksheet, a host window that answers the worksheet size query, and helpers that run a
// transform through the exported calls and read the worksheet's cells back.
#pragma once

#include <ostream>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "eval/eval_fixture.h"
#include "platform/platform.h"

namespace familytest {

class WorksheetTest : public evaltest::EvalTest {
protected:
    static constexpr uint16_t kColumns = 10;
    static constexpr uint16_t kRows = 100;

    void SetUp() override {
        EvalTest::SetUp();
        worksheet = DwCreateWorksheet();
        ASSERT_NE(worksheet, 0);
        window = CreatePlatformWindow("Worksheet", "Data 1", answerSize, 0);
        ASSERT_NE(window, 0);
        ASSERT_EQ(EVSETWORKSHEETWINDOW(window), 0);
        resize(kColumns, kRows);
    }
    void TearDown() override {
        EvalTest::TearDown();
        DestroyPlatformWindow(window);
        DwFreeWorksheet(worksheet);
    }

    // Binds the worksheet with this size; the window reports the same size.
    void resize(uint16_t newColumns, uint16_t newRows) {
        columns = newColumns;
        rows = newRows;
        reportedSize = static_cast<uint32_t>(newRows) << 16 | newColumns;
        ASSERT_EQ(EVSETUPFORDW(columns, rows, worksheet), 0);
    }

    // Runs a transform on a fresh table: every assignment to the worksheet is written.
    // "" on success, else "error <class> <code> <text>".
    std::string execute(const std::string &text) {
        EVSETUPFORDW(columns, rows, worksheet);
        if (!parse(text)) return "parse " + errorText();
        if (EVANALYSETABLE() != 0) return errorText();
        if (EVEVALSYMBOL(nullptr) != 0) return errorText();
        return "";
    }

    // Evaluates `name` of a transform on a fresh table (the worksheet stays) and renders
    // its value, or the error.
    std::string value(const std::string &text, const char *name = "y") {
        EVSETUPFORDW(columns, rows, worksheet);
        if (!parse(text)) return "parse " + errorText();
        if (uint16_t status = EVEVALSYMBOL(name))
            return errorText() + " (status " + std::to_string(status) + ")";
        return valueOf(name);
    }

    // The numeric value of `name` (its first element).
    long double number(const std::string &text, const char *name = "y") {
        EVSETUPFORDW(columns, rows, worksheet);
        if (!parse(text) || EVEVALSYMBOL(name) != 0) {
            ADD_FAILURE() << text << ": " << errorText();
            return 0;
        }
        SymbolEntry *symbol = variable(name);
        return CellToNumber(*ElementAt(g(), &symbol->expr->range, 0, 0));
    }

    // The elements of `name` as numbers.
    std::vector<long double> numbers(const std::string &text, const char *name = "y") {
        std::vector<long double> out;
        EVSETUPFORDW(columns, rows, worksheet);
        if (!parse(text) || EVEVALSYMBOL(name) != 0) {
            ADD_FAILURE() << text << ": " << errorText();
            return out;
        }
        RangeRef copy = variable(name)->expr->range;
        copy.tag = 0;
        RewindValue(g(), &copy);
        for (uint16_t i = 0, n = RangeSize(g(), &copy); i < n; ++i)
            out.push_back(CellToNumber(*ReadNext(g(), &copy, 0)));
        return out;
    }

    // Fills a column from `row` on: "" leaves a cell empty, a leading quote makes a text,
    // "-" clears the cell, anything else is a number.
    void fill(uint16_t column, std::initializer_list<const char *> values, uint16_t row = 0) {
        for (const char *cell : values) {
            if (cell[0] == '\'')
                DwPutText(worksheet, column, row, cell + 1, std::strlen(cell + 1));
            else if (cell[0] == '-' && cell[1] == '\0')
                DwClearCell(worksheet, column, row);
            else if (cell[0] != '\0')
                DwPutNumber(worksheet, column, row, std::strtold(cell, nullptr));
            ++row;
        }
    }

    // Cells first..first + count - 1 of a column, rendered and separated by spaces.
    std::string cells(uint16_t column, uint16_t count, uint16_t first = 0) {
        std::string out;
        for (uint16_t row = first; row < first + count; ++row) {
            DwCell cell;
            DwGetCell(worksheet, column, row, &cell);
            if (!out.empty()) out += ' ';
            out += evaltest::RenderCell(cell);
        }
        return out;
    }

    static inline uint32_t reportedSize = 0;
    static int32_t answerSize(WindowHandle, uint16_t message, uint16_t wParam, int32_t) {
        return message == 0x0D00 && wParam == 117 ? static_cast<int32_t>(reportedSize) : 0;
    }

    DwHandle worksheet = 0;
    WindowHandle window = 0;
    uint16_t columns = 0;
    uint16_t rows = 0;
};

// Relative comparison for results checked against an outside oracle.
inline ::testing::AssertionResult Near(long double actual, long double expected) {
    long double tolerance = 1e-13L * std::fmax(1.0L, std::fabs(expected));
    if (std::fabs(actual - expected) <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << static_cast<double>(actual) << ", expected "
                                         << static_cast<double>(expected);
}

// A transform and the cells it should leave, for tables of cases.
struct Case {
    const char *transform;
    const char *expected;
};
inline void PrintTo(const Case &c, std::ostream *os) { *os << c.transform; }

} // namespace familytest
