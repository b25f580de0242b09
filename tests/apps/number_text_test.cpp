// Numbers as CSV text, against the standard library that defines them: the shortest-text
// writer gives std::to_chars's text byte for byte over many kinds of doubles, and the
// reader's plain-number scan reads what std::from_chars reads and knows when the writer
// would give the same text back.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "apps/common/csv_fields.h"
#include "apps/common/shortest_number.h"

namespace {

double fromBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// The values that differ, at most a few of them shown.
struct Differences {
    std::size_t count = 0;
    std::size_t checked = 0;
    std::string shown;

    // With guess, through the guessing writer with that first guess; it comes back.
    void check(double x, int *guess = nullptr) {
        char expected[64];
        char room[kShortestSlack + kShortestRoom];
        std::memset(room, '#', sizeof room);
        const char *expectedEnd = std::to_chars(expected, expected + sizeof expected, x).ptr;
        char *start = room + kShortestSlack;
        const char *end = guess ? WriteShortestGuessing(x, guess, start) : WriteShortest(x, start);
        ++checked;
        std::string want(expected, static_cast<std::size_t>(expectedEnd - expected));
        std::string got(start, static_cast<std::size_t>(end - start));
        if (want == got) return;
        if (++count <= 5) {
            char bits[32];
            std::snprintf(bits, sizeof bits, "%a", x);
            shown += std::string(bits) + ": " + want + " but " + got + "\n";
        }
    }
};

TEST(ShortestNumber, SpecialValuesZerosAndSigns) {
    Differences d;
    for (double x : {0.0, -0.0, 1.0, -1.0, std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::lowest(), std::numeric_limits<double>::min(),
                     std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                     0.1, 0.3, 1e-5, 1e5, 1e16, 1e21, 1e22, 1e23, 123456.0, 0.0001234, 5e-324})
        d.check(x);
    EXPECT_EQ(d.count, 0u) << d.shown;
}

TEST(ShortestNumber, RandomBitPatterns) {
    Differences d;
    std::mt19937_64 random(20261221);
    for (int i = 0; i < 2000000; ++i) d.check(fromBits(random()));
    // Subnormals: exponent field zero.
    for (int i = 0; i < 200000; ++i) d.check(fromBits(random() & 0x800FFFFFFFFFFFFFull));
    EXPECT_EQ(d.count, 0u) << d.shown;
    EXPECT_EQ(d.checked, 2200000u);
}

TEST(ShortestNumber, WholeNumbersPowersAndTheirNeighbours) {
    Differences d;
    std::mt19937_64 random(7);
    // Whole numbers of every size, among them those past 2^53 that the fixed form writes
    // exactly, and the ones around the switch between fixed and exponent forms.
    for (int i = 0; i < 300000; ++i) {
        auto whole = static_cast<int64_t>(random() >> (random() % 64));
        d.check(static_cast<double>(whole));
        d.check(-static_cast<double>(whole));
        d.check(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 40)));
    }
    for (int e = -330; e <= 310; ++e) {
        const double p = std::pow(10.0, e);
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), -p, 5 * p, 2.5 * p})
            d.check(x);
    }
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), 3 * p})
            d.check(x);
    }
    EXPECT_EQ(d.count, 0u) << d.shown;
}

TEST(ShortestNumber, ShortDecimalsTiesAndComputedValues) {
    Differences d;
    std::mt19937_64 random(11);
    // Decimals of 1 to 17 digits as data holds them, read the way the reader reads them.
    for (int i = 0; i < 300000; ++i) {
        const int digits = 1 + static_cast<int>(random() % 17);
        const uint64_t limit = static_cast<uint64_t>(std::pow(10.0, digits));
        char text[64];
        std::snprintf(text, sizeof text, "%llue%d", static_cast<unsigned long long>(random() % limit),
                      static_cast<int>(random() % 80) - 40);
        double x = 0;
        std::from_chars(text, text + std::strlen(text), x);
        d.check(x);
    }
    // Small odd multiples of powers of two: exact decimals ending in 5, where the digits
    // are rounded at a tie.
    for (int k = 1; k <= 1074; ++k)
        for (int m : {1, 3, 5, 7, 9, 11, 13, 15, 17, 99, 12345})
            d.check(std::ldexp(static_cast<double>(m), -k));
    // Results of arithmetic: 16 and 17 digits.
    for (int i = 0; i < 200000; ++i) {
        const double x = 1.0 + ((static_cast<int64_t>(i) * 7919) % 32768) / 327.68;
        d.check(x);
        d.check(std::sqrt(x) * 2);
        d.check(1.0 / x);
    }
    EXPECT_EQ(d.count, 0u) << d.shown;
}

// Texts shaped like the numbers of data files: signs, leading and trailing zeros, points
// anywhere, up to 21 digits.
std::string plainNumberText(std::mt19937_64 &random) {
    std::string text;
    if (random() % 3 == 0) text += '-';
    const int digits = 1 + static_cast<int>(random() % 21);
    const int point = static_cast<int>(random() % (digits + 2)) - 1; // -1: no point
    const int zeros = random() % 4 == 0 ? static_cast<int>(random() % 4) : 0;
    for (int i = 0; i < digits; ++i) {
        if (i == point) text += '.';
        const bool zero = i < zeros || (random() % 5 == 0);
        text += static_cast<char>('0' + (zero ? 0 : random() % 10));
    }
    if (point == digits) text += '.';
    return text;
}

