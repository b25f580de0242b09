// A fixture for running transforms through the exported calls and reading the values
// they leave, rendered as short texts: "3", "col(1 2 missing)", "block2x2(1 2 3 4)".
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "eval/values.h"
#include "state/globals.h"
#include "language/symbols.h"
#include "language/tree.h"
#include "support_files/context_fixture.h"
#include "xfrm.h"

namespace evaltest {

// True when x has the missing value's 80-bit pattern (all bits set).
inline bool HasMissingPattern(long double x) {
    unsigned char bytes[sizeof x];
    std::memcpy(bytes, &x, sizeof x);
    for (int i = 0; i < 10; ++i)
        if (bytes[i] != 0xFF) return false;
    return true;
}

inline std::string RenderNumber(long double x) {
    if (std::isnan(x)) return HasMissingPattern(x) ? "missing" : "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    char text[40];
    std::snprintf(text, sizeof text, "%.12Lg", x);
    return text;
}

inline std::string RenderCell(const DwCell &cell) {
    switch (DwCellKindOf(&cell)) {
    case DW_CELL_EMPTY:
        return "empty";
    case DW_CELL_TEXT: {
        size_t length = 0;
        const char *text = DwCellTextPointer(&cell, &length);
        return "'" + std::string(text ? text : "", length) + "'";
    }
    default: {
        long double x = 0;
        DwCellToNumber(&cell, &x);
        return RenderNumber(x);
    }
    }
}

// Every element of a value, read from a copy so the value's own cursors stay.
inline std::string RenderValue(EvalGlobals *g, const RangeRef &value) {
    RangeRef copy = value;
    copy.tag = 0;
    RewindValue(g, &copy);
    uint16_t n = RangeSize(g, &copy);
    std::string elements;
    for (uint16_t i = 0; i < n; ++i) {
        if (i) elements += ' ';
        elements += RenderCell(*ReadNext(g, &copy, 0));
    }
    switch (value.valueKind) {
    case VALUE_EMPTY:
        return "none";
    case VALUE_SCALAR:
        return elements;
    case VALUE_WORKSHEET_COLUMN:
        return "wcol(" + elements + ")";
    case VALUE_SCRATCH_COLUMN:
        return "col(" + elements + ")";
    default: {
        const BlockRange &b = value.payload.block;
        return (value.valueKind == VALUE_WORKSHEET_BLOCK ? "wblock" : "block") +
               std::to_string(b.endColumn - b.firstColumn) + "x" +
               std::to_string(b.endRow - b.firstRow) + "(" + elements + ")";
    }
    }
}

class EvalTest : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        EVSETTRIGUNITS(TRIG_RADIANS);
    }

    EvalGlobals *g() { return currentContext; }

    // Parses a transform; false (with the error in the record) when it does not parse.
    bool parse(const std::string &text) { return EVPARSEMULTILINESTRING(text.c_str()) == 0; }

    SymbolEntry *variable(const char *name) {
        SymbolEntry *symbol = nullptr;
        GetSymbol(g(), name, SYMBOL_VARIABLE, &symbol, 0);
        return symbol;
    }

    // The value of a variable, rendered.
    std::string valueOf(const char *name) {
        SymbolEntry *symbol = variable(name);
        if (!symbol || !symbol->expr) return "no such variable";
        return RenderValue(g(), symbol->expr->range);
    }

    static std::string errorText() {
        Error e = lastError();
        return "error " + std::to_string(e.errorClass) + " " + std::to_string(e.code) + " " +
               e.text;
    }

    // A fresh table: parses the transform, evaluates `name` and renders its value, or
    // "error <class> <code> <text>".
    std::string run(const std::string &text, const char *name = "y") {
        EVSETUPFORSCALARS();
        if (!parse(text)) return "parse " + errorText();
        if (uint16_t status = EVEVALSYMBOL(name))
            return errorText() + " (status " + std::to_string(status) + ")";
        return valueOf(name);
    }

    // Makes `name` a variable whose value is the given range (a worksheet column or block,
    // as the worksheet functions make them).
    void bindRange(const char *name, int16_t valueKind, const RangePayload &payload) {
        ASSERT_EQ(EVSETVARIABLE(name, 0), 0);
        ExprNode *node = variable(name)->expr;
        node->valueKind = valueKind;
        node->payload = payload;
    }
    void bindWorksheetColumn(const char *name, uint16_t column, uint16_t firstRow,
                             uint16_t endRow) {
        RangePayload payload{};
        payload.column = {column, firstRow, endRow, firstRow, {}};
        bindRange(name, VALUE_WORKSHEET_COLUMN, payload);
    }
    void bindWorksheetBlock(const char *name, uint16_t firstColumn, uint16_t firstRow,
                            uint16_t endColumn, uint16_t endRow) {
        RangePayload payload{};
        payload.block = {firstColumn, firstRow, endColumn, endRow,
                         firstColumn, firstRow, firstColumn, firstRow};
        bindRange(name, VALUE_WORKSHEET_BLOCK, payload);
    }
};

// An EvalTest with a worksheet bound to the context.
class WorksheetEvalTest : public EvalTest {
protected:
    void SetUp() override {
        EvalTest::SetUp();
        worksheet = DwCreateWorksheet();
        ASSERT_NE(worksheet, 0);
        ASSERT_EQ(EVSETUPFORDW(10, 100, worksheet), 0);
        EVSETLVALFUNC(nullptr);
    }
    void TearDown() override {
        EvalTest::TearDown();
        DwFreeWorksheet(worksheet);
    }

    // Fills a worksheet column from row 0; "" leaves a cell empty, a leading quote makes a
    // text cell, anything else is a number.
    void fillColumn(uint16_t column, std::initializer_list<const char *> cells) {
        uint16_t row = 0;
        for (const char *cell : cells) {
            if (cell[0] == '\'')
                DwPutText(worksheet, column, row, cell + 1, std::strlen(cell + 1));
            else if (cell[0] != '\0')
                DwPutNumber(worksheet, column, row, std::strtold(cell, nullptr));
            ++row;
        }
    }

    // Like run, but keeps the table: ranges bound before stay.
    std::string runHere(const std::string &text, const char *name = "y") {
        if (!parse(text)) return "parse " + errorText();
        if (uint16_t status = EVEVALSYMBOL(name))
            return errorText() + " (status " + std::to_string(status) + ")";
        return valueOf(name);
    }

    DwHandle worksheet = 0;
};

} // namespace evaltest
