// Cell values for the desktop host: reading and writing them, the number texts (the
// library's display, the full value, the fitted display), typed input, and the
// tab-separated text that spreadsheets put on the clipboard.
#include "cell_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host_support.h"

namespace {

// A whole decimal number in the C locale, as the CSV reader takes one.
bool readNumber(const std::string &text, long double *out) {
    // *out is written only on success, so a caller's value survives a failed read.
    const char *first = text.data();
    const char *last = first + text.size();
    // from_chars takes a leading minus but no plus, so the plus is skipped here.
    if (first != last && *first == '+') ++first;
    // first differs from the start only when a plus was skipped, so "+-5" and "++5" are refused
    // while "-5" passes.
    if (first != last && (*first == '+' || *first == '-') && first != text.data()) return false;
    long double value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    // from_chars stops at the first character it can't use; requiring end == last refuses "12abc".
    // A number out of range is refused too.
    if (first == last || error != std::errc() || end != last) return false;
    *out = value;
    return true;
}

// format must take an int for its "*" and then a long double. Text beyond 63 characters would be
// cut; the callers' digit limits stay well below that.
QString printed(const char *format, int digits, long double x) {
    char text[64];
    std::snprintf(text, sizeof text, format, digits, x);
    return QString::fromLatin1(text);
}

bool needsQuotes(const std::string &text) {
    return text.find_first_of("\t\r\n\"") != std::string::npos;
}

} // namespace

// A position out of range or a failed read gives a default CellValue. The range test comes before
// the casts because a negative index would wrap to a large unsigned one.
CellValue ReadCell(DwHandle store, int column, int row) {
    CellValue value;
    DwCell cell;
    if (column < 0 || row < 0 || column >= DW_MAX_COLUMNS ||
        DwGetCellWide(store, static_cast<uint16_t>(column), static_cast<uint32_t>(row), &cell) != 0)
        return value;
    value.kind = DwCellKindOf(&cell);
    if (value.kind == DW_CELL_NUMBER) {
        DwCellToNumber(&cell, &value.number);
    } else if (value.kind == DW_CELL_TEXT) {
        std::size_t length = 0;
        const char *text = DwCellTextPointer(&cell, &length);
        // Copies the bytes, so the value does not depend on the local cell.
        value.text.assign(text, length);
    }
    return value;
}

// Returns false for a position out of range or a refused write. Any kind other than number or text
// clears the cell.
bool WriteCell(DwHandle store, int column, int row, const CellValue &value) {
    if (column < 0 || row < 0 || column >= DW_MAX_COLUMNS || row >= DW_MAX_ROWS_WIDE) return false;
    auto c = static_cast<uint16_t>(column);
    auto r = static_cast<uint32_t>(row);
    switch (value.kind) {
    case DW_CELL_NUMBER: return DwPutNumberWide(store, c, r, value.number) == 0;
    case DW_CELL_TEXT: return DwPutTextWide(store, c, r, value.text.data(), value.text.size()) == 0;
    default: return DwClearCellWide(store, c, r) == 0;
    }
}

bool SameCell(const CellValue &a, const CellValue &b) {
    if (a.kind != b.kind) return false;
    // Compares the 10 bytes that an 80-bit long double uses; the rest is padding with unspecified
    // content. Bitwise, a NaN equals an identical NaN, while 0 and -0 differ.
    if (a.kind == DW_CELL_NUMBER) return std::memcmp(&a.number, &b.number, 10) == 0;
    return a.kind != DW_CELL_TEXT || a.text == b.text;
}

QString DisplayNumber(long double x) {
    char text[20];
    FormatDisplayNumber(x, text, sizeof text);
    return QString::fromLatin1(text);
}

// Tries 15 to 21 significant digits and returns the first text that reads back to exactly x. The
// long double nearest 0.1 thus shows as "0.1", not with a tail of digits.
QString FullNumber(long double x) {
    // NaN equals nothing, itself included, so the read-back test below could never succeed.
    if (std::isnan(x)) return DisplayNumber(x);
    for (int digits = 15; digits < 22; ++digits) {
        QString text = printed("%.*Lg", digits, x);
        long double back = 0;
        if (readNumber(text.toStdString(), &back) && back == x) return text;
    }
    return printed("%.*Lg", 21, x);
}

