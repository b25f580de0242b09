// Sorting the rows of a rectangle of a store by one key column (ordinal 84).
#include <algorithm>
#include <cstring>
#include <new>

#include "cells.h"
#include "stores.h"

using namespace dwlib;

namespace {

// Numbers first, then texts, then empty cells (missing numbers among them).
enum class Rank : uint8_t { number, text, empty };

struct SortKey {
    Rank rank;
    long double number;
    const char *text;
    std::size_t length;
};

SortKey keyOf(const DwCell &cell) {
    SortKey key{Rank::empty, 0.0L, nullptr, 0};
    if (TagOf(cell) == CellTag::number) {
        if (!RealBytesAreNaN(cell.bytes)) {
            key.rank = Rank::number;
            std::memcpy(&key.number, cell.bytes, kRealBytes);
        }
    } else if (ResolveText(cell, &key.text, &key.length)) {
        key.rank = Rank::text;
    }
    return key;
}

bool before(const SortKey &a, const SortKey &b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.rank == Rank::number) return a.number < b.number;
    if (a.rank == Rank::text) {
        int order = std::memcmp(a.text, b.text, std::min(a.length, b.length));
        return order != 0 ? order < 0 : a.length < b.length;
    }
    return false;
}

// A last position of 0xFFFF is the one before position 0 (an empty range).
int32_t lastPosition(uint16_t last) { return last == 0xFFFF ? -1 : last; }

// Sorts rows firstRow .. endRow - 1 of columns firstColumn .. endColumn - 1 by the key
// column; the positions are checked against the limits of the calling form.
int16_t sortRows(Store *s, uint16_t keyColumn, uint16_t firstColumn, uint32_t firstRow,
                 int64_t endColumn, int64_t endRow, int64_t rowLimit) {
    if (!s) return kBadHandle;
    if (keyColumn >= DW_MAX_COLUMNS || firstColumn >= DW_MAX_COLUMNS ||
        firstRow >= rowLimit || endColumn > DW_MAX_COLUMNS || endRow > rowLimit)
        return kBadArgument;
    if (endColumn - firstColumn < 1 || endRow - int64_t{firstRow} < 2) return 0;
    BeforeWrite(*s, DW_ALL_COLUMNS);

    std::size_t count = static_cast<std::size_t>(endRow - firstRow);
    std::size_t stopColumn = std::min<std::size_t>(endColumn, s->columns.size());
    try {
        std::vector<SortKey> keys(count);
        std::vector<uint32_t> order(count);
        std::vector<DwCell> moved(count);
        // Columns that reach into the rows grow to cover them all, so moving cells down
        // needs no allocation; the catch below takes the growth back.
        for (std::size_t column = firstColumn; column < stopColumn; ++column) {
            Column &cells = s->columns[column];
            if (cells.size() > firstRow && cells.size() < static_cast<std::size_t>(endRow))
                cells.resize(endRow);
        }

        const Column *key = keyColumn < s->columns.size() ? &s->columns[keyColumn] : nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t row = firstRow + i;
            keys[i] = key && row < key->size() ? keyOf((*key)[row]) : keyOf(EmptyCell());
            order[i] = static_cast<uint32_t>(i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](uint32_t a, uint32_t b) { return before(keys[a], keys[b]); });

        // A permutation: every pooled text keeps its number of holders.
        for (std::size_t column = firstColumn; column < stopColumn; ++column) {
            Column &cells = s->columns[column];
            if (cells.size() <= firstRow) continue;
            for (std::size_t i = 0; i < count; ++i) moved[i] = cells[firstRow + order[i]];
            std::copy(moved.begin(), moved.end(), cells.begin() + firstRow);
            TrimColumn(cells);
        }
    } catch (const std::bad_alloc &) {
        for (std::size_t column = firstColumn; column < stopColumn; ++column)
            TrimColumn(s->columns[column]);
        return kNoMemory;
    }
    return 0;
}

} // namespace

extern "C" {

// Rows first..last (inclusive) of columns first..last are reordered, each row's cells kept
// together, so that the key column's cells ascend; equal keys keep their order. The key
// column may lie outside the rectangle; it is then only read.
int16_t DwSort(DwHandle store, uint16_t keyColumn, uint16_t firstColumn, uint16_t firstRow,
               uint16_t lastColumn, uint16_t lastRow, uint16_t) {
    return sortRows(FindStore(store), keyColumn, firstColumn, firstRow,
                    lastPosition(lastColumn) + 1, lastPosition(lastRow) + 1, DW_MAX_ROWS);
}

int16_t DwSortWide(DwHandle store, uint16_t keyColumn, uint16_t firstColumn,
                   uint16_t endColumn, uint32_t firstRow, uint32_t endRow) {
    return sortRows(FindStore(store), keyColumn, firstColumn, firstRow, endColumn, endRow,
                    DW_MAX_ROWS_WIDE);
}

} // extern "C"
