// A column's cells handed out in place, for readers that stream whole columns without a
// copy per cell, and runs of number cells read in place as extended reals.
#include <algorithm>
#include <cstring>
#include <new>

#include "cells.h"
#include "stores.h"

using namespace dwlib;

// A number cell keeps the real in its first bytes, where an extended real in memory has
// them; the rest of the cell lies where the real's padding is.
static_assert(sizeof(long double) == sizeof(DwCell));

extern "C" {

const DwCell *DwColumnCells(DwHandle store, uint16_t column, uint32_t *length) {
    if (length) *length = 0;
    const Store *s = FindStore(store);
    if (!s || column >= s->columns.size() || s->columns[column].empty()) return nullptr;
    const Column &cells = s->columns[column];
    if (length) *length = static_cast<uint32_t>(cells.size());
    return cells.data();
}

const long double *DwNumbersInPlace(const DwCell *cells, uint32_t count, uint16_t *lowest,
                                    uint16_t *highest) {
    if (!cells || count == 0) return nullptr;
    // Branch-free over whole words: the tag in the top byte, the NaN test on the real.
    constexpr uint64_t kTagMask = uint64_t{0x0F} << 56;
    constexpr uint64_t kNumberTag = uint64_t{static_cast<unsigned char>(CellTag::number)} << 56;
    constexpr uint64_t kIntegerBit = uint64_t{1} << 63;
    // The tags and the exponents first, in one pass without branches; only a run that
    // reaches the top exponent is looked at again for NaNs.
    uint64_t wrongTag = 0;
    uint16_t least = 0x7FFF, most = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t high;
        std::memcpy(&high, cells[i].bytes + 8, 8);
        wrongTag |= (high & kTagMask) ^ kNumberTag;
        const auto exponent = static_cast<uint16_t>(high & 0x7FFF);
        least = std::min(least, exponent);
        most = std::max(most, exponent);
    }
    bool all = wrongTag == 0;
    if (all && most == 0x7FFF)
        for (uint32_t i = 0; i < count; ++i) {
            uint64_t low, high;
            std::memcpy(&low, cells[i].bytes, 8);
            std::memcpy(&high, cells[i].bytes + 8, 8);
            all &= !((high & 0x7FFF) == 0x7FFF && low != kIntegerBit);
        }
    if (!all) return nullptr;
    if (lowest) *lowest = least;
    if (highest) *highest = most;
    return reinterpret_cast<const long double *>(cells);
}

long double *DwNumbersToFill(DwHandle store, uint16_t column, uint32_t firstRow, uint32_t count) {
    Store *s = FindStore(store);
    if (!s || count == 0 || column >= DW_MAX_COLUMNS ||
        uint64_t{firstRow} + count > DW_MAX_ROWS_WIDE)
        return nullptr;
    const std::size_t end = std::size_t{firstRow} + count;
    try { // before the announcement: a refusal changes nothing
        if (column >= s->columns.size()) s->columns.reserve(column + 1u);
        if (column < s->columns.size() && s->columns[column].capacity() < end)
            s->columns[column].reserve(std::max(end, 2 * s->columns[column].capacity()));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    BeforeWrite(*s, column);
    if (column >= s->columns.size()) s->columns.resize(column + 1u); // within the reserve
    Column &cells = s->columns[column];
    const std::size_t had = cells.size();
    if (had < end) {
        try {
            cells.resize(end);
        } catch (const std::bad_alloc &) { // the hook's own puts took the reserve
            return nullptr;
        }
    }
    if (s->mayHoldPooled)
        for (std::size_t row = firstRow; row < std::min(end, had); ++row) Release(cells[row]);
    return reinterpret_cast<long double *>(cells.data() + firstRow);
}

} // extern "C"