// Offers fits one candidate after another, from most to least precise within each form, and
// returns the first one accepted.
QString FittedNumber(long double x, const std::function<bool(const QString &)> &fits) {
    QString shown = DisplayNumber(x);
    if (fits(shown) || std::isnan(x) || std::isinf(x)) return shown;
    // Fewer decimals first, as long as the number does not round away to zero; then
    // fewer significant digits, then the exponent form.
    for (int decimals = 9; decimals >= 0 && std::fabs(x) < 1e15L; --decimals) {
        QString text = printed("%.*Lf", decimals, x);
        // Zeros are trimmed only behind a decimal point: "2.500" becomes "2.5" and "2.000" becomes
        // "2", but "100" has to keep its zeros.
        if (text.contains(u'.')) {
            while (text.endsWith(u'0')) text.chop(1);
            if (text.endsWith(u'.')) text.chop(1);
        }
        // Tested before fits, so a nonzero number is never shown as zero. With 0.004, two decimals
        // give "0.00", trimmed to "0", and the search moves on to significant digits.
        if (x != 0 && (text == QLatin1String("0") || text == QLatin1String("-0"))) break;
        if (fits(text)) return text;
    }
    // For 1234567, "%.2Lg" gives "1.2e+06", and the last resort "%.0Le" gives "1e+06".
    for (const char *format : {"%.*Lg", "%.*Le"}) {
        for (int digits = 6; digits >= 0; --digits) {
            QString text = printed(format, digits, x);
            if (fits(text)) return text;
        }
    }
    // Returned without asking fits, so it may be wider than the room.
    return QStringLiteral("###");
}

QString CellDisplayText(const CellValue &value) {
    switch (value.kind) {
    case DW_CELL_NUMBER: return DisplayNumber(value.number);
    // The explicit size keeps text after an embedded zero byte.
    case DW_CELL_TEXT: return QString::fromUtf8(value.text.data(), static_cast<qsizetype>(value.text.size()));
    default: return QString();
    }
}

QString CellFullText(const CellValue &value) {
    return value.kind == DW_CELL_NUMBER ? FullNumber(value.number) : CellDisplayText(value);
}

// Blank input gives the default value. What readNumber refuses becomes text without its outer
// spaces: " 12 " is a number, "1,5" is text.
CellValue CellValueOfTyped(const QString &typed) {
    CellValue value;
    std::string text = typed.trimmed().toStdString();
    if (text.empty()) return value;
    if (readNumber(text, &value.number)) {
        value.kind = DW_CELL_NUMBER;
    } else {
        value.kind = DW_CELL_TEXT;
        value.text = text;
    }
    return value;
}

QString RowsToTabText(const CellRows &rows) {
    QString out;
    for (const auto &row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c) out += u'\t';
            const CellValue &value = row[c];
            // A tab, line end or quote inside a text would be taken for structure when read back,
            // so such a text is quoted and its quotes doubled: a"b becomes "a""b".
            if (value.kind == DW_CELL_TEXT && needsQuotes(value.text)) {
                QString text = CellFullText(value);
                text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
                out += u'"' + text + u'"';
            } else {
                out += CellFullText(value);
            }
        }
        out += u'\n';
    }
    return out;
}

CellRows TabTextToRows(const QString &text) {
    CellRows rows;
    std::vector<CellValue> row;
    QString field;
    // quoted holds only between the quotes; wasQuoted lasts until the field ends, so endField
    // still knows how to treat it.
    bool quoted = false, wasQuoted = false;
    auto endField = [&] {
        // A quoted field bypasses CellValueOfTyped: "12" in quotes stays text and outer spaces
        // survive. Empty quotes give an empty cell.
        CellValue value = wasQuoted ? CellValue{field.isEmpty() ? DW_CELL_EMPTY : DW_CELL_TEXT, 0,
                                                field.toStdString()}
                                    : CellValueOfTyped(field);
        row.push_back(std::move(value));
        field.clear();
        wasQuoted = false;
    };
    auto endRow = [&] {
        endField();
        rows.push_back(std::move(row));
        // A moved-from vector has unspecified content, so it is cleared before reuse.
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QChar c = text[i];
        if (quoted) {
            // The doubled quote must be tested before the closing one, or the first of the pair
            // would end the field.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty()) {
            // Only a quote at the start of a field opens quoting, so 5" keeps its quote as a plain
            // character.
            quoted = wasQuoted = true;
        } else if (c == u'\t') {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // Steps over the \n of a \r\n pair, which would otherwise add an empty row.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            endRow();
        } else {
            field += c;
        }
    }
    // Ends a last row that lacks a line end. Text ending in one leaves nothing pending and gains
    // no extra row, while "a\t" still yields its empty second cell.
    if (!field.isEmpty() || wasQuoted || !row.empty()) endRow();
    std::size_t width = 0;
    for (const auto &r : rows) width = std::max(width, r.size());
    // Pads short rows with default cells, so the result is a rectangle: rows of 3 and 1 cells both
    // end up with 3.
    for (auto &r : rows) r.resize(width);
    return rows;
}
