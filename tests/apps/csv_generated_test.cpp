// Generated CSV texts and worksheets through the reader and the writer: a text read and
// written back unchanged is the same text, read whole or in small pieces it gives the same
// cells, and the writer's prepared numbers give what writing each cell by itself gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "apps/common/csv.h"
#include "apps/common/csv_fields.h"

// A source that hands the text out piece bytes at a time (csv_test.cpp).
CsvSource piecesOf(const std::string &text, std::size_t piece);

namespace {

// A field as data files hold them: numbers of every shape, texts, quotes, blanks.
std::string generatedField(std::mt19937_64 &random) {
    static const char *const kOdd[] = {"0", "-0", "0.0", "00", "1.", ".5", "-.5", "+3", "1e5", "1E-3",
                                       "inf", "-inf", "nan", "100000", "58.0", "00123", "1.0e-400",
                                       "1e400", "0.0001", "0.00012", "9007199254740993", "4.9e-324",
                                       "12345678901234567890", "\"2.5\"", " 7 ", "\"x\"", "", "abc",
                                       "1.5.5", "-", ".", "\"a,b\"", "\"q\"\"q\"", "1 2", "\"\""};
    char text[64];
    switch (random() % 6) {
    case 0: return kOdd[random() % std::size(kOdd)];
    case 1: {
        std::uniform_real_distribution<double> any(-1e6, 1e6);
        std::snprintf(text, sizeof text, "%.17g", any(random));
        return text;
    }
    case 2: {
        std::uniform_real_distribution<double> any(-1000, 1000);
        std::snprintf(text, sizeof text, "%.*f", static_cast<int>(random() % 18), any(random));
        return text;
    }
    case 3: return std::to_string(static_cast<int64_t>(random()) >> (random() % 60));
    case 4: {
        std::uniform_real_distribution<double> unit(-1, 1);
        std::snprintf(text, sizeof text, "%.*g", 1 + static_cast<int>(random() % 17),
                      unit(random) * std::pow(10.0, static_cast<int>(random() % 60) - 30));
        return text;
    }
    default: {
        // Shortest forms, as the benchmark's data and this writer's own output hold them.
        std::string shortest;
        csvfields::AppendNumber(1.0 + static_cast<double>(random() % 32768) / 327.68, CsvFormat{}, &shortest);
        return shortest;
    }
    }
}

std::string generatedText(std::mt19937_64 &random, bool crlf) {
    std::string text = "a,b,c";
    // Now and then a text long enough for the reader to make room ahead for its rows.
    const int rows = random() % 8 == 0 ? 8000 : 200 + static_cast<int>(random() % 400);
    for (int r = 0; r < rows; ++r) {
        text += crlf ? "\r\n" : "\n";
        const int fields = 1 + static_cast<int>(random() % 4);
        for (int f = 0; f < fields; ++f) {
            if (f) text += ',';
            text += generatedField(random);
        }
    }
    if (random() % 2) text += crlf ? "\r\n" : "\n";
    return text;
}

struct Sheet {
    DwHandle handle = DwCreateWorksheet();
    ~Sheet() { DwFreeWorksheet(handle); }
};

// Every cell of both worksheets, bit for bit.
void expectSameCells(DwHandle a, DwHandle b) {
    ASSERT_EQ(DwUsedColumns(a), DwUsedColumns(b));
    ASSERT_EQ(DwUsedRowsWide(a), DwUsedRowsWide(b));
    for (uint16_t c = 0; c < DwUsedColumns(a); ++c)
        for (uint32_t r = 0; r < DwUsedRowsWide(a); ++r) {
            DwCell x, y;
            DwGetCellWide(a, c, r, &x);
            DwGetCellWide(b, c, r, &y);
            ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "column " << c << " row " << r;
        }
}

TEST(GeneratedCsv, UnchangedTextsComeBackWholeAndPiecesReadAsTheWhole) {
    std::mt19937_64 random(1221);
    for (int round = 0; round < 40; ++round) {
        const std::string text = generatedText(random, round % 4 == 3);
        CsvFormat format = UsualReadingFormat();
        format.delimiter = ',';
        Sheet whole;
        CsvExtent extent;
        CsvOriginal original;
        ASSERT_TRUE(ReadCsv(text, whole.handle, format, &extent, &original).ok) << round;
        std::string out;
        format.lineEnd = extent.crlf ? "\r\n" : "\n";
        WriteCsv(whole.handle, format, &out, &original);
        ASSERT_EQ(out, text) << round;

        Sheet pieces;
        CsvExtent again;
        ASSERT_TRUE(ReadCsv(piecesOf(text, 1 + round % 7), pieces.handle, format, &again, nullptr,
                            text.size())
                        .ok);
        expectSameCells(whole.handle, pieces.handle);
    }
}

// What the writer writes for one cell by itself.
void appendCellByItself(DwHandle sheet, uint16_t column, uint32_t row, bool first, std::string *out) {
    DwCell cell;
    DwGetCellWide(sheet, column, row, &cell);
    switch (DwCellKindOf(&cell)) {
    case DW_CELL_NUMBER: {
        long double x;
        DwCellToNumber(&cell, &x);
        csvfields::AppendNumber(x, CsvFormat{}, out);
        break;
    }
    case DW_CELL_TEXT: {
        std::size_t length = 0;
        const char *text = DwCellTextPointer(&cell, &length);
        csvfields::AppendText(std::string_view(text, length), CsvFormat{}, true, first, out);
        break;
    }
    default: break;
    }
}

TEST(GeneratedCsv, PreparedNumbersAreWhatEachCellWritesByItself) {
    std::mt19937_64 random(77);
    const long double kinds[] = {0.0L, -0.0L, 1e-310L, 1e-4000L, 1e4000L, 1.5e308L, 2e308L,
                                 std::numeric_limits<long double>::infinity(),
                                 -std::numeric_limits<long double>::infinity(),
                                 std::numeric_limits<long double>::quiet_NaN(), 0.1L, 1.0L / 3};
    // A narrow and a wide worksheet: the writer prepares fewer rows at a time for the wide.
    for (uint16_t columns : {3, 300}) {
        Sheet sheet;
        const uint32_t rows = columns == 3 ? 1000 : 40;
        for (uint16_t c = 0; c < columns; ++c)
            for (uint32_t r = 0; r < rows; ++r) {
                const auto pick = random() % 10;
                if (pick == 0) continue; // an empty cell
                if (pick == 1) {
                    DwPutTextWide(sheet.handle, c, r, "t,1", 3);
                    continue;
                }
                long double x;
                if (pick == 2) {
                    x = kinds[random() % std::size(kinds)];
                } else {
                    uint64_t bits = random();
                    double d;
                    std::memcpy(&d, &bits, sizeof d);
                    x = pick == 3 ? static_cast<long double>(d)
                                  : static_cast<long double>(random() % 100000) / 64 * (pick % 2 ? 1 : -1);
                    if (pick == 4) x = std::sqrt(std::fabs(x)) / 3;
                }
                DwPutNumberWide(sheet.handle, c, r, x);
            }
        std::string expected;
        const uint16_t used = DwUsedColumns(sheet.handle);
        const uint32_t usedRows = DwUsedRowsWide(sheet.handle);
        for (uint32_t r = 0; r < usedRows; ++r) {
            for (uint16_t c = 0; c < used; ++c) {
                if (c) expected += ',';
                appendCellByItself(sheet.handle, c, r, r == 0 && c == 0, &expected);
            }
            expected += '\n';
        }
        CsvFormat format;
        format.titleRow = false;
        std::string out;
        WriteCsv(sheet.handle, format, &out);
        ASSERT_EQ(out, expected) << columns << " columns";
    }
}

} // namespace
