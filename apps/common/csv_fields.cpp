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
    bool canonical;
    if (ScanPlainNumber(first, last, &value, &canonical) == last) {
        *out = value;
        return true;
    }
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

namespace {

// Whether the 8 bytes of chunk (in text order) are all decimal digits.
inline bool eightDigits(uint64_t chunk) {
    return ((chunk & 0xF0F0F0F0F0F0F0F0ull) | (((chunk + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ==
           0x3333333333333333ull;
}

// The value of 8 decimal digits in text order, three multiplications in place of eight
// dependent ones.
inline uint64_t valueOfEight(uint64_t chunk) {
    chunk -= 0x3030303030303030ull;
    chunk = (chunk * 10 + (chunk >> 8)) & 0x00FF00FF00FF00FFull;
    chunk = (chunk * 100 + (chunk >> 16)) & 0x0000FFFF0000FFFFull;
    return (chunk * 10000 + (chunk >> 32)) & 0xFFFFFFFFull;
}

// Adds the digits from p on to *digits and *count; returns where they stop.
inline const char *scanDigits(const char *p, const char *last, uint64_t *digits, int *count) {
    uint64_t chunk;
    while (last - p >= 8 && (std::memcpy(&chunk, p, 8), eightDigits(chunk))) {
        *digits = *digits * 100000000 + valueOfEight(chunk); // wraps only past 19 digits
        *count += 8;
        p += 8;
    }
    for (; p < last && static_cast<unsigned char>(*p - '0') < 10; ++p, ++*count)
        *digits = *digits * 10 + static_cast<unsigned>(*p - '0');
    return p;
}

} // namespace

const char *ScanPlainNumber(const char *first, const char *last, double *out, bool *canonical) {
    const char *p = first;
    const bool negative = p < last && *p == '-';
    if (negative) ++p;
    const char *wholeStart = p;
    uint64_t digits = 0;
    int count = 0;
    p = scanDigits(p, last, &digits, &count);
    const int wholeCount = count;
    const char *fractionStart = nullptr;
    if (p < last && *p == '.') {
        fractionStart = ++p;
        p = scanDigits(p, last, &digits, &count);
    }
    const int fractionCount = count - wholeCount;
    if (count == 0 || count > 19 || digits > (uint64_t{1} << 53) || fractionCount > 22)
        return nullptr;
    // Both exact, so the one division rounds once, as reading the text does.
    double value = static_cast<double>(digits) / kExactTens[fractionCount];
    *out = negative ? -value : value;

    // The writer's layout: no leading zero but the one before the point of a number below
    // 1, no trailing zero after the point, and the fixed form only where it is no longer
    // than the exponent form.
    bool laidOut = wholeCount > 0 && (fractionStart == nullptr || fractionCount > 0) &&
                   (wholeCount == 1 || *wholeStart != '0');
    if (laidOut && fractionCount > 0) laidOut = p[-1] != '0';
    if (!laidOut || digits == 0) {
        *canonical = laidOut && fractionStart == nullptr; // "0" and "-0" only
        return p;
    }
    int significant = count; // from the first non-zero digit to the last one
    if (*wholeStart == '0') {
        const char *q = fractionStart;
        while (*q == '0') ++q;
        significant = fractionCount - static_cast<int>(q - fractionStart);
    } else if (fractionStart == nullptr) {
        const char *q = p;
        while (q[-1] == '0') --q;
        significant = static_cast<int>(q - wholeStart);
    }
    const int exponentLength = significant + (significant > 1 ? 1 : 0) + 4;
    const int fixedLength = static_cast<int>(p - wholeStart);
    // Digits the writer is sure to find again, laid out as it lays them out.
    *canonical = significant <= kSureDigits && fixedLength <= exponentLength;
    return p;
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
