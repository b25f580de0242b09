// Number formatting: special values by their bit pattern, digit generation with one
// rounding, and the fixed, exponential and general formatters.
#include "support/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "support/intl.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the formatters read the 80-bit extended pattern");

namespace {

// ============================================================================
// Special values
// ============================================================================

// The text of a pattern that is not an ordinary number, or null.
const char *specialText(long double x) {
    unsigned char bytes[10];
    std::memcpy(bytes, &x, sizeof bytes);
    uint64_t mantissa;
    uint16_t signAndExponent;
    std::memcpy(&mantissa, bytes, 8);
    std::memcpy(&signAndExponent, bytes + 8, 2);
    const bool sign = signAndExponent & 0x8000;
    const uint16_t exponent = signAndExponent & 0x7FFF;
    const uint64_t top = uint64_t{1} << 63;
    const bool ordinaryExponent = exponent != 0 && exponent != 0x7FFF;

    if (exponent == 0x7FFF && !sign && mantissa == top) return "+Inf";
    if (exponent == 0x7FFF && sign && mantissa == top) return "-Inf";
    if (signAndExponent == 0xFFFF && mantissa == ~uint64_t{0}) return "Indefinite";
    if (exponent == 0x7FFF && (mantissa & ~top) != 0) return "N.a.N.";
    if (!(mantissa & top) && mantissa != 0 && ordinaryExponent) return "?UNNORMAL?";
    if (mantissa == 0 && ordinaryExponent) return "?ZERO?";
    if (exponent == 0x7FFF && !(mantissa & top)) return "?INF?";
    return nullptr;
}

// ============================================================================
// Digits
// ============================================================================

// Powers of ten up to 10^27 are exact in 64 mantissa bits.
constexpr int kExactPowers = 27;
long double exactPower(int k) {
    long double p = 1;
    for (int i = 0; i < k; ++i) p *= 10;
    return p;
}

long double powerOfTen(int k) {
    if (k >= 0 && k <= kExactPowers) return exactPower(k);
    if (k < 0 && k >= -kExactPowers) return 1 / exactPower(-k);
    return std::pow(10.0L, static_cast<long double>(k));
}

// m * 10^k with as few roundings as the range allows.
long double scaleByPowerOfTen(long double m, int k) {
    constexpr int kStep = 4000; // 10^4000 is well inside the extended range
    for (; k > kStep; k -= kStep) m *= std::pow(10.0L, static_cast<long double>(kStep));
    for (; k < -kStep; k += kStep) m /= std::pow(10.0L, static_cast<long double>(kStep));
    if (k >= 0 && k <= kExactPowers) return m * exactPower(k);
    if (k < 0 && k >= -kExactPowers) return m / exactPower(-k);
    return k > 0 ? m * std::pow(10.0L, static_cast<long double>(k))
                 : m / std::pow(10.0L, static_cast<long double>(-k));
}

// A short text built by appending and inserting; the first character is the spare digit
// that takes a carry and later becomes the sign.
struct Text {
    char c[160];
    int n = 0;

