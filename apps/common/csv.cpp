// Worksheets as CSV or tab-separated text: the reader fills a worksheet field by field
// straight from the text, the writer appends rows to one output string.
#include "csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A whole decimal number of the C locale: what from_chars reads, with an optional "+".
// Numbers beyond a double's range are read at the cell's full precision instead.
bool parseNumber(const char *first, const char *last, long double *out) {
    if (first == last) return false;
    if (*first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') ++first;
    double value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ptr != last) return false;
    if (ec == std::errc()) {
        *out = value;
        return true;
    }
    if (ec != std::errc::result_out_of_range) return false;
    long double wide = 0;
    auto [widePtr, wideEc] = std::from_chars(first, last, wide);
    if (wideEc != std::errc() || widePtr != last) return false;
    *out = wide;
    return true;
}

CsvStatus failure(std::size_t line, std::string message) {
    return {false, line, std::move(message)};
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// ---- Writing ----

void appendNumber(long double x, std::string *out) {
    if (std::isnan(x)) return; // the missing value
    char buffer[64];
    std::to_chars_result r;
    double narrow = static_cast<double>(x);
    if (std::isinf(narrow) && !std::isinf(x))
        r = std::to_chars(buffer, buffer + sizeof buffer, x); // beyond a double's range
    else
        r = std::to_chars(buffer, buffer + sizeof buffer, narrow);
    out->append(buffer, r.ptr);
}

// Texts are quoted when they hold the delimiter, a quote or a line end, and cell texts
// also when they are empty or would read back as a number.
bool needsQuotes(const char *text, std::size_t length, char delimiter, bool cell,
                 bool first) {
    // At the very start a text beginning like the byte-order mark would read back without it.
    if (first && std::string_view(text, length).substr(0, kByteOrderMark.size()) == kByteOrderMark)
        return true;
    if (cell) {
        long double ignored;
        if (length == 0 || parseNumber(text, text + length, &ignored)) return true;
    }
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c == delimiter || c == '"' || isLineEnd(c)) return true;
    }
    return false;
}

void appendText(const char *text, std::size_t length, char delimiter, bool cell,
                std::string *out, bool first = false) {
    if (!needsQuotes(text, length, delimiter, cell, first)) {
        out->append(text, length);
        return;
    }
    out->push_back('"');
    for (const char *p = text, *end = text + length; p < end;) {
        const char *quote = static_cast<const char *>(std::memchr(p, '"', end - p));
        const char *stop = quote ? quote + 1 : end;
        out->append(p, stop);
        if (quote) out->push_back('"');
        p = stop;
    }
    out->push_back('"');
}

} // namespace

char DelimiterForName(std::string_view fileName) {
    constexpr std::string_view tsv = ".tsv";
    if (fileName.size() < tsv.size()) return ',';
    std::string_view tail = fileName.substr(fileName.size() - tsv.size());
    for (std::size_t i = 0; i < tsv.size(); ++i)
        if ((tail[i] | 0x20) != tsv[i]) return ',';
    return '\t';
}

// ---- Reading ----

namespace {
// Numbers and empty fields of one column wait in a run of consecutive rows and go into
// the worksheet a run at a time; a text goes in at once, after its column's run.
class ColumnRuns {
public:
    explicit ColumnRuns(DwHandle worksheet) : worksheet_(worksheet) {}
    // A read that stops early still leaves what it read, as cell by cell puts would.
    ~ColumnRuns() { flushAll(); }
    ColumnRuns(const ColumnRuns &) = delete;
    ColumnRuns &operator=(const ColumnRuns &) = delete;

