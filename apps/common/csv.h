// Worksheets as CSV or tab-separated text: reading text into a worksheet of the worksheet
// library, and writing a worksheet back as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "dw.h"

struct CsvFormat {
    char delimiter = ',';          // '\t' for tab-separated data
    bool titleRow = true;          // the first row holds the column titles
    const char *lineEnd = "\n";    // what the writer ends each row with
};

// The delimiter a file name asks for: a tab for names ending in ".tsv", else a comma.
char DelimiterForName(std::string_view fileName);

// What a read found.
struct CsvExtent {
    uint16_t columns = 0; // the widest row (titles included)
    uint32_t rows = 0;    // data rows, the title row not counted
    bool crlf = false;    // the first line ended in CR LF
};

// A read's outcome: ok, or the message and the 1-based line it concerns.
struct CsvStatus {
    bool ok = true;
    std::size_t line = 0;
    std::string message;
};

// Reads text into worksheet, which should be empty. Unquoted fields that are whole decimal
// numbers in the C locale (inf, -inf and nan included) become numbers, empty fields stay
// empty, anything else (and every quoted field) becomes a text kept whole. RFC 4180 quoting;
// CR LF, LF or CR line ends; a leading UTF-8 byte-order mark is skipped; rows may be ragged.
// Data wider or longer than a worksheet addresses is refused, never cut.
CsvStatus ReadCsv(std::string_view text, DwHandle worksheet, const CsvFormat &format,
                  CsvExtent *extent);

// Appends the worksheet as text to out: every column up to the last used one, every row up
// to the longest used column; numbers as the shortest text that reads back to the same
// double, infinities as inf and -inf, the missing value and empty cells as empty fields,
// texts whole and quoted when they would not read back the same. With titleRow, the titles
// come first (an empty field for a column without one).
void WriteCsv(DwHandle worksheet, const CsvFormat &format, std::string *out);

// The same text handed to sink in pieces of about kCsvChunk bytes, so that a large
// worksheet is never held as text whole. False as soon as the sink answers false.
using CsvSink = std::function<bool(std::string_view piece)>;
constexpr std::size_t kCsvChunk = 64 * 1024;
bool WriteCsv(DwHandle worksheet, const CsvFormat &format, const CsvSink &sink);