    void insert(int at, const char *s, int count) {
        count = std::min(count, static_cast<int>(sizeof c) - 1 - n);
        if (count <= 0) return;
        at = std::clamp(at, 0, n);
        std::memmove(c + at + count, c + at, static_cast<std::size_t>(n - at));
        std::memcpy(c + at, s, static_cast<std::size_t>(count));
        n += count;
    }
    void insert(int at, const char *s) { insert(at, s, static_cast<int>(std::strlen(s))); }
    void insertZeros(int at, int count) {
        for (int i = 0; i < count; ++i) insert(at, "0", 1);
    }
    void append(const char *s) { insert(n, s); }
};

// Appends the decimal digits of floor(v), at least minDigits of them.
void appendDigits(Text &t, long double v, int minDigits) {
    constexpr long double kLimit = 1e36L; // far beyond any field; keeps the integer exact
    unsigned __int128 whole = 0;
    if (v >= 1) whole = static_cast<unsigned __int128>(std::floor(std::min(v, kLimit)));
    char reversed[48];
    int k = 0;
    do {
        reversed[k++] = static_cast<char>('0' + static_cast<int>(whole % 10));
        whole /= 10;
    } while (whole != 0);
    while (k < minDigits && k < static_cast<int>(sizeof reversed)) reversed[k++] = '0';
    while (k > 0) {
        char digit = reversed[--k];
        t.insert(t.n, &digit, 1);
    }
}

// Drops the last digit, rounding half up into the digits before it.
void roundOnce(Text &t) {
    if (t.n <= 1) return;
    char dropped = t.c[--t.n];
    if (dropped < '5') return;
    for (int i = t.n - 1; i >= 0; --i) {
        if (t.c[i] != '9') {
            ++t.c[i];
            return;
        }
        t.c[i] = '0';
    }
}

// The separator as set (at most 3 characters); a full stop when the setting is empty, so
// that digits never run together.
void separator(char (&sep)[4]) {
    DecimalSeparator(sep, sizeof sep);
    if (!sep[0]) std::strcpy(sep, ".");
}

void fill(char *buf, uint16_t size, char c) {
    std::memset(buf, c, size - 1u);
    buf[size - 1] = '\0';
}

void copyCut(const char *text, int length, char *buf, uint16_t size) {
    int count = std::min(length, static_cast<int>(size) - 1);
    std::memcpy(buf, text, static_cast<std::size_t>(std::max(count, 0)));
    buf[std::max(count, 0)] = '\0';
}

// Step shared by both forms: the spare digit becomes the sign, which is shown for a
// negative number or with ShowPlusSign.
void finish(Text &t, bool negative, uint16_t flags, char *buf, uint16_t size) {
    t.c[0] = negative ? '-' : '+';
    int from = negative || (flags & ShowPlusSign) ? 0 : 1;
    copyCut(t.c + from, t.n - from, buf, size);
}

int exponentTextLength(int e) {
    int magnitude = e < 0 ? -e : e;
    if (magnitude <= 9) return 2;
    if (magnitude <= 99) return 3;
    if (magnitude <= 999) return 4;
    if (magnitude <= 9999) return 5;
    return 6;
}

// Removes trailing zeros after the separator, then a separator left at the end ("0" when
// it was the whole text).
void dropTrailingZeros(std::string &text, const char *sep) {
    if (text.find(sep) == std::string::npos) return;
    while (!text.empty() && text.back() == '0') text.pop_back();
    std::size_t sepLength = std::strlen(sep);
    if (text.size() >= sepLength && text.compare(text.size() - sepLength, sepLength, sep) == 0) {
        text.erase(text.size() - sepLength);
        if (text.empty()) text.push_back('0');
    }
}

// The general form's clean-up of an exponential text: the mantissa loses its trailing
// zeros, the exponent stays.
void cleanExponential(char *buf, const char *sep) {
    std::string text = buf;
    std::size_t letter = text.find_last_of("eE");
    std::string exponent = letter == std::string::npos ? "" : text.substr(letter);
    std::string mantissa = text.substr(0, letter);
    dropTrailingZeros(mantissa, sep);
    text = mantissa + exponent;
    std::memcpy(buf, text.c_str(), text.size() + 1); // never longer than before
}

} // namespace

// ============================================================================
// Decomposition
// ============================================================================

DecomposedNumber DecomposeNumber(long double x, int digits) {
    DecomposedNumber n{};
    n.magnitude = std::fabs(x);
    n.negative = x < 0;
    n.digits = std::clamp(digits, 0, 19);
    if (n.magnitude == 0) return n;
    long double logarithm = std::log10(n.magnitude);
    long double e = std::floor(logarithm);
    n.carry = logarithm - e > 0.99L;
    if (logarithm < 0) {
        // A power of ten that the logarithm missed by rounding.
        long double c = std::ceil(logarithm);
        if (c != logarithm && c - logarithm < std::fabs(c) * 0x1p-32L) {
            e = c;
            n.carry = false;
        }
    }
    n.exponent = static_cast<int>(e);
    // A logarithm that fell just short of a power of ten above: the digits would not fit.
    if (n.exponent > -4900 && n.exponent < 4931 && n.magnitude >= powerOfTen(n.exponent + 1)) {
        ++n.exponent;
        n.carry = false;
    }
    return n;
}

// ============================================================================
// Formatters
// ============================================================================

// A carry out of the leading digit always moves the exponent up by one; the carry flag of
// the decomposition only says that this may happen.