    // 0, or the worksheet's refusal of an earlier run.
    int16_t add(uint16_t column, uint32_t row, const DwCell &cell) {
        if (column >= runs_.size()) runs_.resize(column + 1u);
        Run &run = runs_[column];
        if (!run.cells.empty() && run.first + run.cells.size() != row)
            if (int16_t status = flush(column)) return status;
        if (run.cells.empty()) run.first = row;
        run.cells.push_back(cell);
        return run.cells.size() == kLength ? flush(column) : 0;
    }
    int16_t flush(uint16_t column) {
        if (column >= runs_.size() || runs_[column].cells.empty()) return 0;
        Run &run = runs_[column];
        int16_t status = DwPutWorksheetRunWide(worksheet_, column, run.first,
                                               static_cast<uint32_t>(run.cells.size()),
                                           run.cells.data());
        run.cells.clear();
        return status;
    }
    int16_t flushAll() {
        for (std::size_t c = 0; c < runs_.size(); ++c)
            if (int16_t status = flush(static_cast<uint16_t>(c))) return status;
        return 0;
    }

private:
    static constexpr std::size_t kLength = 64;
    struct Run {
        uint32_t first = 0;
        std::vector<DwCell> cells;
    };
    DwHandle worksheet_;
    std::vector<Run> runs_;
};
} // namespace

CsvStatus ReadCsv(std::string_view text, DwHandle worksheet, const CsvFormat &format,
                  CsvExtent *extent) {
    CsvExtent found;
    const char *p = text.data();
    const char *end = p + text.size();
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) p += kByteOrderMark.size();

    const char delimiter = format.delimiter;
    bool inTitles = format.titleRow;
    bool sawLineEnd = false;
    std::size_t line = 1;   // the line p is on
    uint32_t row = 0;       // the data row being read
    uint32_t column = 0;    // the field being read
    std::string unquoted;   // reused for fields with doubled quotes and for titles
    ColumnRuns runs(worksheet);
    const auto refused = [](std::size_t at) {
        return failure(at, "the worksheet refused a cell");
    };

    while (p < end) {
        // One field.
        std::size_t fieldLine = line;
        const char *first = p;
        const char *last = p;
        bool quoted = false;
        if (*p == '"') {
            quoted = true;
            bool doubled = false;
            first = ++p;
            for (;;) {
                if (p == end) return failure(fieldLine, "a quoted field is not closed");
                if (*p == '"') {
                    if (p + 1 < end && p[1] == '"') {
                        doubled = true;
                        p += 2;
                        continue;
                    }
                    break;
                }
                if (*p == '\n' || (*p == '\r' && !(p + 1 < end && p[1] == '\n'))) ++line;
                ++p;
            }
            last = p++;
            if (doubled) {
                unquoted.clear();
                for (const char *q = first; q < last; ++q) {
                    unquoted.push_back(*q);
                    if (*q == '"') ++q; // the second of a pair
                }
                first = unquoted.data();
                last = first + unquoted.size();
            }
            if (p < end && *p != delimiter && !isLineEnd(*p))
                return failure(line, "unexpected text after a closing quote");
        } else {
            while (p < end && *p != delimiter && !isLineEnd(*p)) ++p;
            last = p;
        }

        if (column >= DW_MAX_COLUMNS)
            return failure(fieldLine, "more than " + std::to_string(DW_MAX_COLUMNS) +
                                          " columns; a worksheet holds no more");
        std::size_t length = static_cast<std::size_t>(last - first);
        auto col = static_cast<uint16_t>(column);
        auto at = static_cast<uint32_t>(row);
        int16_t put = 0;
        if (inTitles) {
            if (length) {
                if (first != unquoted.data()) unquoted.assign(first, length);
                put = DwSetTitle(worksheet, col, unquoted.c_str());
            }
        } else {
            long double number;
            DwCell cell;
            if (length == 0) {
                DwMakeEmptyCell(&cell);
                put = runs.add(col, at, cell);
            } else if (!quoted && parseNumber(first, last, &number)) {
                DwNumberToCell(number, &cell);
                put = runs.add(col, at, cell);
            } else {
                put = runs.flush(col);
                if (put == 0) put = DwPutTextWide(worksheet, col, at, first, length);
            }
        }
        if (put != 0) return refused(fieldLine);
        ++column;

        // What ends the field: a delimiter, a line end or the end of the text.
        if (p < end && *p == delimiter) {
            ++p;
            if (p == end) ++column; // a trailing delimiter ends with an empty field
            continue;
        }
        if (column > found.columns) found.columns = static_cast<uint16_t>(column);
        if (p == end) break;
        bool crlf = *p == '\r' && p + 1 < end && p[1] == '\n';
        if (!sawLineEnd) {
            found.crlf = crlf;
            sawLineEnd = true;
        }
        p += crlf ? 2 : 1;
        ++line;
        column = 0;
        if (inTitles) {
            inTitles = false;
        } else {
            ++row;
        }
        if (p < end && row >= DW_MAX_ROWS_WIDE)
            return failure(line, "more than " + std::to_string(DW_MAX_ROWS_WIDE) +
                                     " rows; a worksheet holds no more");
    }
    if (runs.flushAll() != 0) return refused(line);
    if (column > found.columns) found.columns = static_cast<uint16_t>(column);
    // A last row without a line end still counts.
    if (!inTitles && column > 0) ++row;
    found.rows = row;
    if (extent) *extent = found;
    return {};
}

