// Cells: making, testing and converting them, and the pool of long texts they refer to.
#include "cells.h"

#include <cfloat>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

static_assert(sizeof(DwCell) == 16);
static_assert(LDBL_MANT_DIG == 64 && sizeof(long double) >= dwlib::kRealBytes,
              "cells keep 80-bit extended reals");

namespace dwlib {
namespace {

// ---- The text pool ----

struct PooledText {
    std::string text;
    uint32_t references;  // store cells that hold this slot
    uint32_t generation;  // bumped when the slot is freed, so stale copies are told apart
};

struct TextPool {
    std::vector<PooledText> slots;
    std::vector<uint32_t> freeSlots;  // capacity kept >= slots.size() so freeing never allocates
};

constinit TextPool pool;

void writeWord(unsigned char *at, uint32_t value) { std::memcpy(at, &value, sizeof value); }
uint32_t readWord(const unsigned char *at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The live slot a pooled cell names, or null when the slot was freed since.
PooledText *slotOf(const DwCell &cell) {
    uint32_t index = readWord(cell.bytes);
    if (index >= pool.slots.size()) return nullptr;
    PooledText &slot = pool.slots[index];
    if (slot.generation != readWord(cell.bytes + 4)) return nullptr;
    return &slot;
}

void freeSlot(PooledText &slot) {
    std::string().swap(slot.text);
    slot.references = 0;
    slot.generation++;
    pool.freeSlots.push_back(static_cast<uint32_t>(&slot - pool.slots.data()));
}

DwCell inlineTextCell(const char *text, std::size_t length) {
    DwCell cell{};
    if (length > 0) std::memcpy(cell.bytes, text, length);
    cell.bytes[kTagByte] =
        static_cast<unsigned char>(static_cast<unsigned>(CellTag::inlineText) | (length << 4));
    return cell;
}

} // namespace

bool ResolveText(const DwCell &cell, const char **text, std::size_t *length) {
    switch (TagOf(cell)) {
    case CellTag::inlineText:
        *text = reinterpret_cast<const char *>(cell.bytes);
        *length = cell.bytes[kTagByte] >> 4;
        return true;
    case CellTag::pooledText:
        if (PooledText *slot = slotOf(cell)) {
            *text = slot->text.c_str();
            *length = slot->text.size();
        } else {
            *text = "";
            *length = 0;
        }
        return true;
    default:
        *text = "";
        *length = 0;
        return false;
    }
}

DwCell MakeTextCell(const char *text, std::size_t length) {
    if (length <= kInlineTextMax) return inlineTextCell(text, length);

    std::string copy(text, length);
    uint32_t index;
    if (!pool.freeSlots.empty()) {
        index = pool.freeSlots.back();
        pool.freeSlots.pop_back();
    } else {
        if (pool.slots.size() >= UINT32_MAX) throw std::bad_alloc();
        pool.freeSlots.reserve(pool.slots.size() + 1);
        pool.slots.push_back(PooledText{});
        index = static_cast<uint32_t>(pool.slots.size() - 1);
    }
    PooledText &slot = pool.slots[index];
    slot.text.swap(copy);
    slot.references = 0;

    DwCell cell{};
    writeWord(cell.bytes, index);
    writeWord(cell.bytes + 4, slot.generation);
    cell.bytes[kTagByte] = static_cast<unsigned char>(CellTag::pooledText);
    return cell;
}

DwCell CellForStore(const DwCell &cell) {
    switch (TagOf(cell)) {
    case CellTag::number:
    case CellTag::inlineText:
        return cell;
    case CellTag::pooledText:
        return slotOf(cell) ? cell : inlineTextCell("", 0);
    default:
        return EmptyCell();
    }
}

void RetainPooled(const DwCell &cell) {
    if (PooledText *slot = slotOf(cell)) slot->references++;
}

void ReleasePooled(const DwCell &cell) {
    PooledText *slot = slotOf(cell);
    if (slot && slot->references > 0 && --slot->references == 0) freeSlot(*slot);
}

void DiscardIfUnused(const DwCell &cell) {
    if (TagOf(cell) != CellTag::pooledText) return;
    PooledText *slot = slotOf(cell);
    if (slot && slot->references == 0) freeSlot(*slot);
}

} // namespace dwlib

using namespace dwlib;

namespace {
// The conversions of one cell, shared by the single and the run forms.
inline void numberCell(long double x, DwCell *out) {
    *out = DwCell{};
    std::memcpy(out->bytes, &x, kRealBytes);
    out->bytes[kTagByte] = static_cast<unsigned char>(CellTag::number);
}

inline void numberOf(const DwCell *cell, long double *out) {
    if (cell && TagOf(*cell) == CellTag::number) {
        std::memcpy(out, cell->bytes, kRealBytes);
    } else {
        // The missing value: all 80 bits set.
        std::memset(out, 0xFF, kRealBytes);
    }
}
} // namespace

// ---- Conversions (ordinals 53, 56, 57, 58, 61, 62; runs 94, 95) ----

extern "C" {

int16_t DwCellHoldsNumber(const DwCell *cell) {
    if (!cell || TagOf(*cell) != CellTag::number) return 0;
    return RealBytesAreNaN(cell->bytes) ? 0 : 1;
}

void DwNumberToCell(long double x, DwCell *out) {
    if (out) numberCell(x, out);
}

void DwTextToCell(const char *text, DwCell *out) {
    if (!out) return;
    if (!text) text = "";
    *out = inlineTextCell(text, strnlen(text, DW_CELL_TEXT_IN));
}

void DwMakeEmptyCell(DwCell *out) {
    if (out) *out = EmptyCell();
}

void DwCellToNumber(const DwCell *cell, long double *out) {
    if (out) numberOf(cell, out);
}

void DwCellToText(const DwCell *cell, char *out) {
    if (!out) return;
    out[0] = '\0';
    if (!cell) return;
    if (TagOf(*cell) == CellTag::number) {
        // Missing data has no text, so it compares equal to an empty cell.
        if (RealBytesAreNaN(cell->bytes)) return;
        long double x;
        std::memcpy(&x, cell->bytes, kRealBytes);
        std::snprintf(out, DW_CELL_TEXT_OUT, "%.15Lg", x);
        return;
    }
    const char *text;
    std::size_t length;
    if (!ResolveText(*cell, &text, &length)) return;
    if (length > DW_CELL_TEXT_OUT - 1) length = DW_CELL_TEXT_OUT - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// The run forms copy the reals' bytes as they lie in memory, never through the
// floating-point unit.
void DwCellsToNumbers(const DwCell *cells, uint16_t count, long double *out,
                      unsigned char *holds) {
    if (!cells || !out) return;
    static_assert(sizeof(long double) == sizeof(DwCell));
    // Whole 16-byte slots as two words: a number cell's first 10 bytes are the real, and
    // the rest lands in the long double's padding, so each element is two loads and two
    // stores; anything else becomes the missing value (all 80 bits set).
    constexpr uint64_t kMissingHigh = 0xFFFF;
    for (uint16_t i = 0; i < count; ++i) {
        uint64_t low, high;
        std::memcpy(&low, cells[i].bytes, 8);
        std::memcpy(&high, cells[i].bytes + 8, 8);
        const bool number = (high >> 56 & 0x0F) == static_cast<unsigned>(CellTag::number);
        const bool nan = (high & 0x7FFF) == 0x7FFF && low != (uint64_t{1} << 63);
        if (!number) {
            low = ~uint64_t{0};
            high = kMissingHigh;
        }
        std::memcpy(reinterpret_cast<unsigned char *>(&out[i]), &low, 8);
        std::memcpy(reinterpret_cast<unsigned char *>(&out[i]) + 8, &high, 8);
        if (holds) holds[i] = number && !nan;
    }
}

void DwNumbersToCells(const long double *x, uint16_t count, DwCell *out) {
    if (!x || !out) return;
    // Bytes 8-9 the sign and exponent, 10-14 zero, 15 the tag.
    constexpr uint64_t kTag = uint64_t{static_cast<unsigned char>(CellTag::number)} << 56;
    for (uint16_t i = 0; i < count; ++i) {
        const auto *from = reinterpret_cast<const unsigned char *>(&x[i]);
        uint64_t low, high;
        std::memcpy(&low, from, 8);
        std::memcpy(&high, from + 8, 8);
        high = (high & 0xFFFF) | kTag;
        std::memcpy(out[i].bytes, &low, 8);
        std::memcpy(out[i].bytes + 8, &high, 8);
    }
}

int DwCellKindOf(const DwCell *cell) {
    if (!cell) return DW_CELL_EMPTY;
    switch (TagOf(*cell)) {
    case CellTag::number: return DW_CELL_NUMBER;
    case CellTag::inlineText:
    case CellTag::pooledText: return DW_CELL_TEXT;
    default: return DW_CELL_EMPTY;
    }
}

const char *DwCellTextPointer(const DwCell *cell, size_t *length) {
    const char *text = nullptr;
    std::size_t textLength = 0;
    if (!cell || !ResolveText(*cell, &text, &textLength)) text = nullptr;
    if (length) *length = textLength;
    return text;
}

} // extern "C"
