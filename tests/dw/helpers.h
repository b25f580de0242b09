// Small helpers shared by the worksheet library's tests.
#pragma once

#include <cstring>
#include <string>

#include "dw.h"

namespace dwtest {

// An 80-bit real from its sign-and-exponent word and significand.
inline long double RealFromBits(uint16_t signAndExponent, uint64_t significand) {
    long double x = 0.0L;
    std::memcpy(&x, &significand, sizeof significand);
    std::memcpy(reinterpret_cast<unsigned char *>(&x) + 8, &signAndExponent,
                sizeof signAndExponent);
    return x;
}

inline long double MissingValue() { return RealFromBits(0xFFFF, ~uint64_t{0}); }

// The 10 bytes that hold an 80-bit real, for bit-for-bit comparisons.
inline std::string RealBits(long double x) {
    return std::string(reinterpret_cast<const char *>(&x), 10);
}

inline DwCell NumberCell(long double x) {
    DwCell cell;
    DwNumberToCell(x, &cell);
    return cell;
}

// The whole text of a cell (empty for cells without text).
inline std::string TextOf(const DwCell &cell) {
    size_t length = 0;
    const char *text = DwCellTextPointer(&cell, &length);
    return text ? std::string(text, length) : std::string();
}

inline std::string CellText(const DwCell &cell) {
    char out[DW_CELL_TEXT_OUT];
    std::memset(out, 'x', sizeof out);
    DwCellToText(&cell, out);
    // A missing terminator shows up as a 38-character result.
    return std::string(out, strnlen(out, sizeof out));
}

} // namespace dwtest
