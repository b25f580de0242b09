// The shortest text of a double that reads back to it, character for character as
// std::to_chars(first, last, double) writes it, in a fraction of its time: the digits come
// from a shortest-digits kernel, the layout (fixed or scientific, whichever is shorter,
// fixed on a tie) is laid out here.
#pragma once

#include <cstdint>
#include <cstring>

// Room that WriteShortest may write to around out: the text is at most 25 bytes long,
// yet digits go out in fixed-length pieces that spill before and after it.
constexpr int kShortestSlack = 16; // bytes before out
constexpr int kShortestRoom = 48;  // bytes from out on

// Writes x at out and returns the end of the text; the bytes around it in the room are
// left undefined.
char *WriteShortest(double x, char *out);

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
