// The shortest text of a double that reads back to it, character for character as
// std::to_chars(first, last, double) writes it, in a fraction of its time: the digits come
// from a shortest-digits kernel, the layout (fixed or scientific, whichever is shorter,
// fixed on a tie) is laid out here.
#pragma once

#include <cstdint>
#include <cstring>

// Powers of ten that a double holds exactly.
inline constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal of at most this many significant digits is the only one of that many digits
// that reads as its double (two of them lie further apart than a double's spacing), so
// when it reads as a normal double it is that double's shortest text.
constexpr int kSureDigits = 15;

// Room that WriteShortest may write to around out: the text is at most 25 bytes long,
// yet digits go out in fixed-length pieces that spill before and after it.
constexpr int kShortestSlack = 16; // bytes before out
constexpr int kShortestRoom = 48;  // bytes from out on

// Writes x at out and returns the end of the text; the bytes around it in the room are
// left undefined.
char *WriteShortest(double x, char *out);

// The same text, found faster for numbers as data holds them (a few digits after the
// point, as many as the numbers before): *decimals, the digits after the point to try
// first (-1: none), comes back as x's own when the digits had to be found the long way.
char *WriteShortestGuessing(double x, int *decimals, char *out);

// The double nearest to x (ties to even, as the FPU converts), computed on x's bits: true
// when x and that double are both normal numbers or zeros, false (nothing written) for
// everything else, which the FPU's conversion handles.
inline bool NarrowToDouble(long double x, double *out) {
    static_assert(sizeof(long double) >= 10, "an 80-bit extended real");
    uint64_t significand; // with its explicit top bit
    uint16_t signAndExponent;
    std::memcpy(&significand, &x, 8);
    std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char *>(&x) + 8, 2);
    const uint64_t sign = static_cast<uint64_t>(signAndExponent >> 15) << 63;
    int exponent = (signAndExponent & 0x7FFF) - 16383 + 1023;
    uint64_t bits;
    if ((signAndExponent & 0x7FFF) == 0 && significand == 0) {
        bits = sign;
    } else {
        if ((significand >> 63) == 0 || exponent <= 0 || exponent >= 2047) return false;
        uint64_t kept = significand >> 11; // 53 bits
        const uint64_t dropped = significand & 0x7FF;
        if (dropped > 0x400 || (dropped == 0x400 && (kept & 1))) {
            ++kept;
            if (kept >> 53) {
                kept >>= 1;
                if (++exponent >= 2047) return false;
            }
        }
        bits = sign | (static_cast<uint64_t>(exponent) << 52) | (kept & ((uint64_t{1} << 52) - 1));
    }
    std::memcpy(out, &bits, sizeof bits);
    return true;
}
