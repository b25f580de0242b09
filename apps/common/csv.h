// Worksheets as CSV or tab-separated text: reading text (whole, or streamed from a source)
// into a worksheet of the worksheet library in a given dialect, and writing a worksheet back
// as text, giving untouched cells back with the text they were read from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dw.h"

enum class CsvEncoding { utf8, latin1 };

// A dialect. The record's defaults read strictly (every blank and every quoted field kept
// as a text); the hosts choose what their users get.
struct CsvFormat {
    char delimiter = ',';          // ',' ';' '\t' '|' ' '; 0 when reading: found from the text
    bool titleRow = true;          // the first row holds the column titles
    const char *lineEnd = "\n";    // what the writer ends each row with
    bool decimalComma = false;     // numbers are read and written with a decimal comma
    bool trimBlanks = false;       // spaces and tabs around a field are not part of it
    bool quotedNumbers = false;    // a quoted field that reads as a number is a number
    CsvEncoding encoding = CsvEncoding::utf8; // of the text; cells hold UTF-8 (or the bytes)
};

// What the hosts read by default: the delimiter found from the text, blanks around fields
// trimmed, quoted numbers read as numbers, UTF-8, a title row.
CsvFormat UsualReadingFormat();

// The delimiter a file name asks for: a tab for names ending in ".tsv", else a comma.
char DelimiterForName(std::string_view fileName);

// The delimiter of the first lines of a text (',', ';', tab or '|'): the one that splits
// the most lines into the same number of fields, counted outside quotes; fallback when
// none splits any line. With decimal commas a comma is part of a number, never a delimiter.
char DetectDelimiter(std::string_view head, char fallback, bool decimalComma = false);

// What a read found.
struct CsvExtent {
    uint16_t columns = 0;  // the widest row (titles included)
    int64_t rows = 0;      // data rows, the title row and blank lines at the end not counted
    bool crlf = false;     // the first line ended in CR LF
    char delimiter = ',';  // the delimiter read with
    bool detected = false; // ... found from the text rather than given
};

// What the writer needs to give a file back as it was read: the shape of the text and
// the original text of the cells whose written form would differ from it (00123, 58.0,
// "quoted", blanks around a field), only those, so that memory grows with them alone.
struct CsvKeptField {
    int32_t row;     // the data row; -1 for the title
    uint32_t length; // bytes of the field's text, which follows the ones before in texts
};
struct CsvKeptColumn {
    std::vector<CsvKeptField> fields; // rows ascending
    std::string texts;
};
struct CsvFieldCount {
    int64_t firstRow; // from this row (-1 = the title row) on, until the next entry
    uint16_t fields;
};
struct CsvOriginal {
    CsvFormat format;                         // the dialect the text was read in
    bool byteOrderMark = false;
    bool finalLineEnd = true;                 // the last line ended with a line end
    int64_t trailingBlankLines = 0;
    int64_t rows = 0;                         // data rows read
    uint16_t width = 0;                       // fields of the widest row
    std::vector<CsvFieldCount> fieldCounts;   // fields per row, as runs
    std::vector<CsvKeptColumn> kept;          // per column
};

// A read's outcome: ok, or the message and the 1-based line it concerns.
struct CsvStatus {
    bool ok = true;
    std::size_t line = 0;
    std::string message;
    bool sourceFailed = false; // the source reported a failure (its own reason stands)
};

// Pieces of text for the reader: fills buffer with up to size bytes and returns how many,
// 0 at the end of the text, -1 on a failure.
using CsvSource = std::function<std::ptrdiff_t(char *buffer, std::size_t size)>;

// Reads text into worksheet, which should be empty. Fields that are whole decimal numbers
// in the C locale (with a decimal comma in that dialect; inf, -inf and nan included)
// become numbers, unquoted or (with quotedNumbers) quoted; an empty unquoted field is an
// empty cell, "" an empty text; anything else becomes a text kept whole. RFC 4180 quoting;
// CR LF, LF or CR line ends; a leading UTF-8 byte-order mark is skipped; rows may be
// ragged; blank lines at the end are no rows. Data wider or longer than the worksheet
// holds is refused, never cut. With original, what WriteCsv needs to write the text back
// is kept there.
CsvStatus ReadCsv(std::string_view text, DwHandle worksheet, const CsvFormat &format,
                  CsvExtent *extent, CsvOriginal *original = nullptr);
// The same, reading the text from source a piece at a time: the text is never held whole.
// expectedBytes, the text's length when known (a file's size), lets the worksheet make
// room for the rows ahead.
CsvStatus ReadCsv(const CsvSource &source, DwHandle worksheet, const CsvFormat &format,
                  CsvExtent *extent, CsvOriginal *original = nullptr, std::size_t expectedBytes = 0);

// Appends the worksheet as text to out: every column up to the last used one, every row up
// to the longest used column; numbers as the shortest text that reads back to the same
// value, infinities as inf and -inf, the missing value and empty cells as empty fields,
// texts whole and quoted when they would not read back the same. With titleRow, the titles
// come first (an empty field for a column without one). Given the original of a text read
// in the same dialect, a cell that still holds what was read is written as it was, and the
// text's shape (byte-order mark, ragged rows, the last line end, blank lines at the end)
// comes back too.
void WriteCsv(DwHandle worksheet, const CsvFormat &format, std::string *out,
              const CsvOriginal *original = nullptr);

// The same text handed to sink in pieces of about kCsvChunk bytes, so that a large
// worksheet is never held as text whole. False as soon as the sink answers false.
using CsvSink = std::function<bool(std::string_view piece)>;
constexpr std::size_t kCsvChunk = 64 * 1024;
bool WriteCsv(DwHandle worksheet, const CsvFormat &format, const CsvSink &sink,
              const CsvOriginal *original = nullptr);
