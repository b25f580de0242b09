// Helpers of the statement language tests: a context prepared for a real worksheet, a
// fresh settings folder with the English separators, transforms given as line arrays, and
// a left-value writer that records what it is handed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/intl.h"
#include "support_files/context_fixture.h"
#include "xfrm.h"

// A transform as the editor hands it over: writable lines and a null-ended array of them.
class TransformLines {
public:
    explicit TransformLines(std::vector<std::string> lines) : texts(std::move(lines)) {
        for (std::string &text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
    StrList list() { return pointers.data(); }
    std::string line(std::size_t i) const { return pointers[i]; }

private:
    std::vector<std::string> texts;
    std::vector<char *> pointers;
};

// A recorded parse error location.
struct ErrorPlace {
    uint16_t line, column;
    bool operator==(const ErrorPlace &o) const { return line == o.line && column == o.column; }
};
inline std::ostream &operator<<(std::ostream &out, const ErrorPlace &at) {
    return out << "(" << at.line << ", " << at.column << ")";
}

class StatementTest : public ContextTest {
protected:
    static constexpr uint16_t kColumns = 20;
    static constexpr uint16_t kRows = 50;

    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "xfrm-statements-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        if (const char *value = std::getenv("XFRM_SETTINGS_DIR")) savedFolder = value;
        setenv("XFRM_SETTINGS_DIR", folder.c_str(), 1);
        setSeparators(".", ",");
        ContextTest::SetUp();
        worksheet = DwCreateWorksheet();
        ASSERT_NE(worksheet, 0);
        ASSERT_EQ(EVSETUPFORDW(kColumns, kRows, worksheet), 0);
        writes().clear();
    }

    void TearDown() override {
        ContextTest::TearDown();
        DwFreeWorksheet(worksheet);
        ForgetIntlSettings();
        if (savedFolder)
            setenv("XFRM_SETTINGS_DIR", savedFolder->c_str(), 1);
        else
            unsetenv("XFRM_SETTINGS_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // WIN.INI [Intl], read again on the next run.
    void setSeparators(const char *decimal, const char *list) {
        ASSERT_TRUE(WriteProfileString("win.ini", "Intl", "sDecimal", decimal));
        ASSERT_TRUE(WriteProfileString("win.ini", "Intl", "sList", list));
        ForgetIntlSettings();
    }

    uint16_t run(TransformLines &lines) { return ExecuteTransformText(lines.list()); }
    uint16_t run(std::vector<std::string> lines) {
        TransformLines transform(std::move(lines));
        return run(transform);
    }

    // A worksheet cell (1-based column and row, as the transforms write them); NaN when
    // the cell holds no number.
    long double cellAt(uint16_t column, uint16_t row) const {
        DwCell cell;
        DwGetCell(worksheet, static_cast<uint16_t>(column - 1), static_cast<uint16_t>(row - 1),
                  &cell);
        if (DwCellKindOf(&cell) != DW_CELL_NUMBER) return __builtin_nanl("");
        long double x = 0;
        DwCellToNumber(&cell, &x);
        return x;
    }
    std::vector<long double> columnAt(uint16_t column, uint16_t rows) const {
        std::vector<long double> values;
        for (uint16_t row = 1; row <= rows; ++row) values.push_back(cellAt(column, row));
        return values;
    }

    // Replaces the worksheet writer: every symbol handed to it leaves its scalar value in
    // writes(), or for any other value minus its value kind.
    static void recordWrites() { EVSETLVALFUNC(&recordWrite); }
    static std::vector<long double> &writes() {
        static std::vector<long double> values;
        return values;
    }

    static SymbolEntry *variable(const char *name) {
        SymbolEntry *entry = nullptr;
        EVGETSYMBOL(name, SYMBOL_VARIABLE, &entry, 0);
        return entry;
    }

    using Location = ErrorPlace;
    static Location errorLocation() {
        Location at = {0, 0};
        EVPARSEERRORLOC(&at.line, &at.column);
        return at;
    }

    DwHandle worksheet = 0;
    std::string folder;

private:
    static uint16_t recordWrite(SymbolEntry *symbol) {
        long double x = symbol->expr ? -symbol->expr->valueKind : 1;
        if (symbol->expr && symbol->expr->valueKind == VALUE_SCALAR)
            DwCellToNumber(&symbol->expr->payload.cell, &x);
        writes().push_back(x);
        return 0;
    }

    std::optional<std::string> savedFolder;
};
