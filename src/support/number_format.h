// Number formatting: 80-bit reals as fixed, exponential or general text, with the decimal
// separator and the leading-zero setting of the international settings.
#pragma once

#include <cstdint>

// Format flags.
enum : uint16_t {
    ShowPlusSign = 0x0001, // a non-negative number starts with "+"
    UpperCaseE = 0x0100,   // "E" instead of "e"
    Engineering = 0x0200,  // exponents in multiples of 3, at least 4 significant digits
    TinyAsZero = 0x0400,   // fixed form: too small for the decimals gives zero, not "<<<"
};

// Results.
enum : uint16_t {
    FormatOk = 0,
    FormatTooSmall = 1,  // fixed form: below the last decimal place
    FormatTooLarge = 2,  // the digits do not fit the field
    FormatSpecial = 3,   // an infinity, not-a-number or unsupported pattern's text
    FormatImprecise = 4, // fixed form of a number below 0.01, all leading digits zero
};

// Every formatter writes a terminated text of at most size - 1 characters into buf.
uint16_t FormatFixed(long double x, char *buf, uint16_t size, int16_t decimals, uint16_t flags);
// decimals: digits after the separator of the mantissa.
uint16_t FormatExponential(long double x, char *buf, uint16_t size, int16_t decimals,
                           uint16_t flags);
// Fixed form without trailing zeros, or the exponential form when that does not fit or
// the number is too small for it.
uint16_t FormatNumber(long double x, char *buf, uint16_t size, int16_t decimals, uint16_t flags);

// A number taken apart for digit generation.
struct DecomposedNumber {
    long double magnitude;
    bool negative;  // x < 0
    int exponent;   // decimal exponent of the leading digit
    int digits;     // requested digits, 0..19
    bool carry;     // the leading digits may round up to the next power of ten
};
DecomposedNumber DecomposeNumber(long double x, int digits);