uint16_t FormatFixed(long double x, char *buf, uint16_t size, int16_t decimals, uint16_t flags) {
    if (!buf || size == 0) return FormatTooLarge;
    if (const char *special = specialText(x)) {
        copyCut(special, static_cast<int>(std::strlen(special)), buf, size);
        return FormatSpecial;
    }
    DecomposedNumber n = DecomposeNumber(x, decimals);
    const int d = n.digits;
    const int room = size < 22 ? size - 3 : 19;
    if (n.exponent + 1 + d > room) {
        fill(buf, size, '>');
        return FormatTooLarge;
    }
    uint16_t result = FormatOk;
    if (n.exponent < -d) {
        if (!(flags & TinyAsZero)) {
            fill(buf, size, '<');
            return FormatTooSmall;
        }
        n = DecomposeNumber(0.0L, d);
        result = FormatTooSmall;
    }

    Text t;
    t.append("0");
    appendDigits(t, scaleByPowerOfTen(n.magnitude, d + 1), n.exponent + d + 2);
    roundOnce(t);
    if (t.c[0] != '0') {
        t.insert(0, "0");
        ++n.exponent;
    }
    int integerDigits = n.exponent + 1;
    if (integerDigits < 0) {
        t.insertZeros(1, -integerDigits);
        integerDigits = 0;
    }
    char sep[4];
    separator(sep);
    if (d > 0) t.insert(1 + integerDigits, sep);
    if (integerDigits == 0 && LeadingZero()) t.insert(1, "0");
    finish(t, n.negative, flags, buf, size);

    if (n.exponent < -2 && result == FormatOk) return FormatImprecise;
    return result;
}

uint16_t FormatExponential(long double x, char *buf, uint16_t size, int16_t decimals,
                           uint16_t flags) {
    if (!buf || size == 0) return FormatTooLarge;
    if (const char *special = specialText(x)) {
        copyCut(special, static_cast<int>(std::strlen(special)), buf, size);
        return FormatSpecial;
    }
    int wanted = decimals + 1;
    if (flags & Engineering) wanted = std::max(wanted, 4);
    DecomposedNumber n = DecomposeNumber(x, std::max(wanted, 1));
    const int d = n.digits;
    const int room = size >= 27 ? 19 : size - 4 - exponentTextLength(n.exponent);
    if (d > room) {
        fill(buf, size, '>');
        return FormatTooLarge;
    }
    int shift = (flags & Engineering) ? ((n.exponent % 3) + 3) % 3 : 0;

    Text t;
    t.append("0");
    appendDigits(t, scaleByPowerOfTen(n.magnitude, d - n.exponent), d + 1);
    roundOnce(t);
    if (t.c[0] != '0') {
        t.insert(0, "0");
        t.n = 1 + d;
        ++n.exponent;
        if (flags & Engineering) shift = (shift + 1) % 3;
    }
    char sep[4];
    separator(sep);
    t.insert(1 + shift + 1, sep);
    if (n.magnitude != 0) {
        char exponent[16];
        std::snprintf(exponent, sizeof exponent, "%c%s%d", (flags & UpperCaseE) ? 'E' : 'e',
                      n.exponent >= 0 ? "+" : "", n.exponent - shift);
        t.append(exponent);
    }
    finish(t, n.negative, flags, buf, size);
    return FormatOk;
}

uint16_t FormatNumber(long double x, char *buf, uint16_t size, int16_t decimals, uint16_t flags) {
    uint16_t r = FormatFixed(x, buf, size, decimals, flags);
    if (r == FormatSpecial || size == 0 || !buf) return r;
    char sep[4];
    separator(sep);

    std::string kept;
    char *exponential = buf;
    std::string second;
    if (r == FormatOk) {
        std::string fixed = buf;
        dropTrailingZeros(fixed, sep);
        std::memcpy(buf, fixed.c_str(), fixed.size() + 1);
        if (fixed.size() <= static_cast<std::size_t>(std::max<int>(decimals, 0)) + 4) return r;
        kept = fixed;
        second.assign(size, '\0');
        exponential = second.data();
    }
    FormatExponential(x, exponential, size, decimals, flags);
    cleanExponential(exponential, sep);
    if (exponential != buf && kept.size() < std::strlen(exponential))
        std::memcpy(buf, exponential, std::strlen(exponential) + 1);
    return r;
}
