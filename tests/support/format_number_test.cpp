// Number formatting: the general form's examples, the fixed and exponential forms, special
// bit patterns, the separator and leading-zero settings, and a round-trip check.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/intl_fixture.h"
#include "support/number_format.h"

namespace {

// A real from its sign-and-exponent word and its 64-bit mantissa.
long double pattern(uint16_t signAndExponent, uint64_t mantissa) {
    // Ten bytes are copied into a type that may take more, so the rest is given a defined value
    // first.
    long double x = 0;
    unsigned char bytes[10];
    // This is the layout of the 80-bit extended real in little-endian order: the mantissa in the
    // low eight bytes, the sign and exponent in the two above. The pattern tests need a long
    // double of that format.
    std::memcpy(bytes, &mantissa, 8);
    std::memcpy(bytes + 8, &signAndExponent, 2);
    std::memcpy(&x, bytes, sizeof bytes);
    return x;
}

// In this format the top bit of the mantissa, the integer part, is stored and not implied. With
// the largest exponent and nothing else set it means infinity.
constexpr uint64_t kTop = uint64_t{1} << 63;

struct Formatted {
    std::string text;
    uint16_t result;
};

using Formatter = uint16_t (*)(long double, char *, uint16_t, int16_t, uint16_t);

// Runs one formatter on a buffer filled with a visible character, so a missing terminator inside
// the field shows up as a text that is too long. The size passed must not exceed the 128 bytes of
// the buffer.
Formatted run(Formatter f, long double x, uint16_t size, int16_t decimals, uint16_t flags) {
    char buf[128];
    std::memset(buf, '#', sizeof buf);
    uint16_t result = f(x, buf, size, decimals, flags);
    EXPECT_LT(std::strlen(buf), static_cast<std::size_t>(size)) << "field overrun";
    return {buf, result};
}

// A field of 20 leaves room for 17 digits, and with 10 decimals that is seven before the
// separator. The examples of the general form depend on these numbers.
Formatted general(long double x) { return run(FormatNumber, x, 20, 10, TinyAsZero); }
// The default field of 40 is wide enough that the limit of 19 digits applies and not the width;
// tests about width pass their own size.
Formatted fixed(long double x, int16_t decimals, uint16_t flags = 0, uint16_t size = 40) {
    return run(FormatFixed, x, size, decimals, flags);
}
Formatted exponential(long double x, int16_t decimals, uint16_t flags = 0, uint16_t size = 40) {
    return run(FormatExponential, x, size, decimals, flags);
}

// Settings as the tests need them: a full stop and a leading zero unless a test says else.
class Formatting : public IntlTest {
protected:
    // The base fixture goes first and these entries are then set over it. A test that changes an
    // entry later calls ForgetIntlSettings, so that the new value is read.
    void SetUp() override {
        IntlTest::SetUp();
        winIni("sDecimal", ".");
        winIni("iLzero", "1");
    }
};

// ---- The general form ----

TEST_F(Formatting, GeneralFormExamples) {
    // Trailing zeros are dropped from the text. 0.05 stays fixed, while 0.005 counts as imprecise
    // with ten decimals and moves to the exponential form. 1e10 needs 11 + 10 = 21 digits where 17
    // fit, so it moves too, and 0.999999999999 rounds up to 1.
    struct Row {
        long double x;
        const char *text;
    } rows[] = {
        {0.0L, "0"},
        {2.5L, "2.5"},
        {-2.5L, "-2.5"},
        {0.05L, "0.05"},
        {0.005L, "5e-3"},
        {1e10L, "1e+10"},
        {1e-12L, "1e-12"},
        {12345.6789L, "12345.6789"},
        {0.999999999999L, "1"},
        {pattern(0xFFFF, ~uint64_t{0}), "Indefinite"},
    };
    for (const Row &row : rows) EXPECT_EQ(general(row.x).text, row.text) << (double)row.x;
}

TEST_F(Formatting, GeneralFormResults) {
    EXPECT_EQ(general(2.5L).result, FormatOk);
    EXPECT_EQ(general(0.005L).result, FormatImprecise); // from the fixed attempt
    // The result describes the fixed attempt, not the final text: 1e+10 was written in full, yet
    // FormatTooLarge is returned. A caller must not take a result other than FormatOk to mean that
    // the text is unusable.
    EXPECT_EQ(general(1e10L).result, FormatTooLarge);
    EXPECT_EQ(general(1e-12L).result, FormatTooSmall);
    EXPECT_EQ(general(pattern(0x7FFF, kTop)).result, FormatSpecial);
}

TEST_F(Formatting, GeneralFormMoreCases) {
    struct Row {
        long double x;
        const char *text;
    } rows[] = {
        {-0.0L, "0"},
        {1.0L, "1"},
        {100.0L, "100"},
        {-0.005L, "-5e-3"},
        {0.0123L, "0.0123"},
        {1e-300L, "1e-300"},
        {-1.5e300L, "-1.5e+300"},
        {123456789.0L, "1.23456789e+8"},                // 19 digits do not fit
        {1234567.123456789L, "1234567.123456789"}, // longer fixed text stays
        {-123.45678901234L, "-1.2345678901e+2"},   // a shorter fixed text gives way
        {3e-11L, "3e-11"},
    };
    for (const Row &row : rows) EXPECT_EQ(general(row.x).text, row.text) << (double)row.x;
}

TEST_F(Formatting, CommaSeparator) {
    winIni("sDecimal", ",");
    ForgetIntlSettings();
    EXPECT_EQ(general(2.5L).text, "2,5");
    EXPECT_EQ(general(0.005L).text, "5e-3");
    EXPECT_EQ(general(1234.5e20L).text, "1,2345e+23");
    EXPECT_EQ(fixed(-2.25L, 3).text, "-2,250");
}

TEST_F(Formatting, LongerSeparatorIsKeptToThreeCharacters) {
    // The entry is one character too long and loses its last one; the rest is used whole between
    // the digits.
    winIni("sDecimal", "<->x");
    ForgetIntlSettings();
    EXPECT_EQ(fixed(2.5L, 1).text, "2<->5");
    EXPECT_EQ(general(2.5L).text, "2<->5");
}

TEST_F(Formatting, NoLeadingZero) {
    winIni("iLzero", "0");
    ForgetIntlSettings();
    EXPECT_EQ(fixed(0.25L, 10).text, ".2500000000");
    EXPECT_EQ(general(0.25L).text, ".25");
    EXPECT_EQ(fixed(-0.25L, 2).text, "-.25");
    // The setting affects a lone zero before the separator, not other digits there.
    EXPECT_EQ(fixed(1.25L, 2).text, "1.25");
}

// ---- The fixed form ----

TEST_F(Formatting, FixedForm) {
    // 0.125 is exact in binary, so it is a true tie and shows the rounding. 1e18 with no decimals
    // has 19 digits, as does 12345678901234567 with two, and both just fit. For 0.1 with 19
    // decimals the zero in front takes no digit from the room.
    struct Row {
        long double x;
        int16_t decimals;
        uint16_t flags;
        const char *text;
        uint16_t result;
    } rows[] = {
        {2.5L, 2, 0, "2.50", FormatOk},
        {-2.5L, 2, 0, "-2.50", FormatOk},
        {2.5L, 2, ShowPlusSign, "+2.50", FormatOk},
        {0.0L, 3, ShowPlusSign, "+0.000", FormatOk},
        {0.125L, 2, 0, "0.13", FormatOk},       // half up
        {0.124L, 2, 0, "0.12", FormatOk},
        {999.5L, 0, 0, "1000", FormatOk},
        {9.96L, 1, 0, "10.0", FormatOk},
        {0.96L, 1, 0, "1.0", FormatOk},         // the carry reaches the units
        {123.456L, 0, 0, "123", FormatOk},
        {0.05L, 10, 0, "0.0500000000", FormatOk},
        {0.005L, 10, 0, "0.0050000000", FormatImprecise},
        {0.0049L, 3, 0, "0.005", FormatImprecise},
        {-0.0L, 2, 0, "0.00", FormatOk},
        {1e18L, 0, 0, "1000000000000000000", FormatOk},
        {12345678901234567.0L, 2, 0, "12345678901234567.00", FormatOk},
        {0.1L, 19, 0, "0.1000000000000000000", FormatOk},
    };
    for (const Row &row : rows) {
        Formatted f = fixed(row.x, row.decimals, row.flags);
        EXPECT_EQ(f.text, row.text) << (double)row.x << " with " << row.decimals;
        EXPECT_EQ(f.result, row.result) << (double)row.x << " with " << row.decimals;
    }
}

TEST_F(Formatting, FixedFormTooLarge) {
    Formatted f = fixed(1e20L, 10, 0, 20);
    // A number that does not fit fills the whole field but for the terminator, so 20 characters
    // give 19 marks.
    EXPECT_EQ(f.text, std::string(19, '>'));
    EXPECT_EQ(f.result, FormatTooLarge);
    // Room is the size less 3 below 22 characters, else 19 digits.
    EXPECT_EQ(fixed(12345.0L, 2, 0, 10).text, "12345.00");
    // A field of 10 has room for 7 digits: 12345 with two decimals needs 7 and fits, 123456 needs
    // 8. The 3 held back are enough for a sign, the separator and the terminator.
    EXPECT_EQ(fixed(123456.0L, 2, 0, 10).text, std::string(9, '>'));
    // With two decimals 1e17 needs 18 + 2 = 20 digits, one over the limit of 19, and 1e16 needs
    // exactly 19.
    EXPECT_EQ(fixed(1e17L, 2, 0, 40).result, FormatTooLarge);
    EXPECT_EQ(fixed(1e16L, 2, 0, 40).text, "10000000000000000.00");
}

TEST_F(Formatting, FixedFormTooSmall) {
    Formatted lessThan = fixed(1e-12L, 10, 0, 20);
    EXPECT_EQ(lessThan.text, std::string(19, '<'));
    EXPECT_EQ(lessThan.result, FormatTooSmall);
    Formatted zero = fixed(1e-12L, 10, TinyAsZero, 20);
    EXPECT_EQ(zero.text, "0.0000000000");
    // The flag changes the text but not the result, so a caller can still tell a tiny number from
    // a real zero.
    EXPECT_EQ(zero.result, FormatTooSmall);
    EXPECT_EQ(fixed(-1e-12L, 10, TinyAsZero, 20).text, "0.0000000000"); // zero has no sign
    // 0.00049 is less than half a unit of the third decimal and would round to nothing, whereas
    // 0.0049 above still gives 0.005.
    EXPECT_EQ(fixed(0.00049L, 3, 0, 8).text, std::string(7, '<'));
}

TEST_F(Formatting, TinyFieldsStayTerminated) {
    // 2.50 has three digits and needs a size of 3 + 3 = 6, so the sizes 1 to 5 are all too small.
    for (uint16_t size = 1; size < 6; ++size) {
        SCOPED_TRACE(size);
        EXPECT_EQ(fixed(2.5L, 2, 0, size).result, FormatTooLarge);
        // The results are not looked at here; the check is the one inside run, that the terminator
        // lies within the field.
        run(FormatNumber, 123.25L, size, 10, TinyAsZero);
        run(FormatExponential, 123.25L, size, 3, 0);
    }
    char untouched = 'x';
    // With size 0 there is no place even for a terminator, so the buffer must not be touched at
    // all.
    EXPECT_EQ(FormatFixed(1.0L, &untouched, 0, 2, 0), FormatTooLarge);
    EXPECT_EQ(untouched, 'x');
}

// ---- The exponential form ----

TEST_F(Formatting, ExponentialForm) {
    // The decimals are the digits after the first significant one. In the engineering form that
    // number of digits stays while the separator moves to make the exponent a multiple of 3:
    // 12345.6789 with 3 has four digits, 12.35e+3. Rounding comes before that choice, so 999.96
    // becomes 1.000e+3. With no decimals the separator is still written.
    struct Row {
        long double x;
        int16_t decimals;
        uint16_t flags;
        const char *text;
    } rows[] = {
        {12345.6789L, 3, 0, "1.235e+4"},
        {12345.6789L, 3, UpperCaseE, "1.235E+4"},
        {12345.6789L, 3, ShowPlusSign, "+1.235e+4"},
        {-0.00012345L, 2, 0, "-1.23e-4"},
        {1.0L, 2, 0, "1.00e+0"},
        {9.996L, 2, 0, "1.00e+1"},
        {9.6L, 0, 0, "1.e+1"},                      // the carry reaches a new digit
        {0.0L, 3, 0, "0.000"},                      // zero has no exponent
        {1e-12L, 10, 0, "1.0000000000e-12"},
        {1e300L, 2, 0, "1.00e+300"},
        {12345.6789L, 3, Engineering, "12.35e+3"},
        {0.000123456L, 3, Engineering, "123.5e-6"},
        {999.96L, 3, Engineering, "1.000e+3"},
        {1.5L, 0, Engineering, "1.500e+0"},         // at least 4 significant digits
        {-1234567.0L, 5, Engineering, "-1.23457e+6"},
        {0.5L, 3, Engineering, "500.0e-3"},
    };
    for (const Row &row : rows) {
        Formatted f = exponential(row.x, row.decimals, row.flags);
        EXPECT_EQ(f.text, row.text) << (double)row.x << " with " << row.decimals;
        EXPECT_EQ(f.result, FormatOk);
    }
}

TEST_F(Formatting, ExponentialFormTooLarge) {
    // Room: the size less 4 and the exponent's length; 19 from 27 characters on.
    Formatted f = exponential(1.5L, 10, 0, 16);
    EXPECT_EQ(f.text, std::string(15, '>'));
    EXPECT_EQ(f.result, FormatTooLarge);
    // Ten decimals mean 11 significant digits. The exponent +0 has length 2, so size 17 leaves 17
    // - 4 - 2 = 11 and fits, while 16 leaves 10. With +10 the length is 3, and the same number of
    // digits needs size 18.
    EXPECT_EQ(exponential(1.5L, 10, 0, 17).text, "1.5000000000e+0");
    EXPECT_EQ(exponential(1.5e10L, 10, 0, 17).result, FormatTooLarge);
    EXPECT_EQ(exponential(1.5e10L, 10, 0, 18).text, "1.5000000000e+10");
    // At most 19 significant digits.
    EXPECT_EQ(exponential(1.5L, 30, 0, 40).text, "1.5" + std::string(17, '0') + "e+0");
}

// ---- Special values ----

TEST_F(Formatting, SpecialPatterns) {
    // These values cannot all come out of ordinary arithmetic, so they are built bit by bit. The
    // sign bit turns +Inf into -Inf, but makes no difference to N.a.N. A clear top mantissa bit
    // with an ordinary exponent is an unnormal, or a false zero when the mantissa is empty.
    struct Row {
        long double x;
        const char *text;
    } rows[] = {
        {pattern(0x7FFF, kTop), "+Inf"},
        {pattern(0xFFFF, kTop), "-Inf"},
        {pattern(0xFFFF, ~uint64_t{0}), "Indefinite"},
        {pattern(0x7FFF, kTop | 1), "N.a.N."},
        {pattern(0xFFFF, kTop | (kTop >> 1)), "N.a.N."}, // the processor's own indefinite
        {pattern(0x7FFF, 5), "N.a.N."},
        {pattern(0x3FFF, 0x1234), "?UNNORMAL?"},
        {pattern(0x3FFF, 0), "?ZERO?"},
        {pattern(0x7FFF, 0), "?INF?"},
    };
    for (const Row &row : rows) {
        // The three forms must agree, as a special value is named before digits, decimals or flags
        // matter.
        for (Formatter f : {FormatFixed, FormatExponential, FormatNumber}) {
            Formatted out = run(f, row.x, 20, 10, TinyAsZero);
            EXPECT_EQ(out.text, row.text);
            EXPECT_EQ(out.result, FormatSpecial);
        }
    }
    // A name too long for the field is cut to fit, four characters and the terminator, and not
    // replaced by marks.
    EXPECT_EQ(run(FormatNumber, pattern(0xFFFF, ~uint64_t{0}), 5, 10, 0).text, "Inde");
    // A denormal (exponent field 0) is an ordinary number.
    EXPECT_EQ(exponential(pattern(0x0000, 1), 2, 0).result, FormatOk);
}

TEST_F(Formatting, Infinities) {
    EXPECT_EQ(general(HUGE_VALL).text, "+Inf");
    EXPECT_EQ(general(-HUGE_VALL).text, "-Inf");
}

// ---- Decomposition ----

TEST(Decomposition, PowersOfTenKeepTheirExponent) {
    // Powers of ten are where an exponent worked out from a logarithm is easily one off, so a run
    // of them on both sides of zero is checked.
    for (int k = -40; k <= 40; ++k) {
        long double x = std::strtold(("1e" + std::to_string(k)).c_str(), nullptr);
        DecomposedNumber n = DecomposeNumber(x, 5);
        EXPECT_EQ(n.exponent, k) << k;
        EXPECT_FALSE(n.carry) << k;
    }
}

TEST(Decomposition, Fields) {
    DecomposedNumber zero = DecomposeNumber(0.0L, 30);
    EXPECT_EQ(zero.exponent, 0);
    EXPECT_FALSE(zero.carry);
    // The number of digits is brought into the range 0 to 19: 30 becomes 19 here, and -3 becomes 0
    // below.
    EXPECT_EQ(zero.digits, 19);
    DecomposedNumber n = DecomposeNumber(-0.999999999999L, -3);
    EXPECT_TRUE(n.negative);
    // Rounded to no decimals, 9.99... becomes 10, one digit more. The exponent stays at -1 and the
    // carry is reported apart, so whoever writes the number has to add it.
    EXPECT_EQ(n.exponent, -1);
    EXPECT_TRUE(n.carry);
    EXPECT_EQ(n.digits, 0);
    EXPECT_NEAR(static_cast<double>(n.magnitude), 0.999999999999, 1e-15);
    EXPECT_FALSE(DecomposeNumber(-0.0L, 2).negative);
    EXPECT_EQ(DecomposeNumber(9.5L, 2).exponent, 0);
    EXPECT_FALSE(DecomposeNumber(9.5L, 2).carry);
    // The smallest denormal is 2 to the power -16445, about 3.6e-4951, so the exponent must hold
    // at the very end of the range too.
    EXPECT_EQ(DecomposeNumber(pattern(0x0000, 1), 2).exponent, -4951);
}

// ---- Round trip ----

// Every text reads back within half a unit of its last digit.
TEST_F(Formatting, TextsReadBackToTheirValue) {
    // The generator starts from a fixed value, so each run tests the same 3000 numbers and a
    // failure can be repeated.
    unsigned state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xFFFF;
    };
    for (int i = 0; i < 3000; ++i) {
        // The exponents run from -30 to 29 and the mantissa from 1 to just under 10, which takes
        // the fixed form past both ends of its range.
        int exponent = static_cast<int>(next() % 60) - 30;
        long double mantissa = 1.0L + static_cast<long double>(next()) / 65536.0L * 9.0L;
        long double x = mantissa * std::pow(10.0L, exponent) * (next() % 2 ? -1 : 1);
        SCOPED_TRACE(static_cast<double>(x));

        Formatted e = exponential(x, 6);
        long double back = std::strtold(e.text.c_str(), nullptr);
        // Six decimals allow an error of 5e-7 on a mantissa of at least 1, which bounds the
        // relative error; the extra 0.01e-7 allows for reading the text back.
        EXPECT_LE(std::fabs(back - x), std::fabs(x) * 5.01e-7L) << e.text;

        int decimals = static_cast<int>(next() % 12);
        Formatted f = fixed(x, static_cast<int16_t>(decimals));
        // The other results fill the field with marks, which do not read back as a number.
        if (f.result == FormatOk || f.result == FormatImprecise) {
            back = std::strtold(f.text.c_str(), nullptr);
            // Half a unit of the last decimal, and what reading the text back may add.
            long double slack = std::fabs(x) * 0x1p-62L;
            EXPECT_LE(std::fabs(back - x), 0.5L * std::pow(10.0L, -decimals) + slack) << f.text;
        }

        Formatted g = general(x);
        back = std::strtold(g.text.c_str(), nullptr);
        // The general form may choose either notation. The first term covers ten decimals of a
        // mantissa, the second ten fixed decimals, so their sum holds for both.
        EXPECT_LE(std::fabs(back - x), std::fabs(x) * 5.1e-11L + 5.1e-11L) << g.text;
    }
}

} // namespace
