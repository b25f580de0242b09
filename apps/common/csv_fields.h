// One field of CSV text, both ways: what a field's text means in a dialect, and the text a
// number or a text is written as. The reader and the writer share these, so that a cell is
// known to be written as it was read exactly when both agree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "apps/common/csv.h"

namespace csvfields {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

inline bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
// Spaces and tabs, unless the dialect separates fields with one.
inline bool IsBlank(char c, const CsvFormat &format) {
    return (c == ' ' || c == '\t') && c != format.delimiter;
}

// What a field holds.
enum class FieldKind { empty, number, text };
struct FieldValue {
    FieldKind kind = FieldKind::empty;
    long double number = 0;
    std::string_view text; // points into the field or into the scratch string
};

// The value of one whole field's text (quotes included) in format, never a number unless
// numbers (a title is a text); scratch holds the text when it had to be unquoted or converted.
FieldValue InterpretField(std::string_view field, const CsvFormat &format, bool numbers,
                          std::string *scratch);

// A whole decimal number of the C locale (with a decimal comma in that dialect): what
// from_chars reads, with an optional "+"; beyond a double's range at the cell's precision.
bool ParseNumber(std::string_view text, bool decimalComma, long double *out);

// A plain decimal at the start of [first, last): [-]digits[.digits], at least one digit,
// whose digits fit a double exactly (at most 19 of them, their value at most 2^53, at most
// 22 after the point), read into *out as ParseNumber reads it. *canonical when AppendNumber
// writes the value back as this very text. The end of the number, or null when the text
// does not start with such a number (ParseNumber decides those).
const char *ScanPlainNumber(const char *first, const char *last, double *out, bool *canonical);

// Appends x as the shortest text that reads back to it (nothing for the missing value),
// quoted when it holds the delimiter.
void AppendNumber(long double x, const CsvFormat &format, std::string *out);

// Appends a text (UTF-8 inside, written in the format's encoding), quoted when it would
// not read back the same: a cell text also when empty or when it reads as a number; first
// when it is the first field of the text, where a byte-order mark would be taken off.
void AppendText(std::string_view text, const CsvFormat &format, bool cell, bool first,
                std::string *out);

// Latin-1 bytes as UTF-8, appended to out.
void AppendLatin1AsUtf8(std::string_view text, std::string *out);

} // namespace csvfields
