// The store table and cell access: creating and freeing worksheets and scratch stores,
// putting and getting cells (ordinals 33, 34, 36, 37, 40, 41, 83 and the host's calls).
#include "stores.h"

#include <new>
#include <stdexcept>

#include "cells.h"

namespace dwlib {
namespace {

struct StoreTable {
    std::vector<Store> stores;         // index = handle; entry 0 is never used
    std::vector<DwHandle> freeHandles; // capacity kept >= stores.size() so freeing never allocates
};

constinit StoreTable table;

// ---- Lifetime ----

// A new store's handle, or 0 when every handle is taken or memory ran out. Fresh handles
// are used up before freed ones come back, so a stale handle stays refused for long.
DwHandle createStore(StoreKind kind) {
    try {
        if (table.stores.empty()) table.stores.emplace_back();
        DwHandle handle;
        if (table.stores.size() <= UINT16_MAX) {
            table.freeHandles.reserve(table.stores.size() + 1);
            table.stores.emplace_back();
            handle = static_cast<DwHandle>(table.stores.size() - 1);
        } else if (!table.freeHandles.empty()) {
            handle = table.freeHandles.back();
            table.freeHandles.pop_back();
        } else {
            return 0;
        }
        table.stores[handle].kind = kind;
        return handle;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

// Drops every cell (and the store's hold on pooled texts) and gives the memory back.
void dropCells(Store &store) {
    for (Column &column : store.columns)
        for (const DwCell &cell : column) Release(cell);
    std::vector<Column>().swap(store.columns);
}

void freeStore(DwHandle handle) {
    Store &store = table.stores[handle];
    dropCells(store);
    store.titles.clear();
    store.kind = StoreKind::unused;
    table.freeHandles.push_back(handle);
}

// ---- Cells ----

bool inRange(uint16_t column, uint16_t row) {
    return column < DW_MAX_COLUMNS && row < DW_MAX_ROWS;
}

// Stores a cell; an empty cell past a column's end stores nothing, and one at its end
// shortens the column. Returns 0, kBadArgument or kNoMemory (the store is then unchanged).
int16_t putCell(Store &store, uint16_t column, uint16_t row, const DwCell &given) {
    if (!inRange(column, row)) return kBadArgument;
    DwCell cell = CellForStore(given);
    bool empty = IsEmpty(cell);
    if (column >= store.columns.size()) {
        if (empty) return 0;
        try {
            store.columns.resize(column + 1);
        } catch (const std::bad_alloc &) {
            return kNoMemory;
        }
    }
    Column &cells = store.columns[column];
    if (row < cells.size()) {
        Retain(cell);  // before the release: the slot may already hold this text
        Release(cells[row]);
        cells[row] = cell;
        if (empty && row + 1u == cells.size()) TrimColumn(cells);
        return 0;
    }
    if (empty) return 0;
    try {
        cells.resize(row + 1u);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    Retain(cell);
    cells[row] = cell;
    return 0;
}

// Fills *out with the cell, or with an empty cell when the get is refused.
int16_t getCell(const Store *store, uint16_t column, uint16_t row, DwCell *out) {
    if (!out) return kBadArgument;
    *out = EmptyCell();
    if (!store) return kBadHandle;
    if (!inRange(column, row)) return kBadArgument;
    if (column < store->columns.size()) {
        const Column &cells = store->columns[column];
        if (row < cells.size()) *out = cells[row];
    }
    return 0;
}

int16_t putGiven(Store *store, const DwCell *cell, uint16_t column, uint16_t row) {
    if (!store) return kBadHandle;
    if (!cell) return kBadArgument;
    return putCell(*store, column, row, *cell);
}

} // namespace

Store *FindStore(DwHandle handle) {
    if (handle == 0 || handle >= table.stores.size()) return nullptr;
    Store &store = table.stores[handle];
    return store.kind == StoreKind::unused ? nullptr : &store;
}

Store *FindStore(DwHandle handle, StoreKind kind) {
    Store *store = FindStore(handle);
    return store && store->kind == kind ? store : nullptr;
}

void TrimColumn(Column &column) {
    while (!column.empty() && IsEmpty(column.back())) column.pop_back();
}

} // namespace dwlib

using namespace dwlib;

extern "C" {

// ---- Scratch stores and worksheet cells by ordinal ----

DwHandle DwCreateScratch(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) {
    return createStore(StoreKind::scratch);
}

int16_t DwDestroyScratch(DwHandle store, uint16_t) {
    if (!FindStore(store, StoreKind::scratch)) return kBadHandle;
    freeStore(store);
    return 0;
}

int16_t DwEmptyScratch(DwHandle store) {
    Store *scratch = FindStore(store, StoreKind::scratch);
    if (!scratch) return kBadHandle;
    dropCells(*scratch);
    return 0;
}

int16_t DwPutWorksheetCell(DwHandle store, const DwCell *cell, uint16_t column, uint16_t row,
                           uint16_t) {
    return putGiven(FindStore(store, StoreKind::worksheet), cell, column, row);
}

int16_t DwGetWorksheetCell(DwHandle store, DwCell *out, uint16_t column, uint16_t row,
                           uint16_t) {
    return getCell(FindStore(store, StoreKind::worksheet), column, row, out);
}

int16_t DwPutScratchCell(DwHandle store, const DwCell *cell, uint16_t column, uint16_t row,
                         uint16_t) {
    return putGiven(FindStore(store, StoreKind::scratch), cell, column, row);
}

int16_t DwGetScratchCell(DwHandle store, DwCell *out, uint16_t column, uint16_t row,
                         uint16_t) {
    return getCell(FindStore(store, StoreKind::scratch), column, row, out);
}

// ---- The host's calls: any store ----

DwHandle DwCreateWorksheet(void) { return createStore(StoreKind::worksheet); }

int16_t DwFreeWorksheet(DwHandle worksheet) {
    if (!FindStore(worksheet, StoreKind::worksheet)) return kBadHandle;
    freeStore(worksheet);
    return 0;
}

int16_t DwPutNumber(DwHandle store, uint16_t column, uint16_t row, long double x) {
    DwCell cell;
    DwNumberToCell(x, &cell);
    return putGiven(FindStore(store), &cell, column, row);
}

int16_t DwPutText(DwHandle store, uint16_t column, uint16_t row, const char *text,
                  size_t length) {
    Store *target = FindStore(store);
    if (!target) return kBadHandle;
    if (!text && length > 0) return kBadArgument;
    if (!inRange(column, row)) return kBadArgument;
    DwCell cell;
    try {
        cell = MakeTextCell(text ? text : "", length);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    } catch (const std::length_error &) {
        return kNoMemory;
    }
    int16_t status = putCell(*target, column, row, cell);
    if (status != 0) DiscardIfUnused(cell);
    return status;
}

int16_t DwClearCell(DwHandle store, uint16_t column, uint16_t row) {
    DwCell empty = EmptyCell();
    return putGiven(FindStore(store), &empty, column, row);
}

int16_t DwGetCell(DwHandle store, uint16_t column, uint16_t row, DwCell *out) {
    return getCell(FindStore(store), column, row, out);
}

} // extern "C"
