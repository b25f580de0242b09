// The shortest text of a double that reads back to it, laid out as std::to_chars lays it
// out. The digits are the shortest ones that read back to the number, the nearest of them
// on a choice (ties to even), from the packaged shortest-digits kernel.
#include "apps/common/shortest_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <fmt/format.h> // header-only (the build defines FMT_HEADER_ONLY)

namespace {

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Eight decimal digits of v < 10^8, leading zeros included.
inline void writeEight(uint32_t v, char *out) {
    const uint32_t high = v / 10000, low = v % 10000;
    std::memcpy(out, kPairs + 2 * (high / 100), 2);
    std::memcpy(out + 2, kPairs + 2 * (high % 100), 2);
    std::memcpy(out + 4, kPairs + 2 * (low / 100), 2);
    std::memcpy(out + 6, kPairs + 2 * (low % 100), 2);
}

constexpr uint64_t kPowers[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                100000000000ull, 1000000000000ull, 10000000000000ull,
                                100000000000000ull, 1000000000000000ull, 10000000000000000ull,
                                100000000000000000ull, 1000000000000000000ull};

// The 17 digits of v < 10^17, leading zeros included, in the 17 bytes before end. Only
// stores: the layout below never reads back a wide piece of what was just stored, which
// would wait for the stores to drain.
inline void writeSeventeen(uint64_t v, char *end) {
    const auto top = static_cast<uint32_t>(v / 100000000);
    writeEight(static_cast<uint32_t>(v % 100000000), end - 8);
    writeEight(top % 100000000, end - 16);
    end[-17] = static_cast<char>('0' + top / 100000000);
}

// How many decimal digits 0 < v < 10^18 has.
inline int digitCount(uint64_t v) {
    const int guess = ((64 - __builtin_clzll(v)) * 1233) >> 12; // about log10(v)
    return guess + (v >= kPowers[guess] ? 1 : 0);
}

// The decimal digits of v at out, their count returned.
int writeDigits(unsigned __int128 v, char *out) {
    char reversed[40];
    char *p = reversed + sizeof reversed;
    do {
        *--p = static_cast<char>('0' + static_cast<unsigned>(v % 10));
        v /= 10;
    } while (v != 0);
    const int n = static_cast<int>(reversed + sizeof reversed - p);
    std::memcpy(out, p, static_cast<std::size_t>(n));
    return n;
}

// From 2^53 on every double is a whole number that the fixed form writes exactly (the
// nearest text of that length), not as its shortest digits followed by zeros.
constexpr double kFirstInexactWhole = 9007199254740992.0;

char *writeWhole(double magnitude, char *out) {
    int exponent = 0;
    double fraction = std::frexp(magnitude, &exponent); // magnitude = fraction * 2^exponent
    auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    unsigned __int128 whole = static_cast<unsigned __int128>(mantissa) << (exponent - 53);
    return out + writeDigits(whole, out);
}

constexpr int kMostDecimals = static_cast<int>(std::size(kExactTens)) - 1;
constexpr auto kSureSignificands = static_cast<uint64_t>(kExactTens[kSureDigits]); // 10^15

// The text of x, not 0 and finite, whose magnitude reads as significand * 10^exponent
// (significand without trailing zeros), laid out as std::to_chars lays it out.
char *layOut(double x, uint64_t significand, int exponent, char *out);

// The shortest digits of magnitude, trailing zeros removed.
void shortestDigits(double magnitude, uint64_t *significand, int *exponent) {
    const auto decimal = fmt::detail::dragonbox::to_decimal(magnitude);
    *significand = decimal.significand;
    *exponent = decimal.exponent; // magnitude reads as significand * 10^exponent
    while (*significand % 10 == 0) {
        *significand /= 10;
        ++*exponent;
    }
}

} // namespace

char *WriteShortest(double x, char *out) {
    if (!std::isfinite(x) || x == 0) return std::to_chars(out, out + kShortestRoom, x).ptr;
    uint64_t significand;
    int exponent;
    shortestDigits(std::fabs(x), &significand, &exponent);
    return layOut(x, significand, exponent, out);
}

char *WriteShortestGuessing(double x, int *decimals, char *out) {
    if (!std::isfinite(x) || x == 0) return std::to_chars(out, out + kShortestRoom, x).ptr;
    const double magnitude = std::fabs(x);
    if (*decimals >= 0 && *decimals <= kMostDecimals) {
        // The whole number that x times 10^decimals is near, when that reads back as x:
        // both factors exact, the one division rounds as reading the decimal does.
        const double scaled = magnitude * kExactTens[*decimals];
        if (scaled < kFirstInexactWhole) {
            auto whole = static_cast<uint64_t>(scaled + 0.5);
            if (whole != 0 && static_cast<double>(whole) / kExactTens[*decimals] == magnitude) {
                int exponent = -*decimals;
                while (whole % 10 == 0) {
                    whole /= 10;
                    ++exponent;
                }
                if (whole < kSureSignificands) return layOut(x, whole, exponent, out);
            }
        }
    }
    uint64_t significand;
    int exponent;
    shortestDigits(magnitude, &significand, &exponent);
    *decimals = significand < kSureSignificands && -exponent <= kMostDecimals
                    ? (exponent < 0 ? -exponent : 0) : -1;
    return layOut(x, significand, exponent, out);
}

namespace {

char *layOut(double x, uint64_t significand, int exponent, char *out) {
    const double magnitude = std::fabs(x);
    const int n = digitCount(significand);
    const int scientific = exponent + n - 1; // the exponent of the first digit
    const int absolute = scientific < 0 ? -scientific : scientific;
    const int scientificLength = n + (n > 1 ? 1 : 0) + 2 + (absolute >= 100 ? 3 : 2);
    const int fixedLength = exponent >= 0 ? n + exponent : scientific >= 0 ? n + 1 : n + 1 - scientific;

    // The sign goes in last: the digits' leading zeros spill over the bytes before them.
    char *const start = out;
    const bool negative = std::signbit(x);
    char *p = out + (negative ? 1 : 0);
    char *end;
    if (fixedLength <= scientificLength && exponent >= 0) {
        if (magnitude >= kFirstInexactWhole) {
            end = writeWhole(magnitude, p);
        } else {
            std::memset(p + n, '0', 24);
            writeSeventeen(significand, p + n);
            end = p + n + exponent;
        }
    } else if (fixedLength <= scientificLength && scientific >= 0) {
        // The digits one place to the right, then the whole part back in front of the point,
        // a byte at a time (a wide copy would wait for the digits' stores to drain).
        const int whole = scientific + 1;
        writeSeventeen(significand, p + n + 1);
        volatile char *move = p;
        for (int i = 0; i < whole; ++i) move[i] = move[i + 1];
        p[whole] = '.';
        end = p + n + 1;
    } else if (fixedLength <= scientificLength) {
        const int zeros = -scientific - 1;
        std::memset(p + 2, '0', 4);
        writeSeventeen(significand, p + 2 + zeros + n);
        p[0] = '0';
        p[1] = '.';
        end = p + 2 + zeros + n;
    } else {
        if (n > 1) {
            writeSeventeen(significand, p + n + 1);
            p[0] = p[1];
            p[1] = '.';
            end = p + n + 1;
        } else {
            writeSeventeen(significand, p + 1);
            end = p + 1;
        }
        *end++ = 'e';
        *end++ = scientific < 0 ? '-' : '+';
        if (absolute >= 100) *end++ = static_cast<char>('0' + absolute / 100);
        std::memcpy(end, kPairs + 2 * (absolute % 100), 2);
        end += 2;
    }
    if (negative) *start = '-';
    return end;
}

} // namespace
