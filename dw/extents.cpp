// Extents and titles of a store: rows and columns in use (ordinals 45, 63, their wide twins
// 100, 101 and the host's DwUsedColumns/DwUsedRows), column titles and the look-up by title (ordinal 65).
#include <algorithm>
#include <cstring>
#include <new>

#include "cells.h"
#include "stores.h"

using namespace dwlib;

namespace {

// Only the ASCII letters A to Z are folded; other bytes, such as those of accented letters, must
// match exactly.
bool sameIgnoringCase(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    // At least one text has ended here, so this holds only if both have: "ab" against "abc"
    // compares NUL with 'c' and fails.
    return *a == *b;
}

} // namespace

extern "C" {

// The classic form cannot carry a longer column's length: it answers 0xFFFF for one.
uint16_t DwColumnLength(DwHandle store, uint16_t column) {
    // Clamped before the cast, which would otherwise turn a length of 65536 into 0.
    return static_cast<uint16_t>(std::min<uint32_t>(DwColumnLengthWide(store, column), 0xFFFF));
}

uint32_t DwColumnLengthWide(DwHandle store, uint16_t column) {
    Store *s = FindStore(store);
    if (!s || column >= s->columns.size()) return 0;
    return static_cast<uint32_t>(s->columns[column].size());
}

uint16_t DwRowLength(DwHandle store, uint16_t row) { return DwRowLengthWide(store, row); }

uint16_t DwRowLengthWide(DwHandle store, uint32_t row) {
    Store *s = FindStore(store);
    if (!s) return 0;
    // Searches from the right and returns a count, not an index: with cells in columns 0 and 3
    // only, the row's length is 4.
    for (std::size_t column = s->columns.size(); column > 0; --column) {
        const Column &cells = s->columns[column - 1];
        if (row < cells.size() && !IsEmpty(cells[row])) return static_cast<uint16_t>(column);
    }
    return 0;
}

uint16_t DwUsedColumns(DwHandle store) {
    Store *s = FindStore(store);
    if (!s) return 0;
    // A title alone puts its column in use: the highest titled column, say 5, gives 6 before any
    // cells are looked at.
    std::size_t used = s->titles.empty() ? 0 : s->titles.rbegin()->first + 1u;
    // Only columns right of the last title can raise the count; those without cells are passed
    // over.
    for (std::size_t column = s->columns.size(); column > used; --column) {
        if (!s->columns[column - 1].empty()) {
            used = column;
            break;
        }
    }
    return static_cast<uint16_t>(used);
}

uint16_t DwUsedRows(DwHandle store) {
    return static_cast<uint16_t>(std::min<uint32_t>(DwUsedRowsWide(store), 0xFFFF));
}

uint32_t DwUsedRowsWide(DwHandle store) {
    Store *s = FindStore(store);
    if (!s) return 0;
    std::size_t rows = 0;
    for (const Column &cells : s->columns) rows = std::max(rows, cells.size());
    return static_cast<uint32_t>(rows);
}

// Titles are not cells, so the write hook is not called here.
int16_t DwSetTitle(DwHandle worksheet, uint16_t column, const char *title) {
    Store *s = FindStore(worksheet);
    if (!s) return kBadHandle;
    if (column >= DW_MAX_COLUMNS) return kBadArgument;
    if (!title) {
        s->titles.erase(column);
        return 0;
    }
    try {
        s->titles[column] = title;
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    return 0;
}

// The pointer leads into the store's own string, so it must not be used after that title is
// replaced or removed, or the store freed.
const char *DwGetTitle(DwHandle worksheet, uint16_t column) {
    Store *s = FindStore(worksheet);
    if (!s) return nullptr;
    auto found = s->titles.find(column);
    return found == s->titles.end() ? nullptr : found->second.c_str();
}

// An exact match wins over a case-insensitive one; among equals the leftmost column.
int32_t DwFindColumnByTitle(DwHandle store, const char *title) {
    Store *s = FindStore(store);
    if (!s || !title) return -1;
    // With "time" in column 1 and "Time" in column 4, "Time" finds 4 here, while "TIME" falls to
    // the second pass and finds 1.
    for (const auto &[column, text] : s->titles)
        if (std::strcmp(text.c_str(), title) == 0) return column;
    for (const auto &[column, text] : s->titles)
        if (sameIgnoringCase(text.c_str(), title)) return column;
    return -1;
}

} // extern "C"
