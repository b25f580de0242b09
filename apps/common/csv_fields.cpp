// One field of CSV text, both ways: reading a field's text into a value, writing numbers
// and texts as fields, and the Latin-1 conversions of a dialect.
#include "apps/common/csv_fields.h"

#include "apps/common/shortest_number.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace csvfields {

namespace {

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// UTF-8 as Latin-1: characters beyond it become '?', bytes that are no UTF-8 stay as they are.
void appendUtf8AsLatin1(std::string_view text, std::string *out) {
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3
                             : (byte & 0xF8) == 0xF0 ? 4 : 0;
        bool whole = length > 1 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k)
            whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (length == 1 || !whole) {
            out->push_back(text[i]);
            ++i;
            continue;
        }
        if (length == 2 && byte <= 0xC3)
            out->push_back(static_cast<char>(((byte & 0x03) << 6) | (text[i + 1] & 0x3F)));
        else
            out->push_back('?');
        i += length;
    }
}

bool needsQuotes(std::string_view text, const CsvFormat &format, bool cell, bool first) {
    // At the very start a text beginning like the byte-order mark would read back without it.
    if (first && text.substr(0, kByteOrderMark.size()) == kByteOrderMark) return true;
    if (cell) {
        long double ignored;
        if (text.empty() || ParseNumber(text, format.decimalComma, &ignored)) return true;
    }
    if (format.trimBlanks && !text.empty() &&
        (IsBlank(text.front(), format) || IsBlank(text.back(), format)))
        return true;
    for (char c : text)
        if (c == format.delimiter || c == '"' || IsLineEnd(c)) return true;
    return false;
}

} // namespace

void AppendLatin1AsUtf8(std::string_view text, std::string *out) {
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out->push_back(c);
        } else {
            out->push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out->push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
}

bool ParseNumber(std::string_view text, bool decimalComma, long double *out) {
    const char *first = text.data();
    const char *last = first + text.size();
    if (first == last) return false;
    char swapped[64];
    if (decimalComma) {
        // "1.5" is no number where the comma is the decimal mark.
        if (text.size() > sizeof swapped || text.find('.') != std::string_view::npos) return false;
        std::memcpy(swapped, first, text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            if (swapped[i] == ',') swapped[i] = '.';
        first = swapped;
        last = swapped + text.size();
    }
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

FieldValue InterpretField(std::string_view field, const CsvFormat &format, bool numbers,
                          std::string *scratch) {
    if (format.trimBlanks) {
        while (!field.empty() && IsBlank(field.front(), format)) field.remove_prefix(1);
        while (!field.empty() && IsBlank(field.back(), format)) field.remove_suffix(1);
    }
    FieldValue value;
    bool quoted = field.size() >= 2 && field.front() == '"' && field.back() == '"';
    std::string_view content = quoted ? field.substr(1, field.size() - 2) : field;
    if (quoted && content.find('"') != std::string_view::npos) {
        scratch->clear();
        for (std::size_t i = 0; i < content.size(); ++i) {
            scratch->push_back(content[i]);
            if (content[i] == '"') ++i; // the second of a pair
        }
        content = *scratch;
    }
    if (content.empty() && !quoted) return value;
    if (numbers && (!quoted || format.quotedNumbers) && ParseNumber(content, format.decimalComma, &value.number)) {
        value.kind = FieldKind::number;
        return value;
    }
    value.kind = FieldKind::text;
    if (format.encoding == CsvEncoding::latin1 && !isAscii(content)) {
        std::string converted;
        AppendLatin1AsUtf8(content, &converted);
        *scratch = std::move(converted);
        content = *scratch;
    }
    value.text = content;
    return value;
}

void AppendNumber(long double x, const CsvFormat &format, std::string *out) {
    if (std::isnan(x)) return; // the missing value
    char buffer[kShortestSlack + kShortestRoom];
    char *const start = buffer + kShortestSlack;
    char *end;
    double narrow = static_cast<double>(x);
    // Beyond a double's range, above or below, at the cell's precision.
    if ((std::isinf(narrow) && !std::isinf(x)) || (narrow == 0 && x != 0))
        end = std::to_chars(start, buffer + sizeof buffer, x).ptr;
    else
        end = WriteShortest(narrow, start);
    std::string_view text(start, static_cast<std::size_t>(end - start));
    if (!format.decimalComma) {
        out->append(text);
        return;
    }
    bool quote = format.delimiter == ',';
    if (quote) out->push_back('"');
    for (char c : text) out->push_back(c == '.' ? ',' : c);
    if (quote) out->push_back('"');
}

void AppendText(std::string_view text, const CsvFormat &format, bool cell, bool first,
                std::string *out) {
    std::string converted;
    if (format.encoding == CsvEncoding::latin1 && !isAscii(text)) {
        appendUtf8AsLatin1(text, &converted);
        text = converted;
    }
    if (!needsQuotes(text, format, cell, first)) {
        out->append(text);
        return;
    }
    out->push_back('"');
    for (std::size_t start = 0; start < text.size();) {
        std::size_t quote = text.find('"', start);
        std::size_t stop = quote == std::string_view::npos ? text.size() : quote + 1;
        out->append(text.substr(start, stop - start));
        if (quote != std::string_view::npos) out->push_back('"');
        start = stop;
    }
    out->push_back('"');
}

} // namespace csvfields
