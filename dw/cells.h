// The inner layout of a DwCell and the library-wide pool that holds long texts.
// Shared by the stores (which count references to pooled texts) and the conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dw.h"

namespace dwlib {

// Byte 15 of a cell: the kind in the low nibble, an inline text's length in the high one.
//   number:      bytes 0-9 the 80-bit real exactly as given, bytes 10-14 zero.
//   inline text: bytes 0-13 the text, zero-padded, so byte `length` is always a NUL.
//   pooled text: bytes 0-3 the pool slot, bytes 4-7 the slot's generation.
// An all-zero cell is empty, so zero-filled memory is a column of empty cells.
enum class CellTag : uint8_t { empty = 0, number = 1, inlineText = 2, pooledText = 3 };

constexpr int kTagByte = 15;
constexpr std::size_t kInlineTextMax = 14;
constexpr std::size_t kRealBytes = 10;

inline CellTag TagOf(const DwCell &cell) {
    return static_cast<CellTag>(cell.bytes[kTagByte] & 0x0F);
}

// Cells with an unknown tag count as empty everywhere.
inline bool IsEmpty(const DwCell &cell) {
    CellTag tag = TagOf(cell);
    return tag != CellTag::number && tag != CellTag::inlineText && tag != CellTag::pooledText;
}

inline DwCell EmptyCell() { return DwCell{}; }

// True for every not-a-number pattern, the missing value among them.
inline bool RealBytesAreNaN(const unsigned char *bytes) {
    uint16_t signAndExponent;
    uint64_t significand;
    std::memcpy(&significand, bytes, sizeof significand);
    std::memcpy(&signAndExponent, bytes + 8, sizeof signAndExponent);
    // Exponent all ones is infinity only with the bare integer bit; the rest are NaNs.
    return (signAndExponent & 0x7FFF) == 0x7FFF && significand != (uint64_t{1} << 63);
}

// The whole text of a text cell; false (and an empty text) for other cells. A pooled text
// that no store holds any more resolves to the empty text.
bool ResolveText(const DwCell &cell, const char **text, std::size_t *length);

// A text cell holding exactly `length` bytes; long texts take a pool slot with no
// references yet (the store that takes the cell retains it). Throws std::bad_alloc.
DwCell MakeTextCell(const char *text, std::size_t length);

// The cell as a store keeps it: unknown tags become empty, a pooled text whose slot is gone
// becomes the empty text.
DwCell CellForStore(const DwCell &cell);

// Reference counting of pooled texts by the stores. Release frees the slot at zero;
// DiscardIfUnused frees a slot that nobody retained (a put that was refused). Neither throws.
void RetainPooled(const DwCell &cell);
void ReleasePooled(const DwCell &cell);
void DiscardIfUnused(const DwCell &cell);

inline void Release(const DwCell &cell) {
    if (TagOf(cell) == CellTag::pooledText) ReleasePooled(cell);
}

} // namespace dwlib