TEST(PlainNumberScan, ReadsWhatTheStandardReaderReadsAndKnowsTheWrittenText) {
    std::mt19937_64 random(42);
    std::vector<std::string> texts = {"0", "-0", "0.0", "00", "0.", ".5", "-.5", "5.", "-", ".", "-.",
                                      "100000", "10000", "0.0001", "0.001", "0.00012", "1.5", "1.50",
                                      "9007199254740992", "9007199254740993", "123456789012345",
                                      "1234567890123456", "0.1", "0.3", "1e5", "12a", "1.2.3"};
    for (int i = 0; i < 400000; ++i) texts.push_back(plainNumberText(random));
    std::size_t scanned = 0, canonical = 0;
    for (const std::string &text : texts) {
        const char *first = text.data(), *last = first + text.size();
        double scan = 0;
        bool same = false;
        const char *stop = csvfields::ScanPlainNumber(first, last, &scan, &same);
        if (stop != last) continue; // a longer text, or one left to the full reader
        ++scanned;
        double standard = 0;
        auto [ptr, ec] = std::from_chars(first, last, standard);
        ASSERT_TRUE(ec == std::errc() && ptr == last) << text;
        ASSERT_EQ(std::memcmp(&scan, &standard, sizeof scan), 0) << text;
        if (!same) continue;
        ++canonical;
        std::string written;
        csvfields::AppendNumber(scan, CsvFormat{}, &written);
        ASSERT_EQ(written, text);
    }
    // Most texts were read here, and many of them are written back as they are.
    EXPECT_GT(scanned, texts.size() / 2);
    EXPECT_GT(canonical, scanned / 10);
}

long double extendedFromBits(uint16_t signAndExponent, uint64_t significand) {
    long double x = 0;
    std::memcpy(&x, &significand, 8);
    std::memcpy(reinterpret_cast<unsigned char *>(&x) + 8, &signAndExponent, 2);
    return x;
}

TEST(NarrowToDouble, GivesTheFpusConversionWhereItAnswers) {
    std::mt19937_64 random(3);
    std::vector<long double> values = {0.0L, -0.0L, 1.0L, -2.5L, 0.1L, 1e300L, 1e-300L, 1e308L,
                                       1.7976931348623157e308L, 1.7976931348623158e308L,
                                       2.2250738585072014e-308L, 2.2250738585072011e-308L};
    for (int i = 0; i < 300000; ++i) {
        // Exponents around a double's range, significands with every pattern of the bits
        // that are rounded away (halfway cases among them).
        const auto exponent = static_cast<uint16_t>(16383 - 1100 + random() % 2200);
        uint64_t significand = random() | (uint64_t{1} << 63);
        if (i % 3 == 0) significand = (significand & ~uint64_t{0x7FF}) | 0x400;
        if (i % 5 == 0) significand |= 0x7FF;
        values.push_back(extendedFromBits(static_cast<uint16_t>(exponent | ((i & 1) << 15)), significand));
        values.push_back(extendedFromBits(static_cast<uint16_t>(random()), random())); // anything
    }
    std::size_t answered = 0;
    for (long double x : values) {
        double narrow = 0;
        if (!NarrowToDouble(x, &narrow)) continue;
        ++answered;
        const double fpu = static_cast<double>(x);
        ASSERT_EQ(std::memcmp(&narrow, &fpu, sizeof fpu), 0) << static_cast<double>(x);
    }
    EXPECT_GT(answered, values.size() / 3);
}

TEST(ShortestNumber, GuessingTheDigitsAfterThePointGivesTheSameText) {
    Differences d;
    std::mt19937_64 random(5);
    int guess = -1;
    for (int i = 0; i < 400000; ++i) {
        // Runs of decimals alike, as columns hold them, then anything.
        double x;
        if (i % 4 != 3) {
            const int decimals = 1 + (i / 1000) % 17;
            const auto limit = static_cast<unsigned long long>(std::pow(10.0, decimals));
            char text[64];
            std::snprintf(text, sizeof text, "%lld.%0*llu", static_cast<long long>(random() % 2000) - 1000,
                          decimals, static_cast<unsigned long long>(random() % limit));
            std::from_chars(text, text + std::strlen(text), x);
        } else {
            x = fromBits(random());
        }
        d.check(x, &guess);
        if (i % 97 == 0) guess = static_cast<int>(random() % 30) - 3; // wrong guesses too
    }
    for (int e = -30; e <= 30; ++e)
        for (int g = -1; g <= 23; ++g) {
            int given = g;
            d.check(std::pow(10.0, e), &given);
            given = g;
            d.check(std::nextafter(std::pow(10.0, e), 0.0), &given);
        }
    EXPECT_EQ(d.count, 0u) << d.shown;
}

} // namespace