bool WriteCsv(DwHandle worksheet, const CsvFormat &format, const CsvSink &sink) {
    const uint16_t columns = DwUsedColumns(worksheet);
    const uint32_t rows = DwUsedRowsWide(worksheet);
    if (columns == 0) return true;
    const char delimiter = format.delimiter;
    const std::string_view lineEnd = format.lineEnd ? format.lineEnd : "\n";
    std::string out;
    out.reserve(kCsvChunk + 4096);
    auto flush = [&](bool always) {
        if (!always && out.size() < kCsvChunk) return true;
        bool ok = out.empty() || sink(out);
        out.clear();
        return ok;
    };

    if (format.titleRow) {
        for (uint16_t c = 0; c < columns; ++c) {
            if (c) out.push_back(delimiter);
            if (const char *title = DwGetTitle(worksheet, c))
                appendText(title, std::strlen(title), delimiter, false, &out, c == 0);
        }
        out.append(lineEnd);
    }
    // Cells are fetched a run of rows per column at a time; rows beyond a column's own
    // length are empty without asking the worksheet.
    std::vector<uint32_t> lengths(columns);
    for (uint16_t c = 0; c < columns; ++c) lengths[c] = DwColumnLengthWide(worksheet, c);
    constexpr uint16_t kRows = 256;
    std::vector<DwCell> cells(std::size_t{columns} * kRows);
    for (uint32_t first = 0; first < rows; first += kRows) {
        const auto count = static_cast<uint16_t>(std::min<uint32_t>(kRows, rows - first));
        for (uint16_t c = 0; c < columns; ++c) {
            DwCell *run = &cells[std::size_t{c} * kRows];
            uint32_t filled =
                lengths[c] > first ? std::min<uint32_t>(count, lengths[c] - first) : 0;
            if (filled > 0 && DwGetWorksheetRunWide(worksheet, c, first,
                                                    static_cast<uint32_t>(filled), run) != 0)
                filled = 0;
            for (uint32_t r = filled; r < count; ++r) DwMakeEmptyCell(&run[r]);
        }
        for (uint16_t r = 0; r < count; ++r) {
            for (uint16_t c = 0; c < columns; ++c) {
                if (c) out.push_back(delimiter);
                const DwCell &cell = cells[std::size_t{c} * kRows + r];
                switch (DwCellKindOf(&cell)) {
                case DW_CELL_NUMBER: {
                    long double x;
                    DwCellToNumber(&cell, &x);
                    appendNumber(x, &out);
                    break;
                }
                case DW_CELL_TEXT: {
                    std::size_t length = 0;
                    const char *text = DwCellTextPointer(&cell, &length);
                    if (text)
                        appendText(text, length, delimiter, true, &out,
                                   !format.titleRow && first + r == 0 && c == 0);
                    break;
                }
                default: break;
                }
            }
            out.append(lineEnd);
            if (!flush(false)) return false;
        }
    }
    return flush(true);
}

void WriteCsv(DwHandle worksheet, const CsvFormat &format, std::string *out) {
    WriteCsv(worksheet, format, [out](std::string_view piece) {
        out->append(piece);
        return true;
    });
}
