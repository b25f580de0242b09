// JSON and Markdown output of a worksheet.
#include "apps/common/worksheet_formats.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/common/csv_fields.h"
#include "apps/common/worksheet_rows.h"

namespace {

// Hands out out in pieces once it is large, and the rest at the end.
struct Pieces {
    // Held by reference, so the sink has to outlive this object; both writers keep it within their
    // own call.
    const CsvSink &sink;
    std::string out;
    // Returns false only when the sink does. The text is dropped either way, and an empty buffer
    // never reaches the sink.
    bool flush(bool always) {
        if (!always && out.size() < kCsvChunk) return true;
        bool ok = out.empty() || sink(out);
        out.clear();
        return ok;
    }
};

// Returns exactly one name per column, so callers may index the result by column. A column without
// a title gets its number counted from 1: column 0 becomes "1".
std::vector<std::string> headings(DwHandle worksheet, uint16_t columns, bool titleRow) {
    std::vector<std::string> names;
    for (uint16_t c = 0; c < columns; ++c) {
        const char *title = titleRow ? DwGetTitle(worksheet, c) : nullptr;
        names.push_back(title ? title : std::to_string(c + 1));
    }
    return names;
}

// ---- JSON ----

void appendJsonString(std::string_view text, std::string *out) {
    out->push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3. A
        // stray continuation byte such as 0x80 gives 0 and is escaped below.
        std::size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3
                             : (byte & 0xF8) == 0xF0 ? 4 : 0;
        // 0xC0, 0xC1 and bytes above 0xF4 never start valid UTF-8. The size test keeps the loop
        // below from reading past the end of a cut-off sequence.
        bool whole = length > 1 && i + length <= text.size() && byte >= 0xC2 && byte <= 0xF4;
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (whole) {
            out->append(text.substr(i, length));
            // The loop's own ++i steps over the last byte of the sequence.
            i += length - 1;
            continue;
        }
        char escaped[8];
        switch (byte) {
        case '"': out->append("\\\""); break;
        case '\\': out->append("\\\\"); break;
        case '\n': out->append("\\n"); break;
        case '\r': out->append("\\r"); break;
        case '\t': out->append("\\t"); break;
        default:
            if (byte >= 0x20 && byte < 0x80) {
                out->push_back(text[i]);
            } else {
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out->append(escaped);
            }
        }
    }
    out->push_back('"');
}

void appendJsonCell(const DwCell &cell, std::string *out) {
    switch (DwCellKindOf(&cell)) {
    case DW_CELL_NUMBER: {
        long double x;
        DwCellToNumber(&cell, &x);
        // JSON has no literal for NaN or the infinities, so they are sorted out before
        // AppendNumber is reached.
        if (std::isnan(x)) out->append("null");
        else if (std::isinf(x)) out->append(x > 0 ? "\"inf\"" : "\"-inf\"");
        else csvfields::AppendNumber(x, CsvFormat{}, out);
        break;
    }
    case DW_CELL_TEXT: {
        std::size_t length = 0;
        const char *text = DwCellTextPointer(&cell, &length);
        appendJsonString(std::string_view(text ? text : "", length), out);
        break;
    }
    default: out->append("null"); break;
    }
}

// ---- Markdown ----

void appendMarkdownText(std::string_view text, std::string *out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The \r of a \r\n pair is skipped and its \n writes the break, so the pair gives one
        // <br>, not two. A raw line end would cut the table row in two.
        if (c == '|') out->append("\\|");
        else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        else if (csvfields::IsLineEnd(c)) out->append("<br>");
        else out->push_back(c);
    }
}

} // namespace

// Builds the text row by row in pieces.out and hands it on between rows. Once the sink returns
// false, nothing more is written and the result is false.
bool WriteJson(DwHandle worksheet, bool titleRow, const CsvSink &sink) {
    const uint16_t columns = DwUsedColumns(worksheet);
    const int64_t rows = DwUsedRowsWide(worksheet);
    Pieces pieces{sink, {}};
    // The keys are quoted and escaped once here, since each row repeats them.
    std::vector<std::string> keys;
    for (const std::string &name : headings(worksheet, columns, titleRow)) {
        keys.emplace_back();
        appendJsonString(name, &keys.back());
    }
    pieces.out.push_back('[');
    WorksheetRows cursor(worksheet, columns, rows);
    while (cursor.next()) {
        // The separator goes before a row, not after it, so the last row needs no special case;
        // row() is 0 on the first.
        pieces.out.append(cursor.row() ? ",\n  {" : "\n  {");
        for (uint16_t c = 0; c < columns; ++c) {
            if (c) pieces.out.append(", ");
            pieces.out.append(keys[c]);
            pieces.out.append(": ");
            appendJsonCell(cursor.cell(c), &pieces.out);
        }
        pieces.out.push_back('}');
        // Checked only after a whole row, so a piece can exceed kCsvChunk by up to that row's
        // length.
        if (!pieces.flush(false)) return false;
    }
    // Without rows this closes the opening bracket directly, giving "[]" and a line end.
    pieces.out.append(rows ? "\n]\n" : "]\n");
    return pieces.flush(true);
}

bool WriteMarkdown(DwHandle worksheet, bool titleRow, bool decimalComma, const CsvSink &sink) {
    const uint16_t columns = DwUsedColumns(worksheet);
    const int64_t rows = DwUsedRowsWide(worksheet);
    // A table without columns has no head to write, so this succeeds without calling the sink.
    if (columns == 0) return true;
    CsvFormat numbers;
    numbers.decimalComma = decimalComma;
    numbers.delimiter = '|';
    Pieces pieces{sink, {}};
    // An alias of the buffer that flush empties; clearing the string leaves the reference valid.
    std::string &out = pieces.out;
    out.push_back('|');
    for (const std::string &name : headings(worksheet, columns, titleRow)) {
        out.push_back(' ');
        appendMarkdownText(name, &out);
        out.append(" |");
    }
    out.append("\n|");
    // Markdown needs this line under the head to see a table; two columns give "| --- | --- |".
    for (uint16_t c = 0; c < columns; ++c) out.append(" --- |");
    out.push_back('\n');
    WorksheetRows cursor(worksheet, columns, rows);
    while (cursor.next()) {
        out.push_back('|');
        for (uint16_t c = 0; c < columns; ++c) {
            // Points into the cursor's buffer, which a later next() may overwrite, so the cell is
            // used up within this row.
            const DwCell &cell = cursor.cell(c);
            out.push_back(' ');
            // An empty cell matches neither branch but still gets its closing bar, which keeps the
            // columns aligned. NaN and infinities go to AppendNumber here, unlike in JSON.
            if (DwCellKindOf(&cell) == DW_CELL_NUMBER) {
                long double x;
                DwCellToNumber(&cell, &x);
                csvfields::AppendNumber(x, numbers, &out);
            } else if (DwCellKindOf(&cell) == DW_CELL_TEXT) {
                std::size_t length = 0;
                const char *text = DwCellTextPointer(&cell, &length);
                appendMarkdownText(std::string_view(text ? text : "", length), &out);
            }
            out.append(" |");
        }
        out.push_back('\n');
        if (!pieces.flush(false)) return false;
    }
    return pieces.flush(true);
}
