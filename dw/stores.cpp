// The store table and cell access: creating and freeing worksheets and scratch stores,
// putting and getting cells and runs of cells (ordinals 33, 34, 36, 37, 40, 41, 83, 90-93
// and the host's calls).
#include "stores.h"

#include <algorithm>
#include <cstring>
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

// The user's hook, called before any change to a store's cells.
constinit DwWriteHook writeHook = nullptr;

DwHandle handleOf(const Store &store) { return static_cast<DwHandle>(&store - table.stores.data()); }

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

// The store takes its hold on a pooled text, and remembers that it has one to let go.
void retainIn(Store &store, const DwCell &cell) {
    if (TagOf(cell) != CellTag::pooledText) return;
    RetainPooled(cell);
    store.mayHoldPooled = true;
}

// Drops every cell (and the store's hold on pooled texts) and gives the memory back.
void dropCells(Store &store) {
    BeforeWrite(store, DW_STORE_CLEARED);
    for (Column &column : store.columns)
        for (const DwCell &cell : column) Release(cell);
    std::vector<Column>().swap(store.columns);
    store.mayHoldPooled = false;
}

// Drops every cell but keeps the columns' memory: a scratch store is emptied before every
// evaluation and filled again to about the same size.
void emptyCells(Store &store) {
    BeforeWrite(store, DW_STORE_CLEARED);
    for (Column &column : store.columns) {
        if (store.mayHoldPooled)
            for (const DwCell &cell : column) Release(cell);
        column.clear();
    }
    store.mayHoldPooled = false;
}

void freeStore(DwHandle handle) {
    Store &store = table.stores[handle];
    dropCells(store);
    store.titles.clear();
    store.kind = StoreKind::unused;
    table.freeHandles.push_back(handle);
}

// ---- Cells ----

// Rows below `rows` are addressed: DW_MAX_ROWS for the classic ordinals, DW_MAX_ROWS_WIDE
// for their wide twins and the host's calls.
bool inRange(uint32_t column, uint32_t row, uint32_t rows = DW_MAX_ROWS_WIDE) {
    return column < DW_MAX_COLUMNS && row < rows;
}

// Stores a cell; an empty cell past a column's end stores nothing, and one at its end
// shortens the column. Returns 0, kBadArgument or kNoMemory (the store is then unchanged).
int16_t putCell(Store &store, uint16_t column, uint32_t row, const DwCell &given) {
    if (!inRange(column, row)) return kBadArgument;
    BeforeWrite(store, column);
    // Numbers and short texts need no pool bookkeeping: over a cell without a pooled text,
    // or at the column's end, they go straight in.
    const CellTag tag = TagOf(given);
    if ((tag == CellTag::number || tag == CellTag::inlineText) && column < store.columns.size()) {
        Column &cells = store.columns[column];
        if (row < cells.size() && TagOf(cells[row]) != CellTag::pooledText) {
            cells[row] = given;
            return 0;
        }
        if (row == cells.size()) {
            try {
                cells.push_back(given);
            } catch (const std::bad_alloc &) {
                return kNoMemory;
            }
            return 0;
        }
    }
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
        retainIn(store, cell); // before the release: the slot may already hold this text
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
    retainIn(store, cell);
    cells[row] = cell;
    return 0;
}

// Fills *out with the cell, or with an empty cell when the get is refused.
int16_t getCell(const Store *store, uint16_t column, uint32_t row, DwCell *out,
                uint32_t rows = DW_MAX_ROWS_WIDE) {
    if (!out) return kBadArgument;
    *out = EmptyCell();
    if (!store) return kBadHandle;
    if (!inRange(column, row, rows)) return kBadArgument;
    if (column < store->columns.size()) {
        const Column &cells = store->columns[column];
        if (row < cells.size()) *out = cells[row];
    }
    return 0;
}

int16_t putGiven(Store *store, const DwCell *cell, uint16_t column, uint32_t row,
                 uint32_t rows = DW_MAX_ROWS_WIDE) {
    if (!store) return kBadHandle;
    if (!cell) return kBadArgument;
    if (!inRange(column, row, rows)) return kBadArgument;
    return putCell(*store, column, row, *cell);
}

// ---- Runs of cells ----

bool runInRange(uint32_t column, uint32_t firstRow, uint32_t count,
                uint32_t rows = DW_MAX_ROWS_WIDE) {
    return column < DW_MAX_COLUMNS && uint64_t{firstRow} + count <= rows;
}

// True when every cell is a number or a short text: a store keeps those as they are.
bool plainCells(const DwCell *cells, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        CellTag tag = TagOf(cells[i]);
        if (tag != CellTag::number && tag != CellTag::inlineText) return false;
    }
    return true;
}

bool noPooledCells(const DwCell *cells, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (TagOf(cells[i]) == CellTag::pooledText) return false;
    return true;
}

// Stores count cells from firstRow on, as count puts in row order would: the column grows
// to the last cell of the run that is not empty, and ends that the run leaves empty are
// dropped. Returns 0, kBadArgument or kNoMemory (the store is then unchanged).
int16_t putRun(Store &store, uint16_t column, uint32_t firstRow, uint32_t count,
               const DwCell *given) {
    if (!runInRange(column, firstRow, count)) return kBadArgument;
    BeforeWrite(store, column);
    const bool plain = plainCells(given, count);
    if (plain && column < store.columns.size() && firstRow >= store.columns[column].size()) {
        // Appending numbers and short texts, as an evaluation stores its results.
        Column &cells = store.columns[column];
        try {
            const std::size_t needed = std::size_t{firstRow} + count;
            if (needed > cells.capacity())
                cells.reserve(std::max(needed, std::min<std::size_t>(2 * cells.capacity(),
                                                                     DW_MAX_ROWS_WIDE)));
            cells.resize(firstRow);
            cells.insert(cells.end(), given, given + count);
        } catch (const std::bad_alloc &) {
            return kNoMemory; // only the reserve can throw: the column is as it was
        }
        return 0;
    }
    std::size_t needed = 0; // rows the column must hold
    for (uint32_t i = count; i > 0; --i)
        if (!IsEmpty(given[i - 1])) {
            needed = std::size_t{firstRow} + i;
            break;
        }
    try {
        if (column >= store.columns.size()) {
            if (needed == 0) return 0;
            store.columns.resize(column + 1u);
        }
        if (needed > store.columns[column].size()) store.columns[column].resize(needed);
    } catch (const std::bad_alloc &) {
        return kNoMemory;
    }
    Column &cells = store.columns[column];
    const std::size_t end = std::min<std::size_t>(std::size_t{firstRow} + count, cells.size());
    if (plain && noPooledCells(cells.data() + firstRow, end - firstRow)) {
        // Numbers and short texts over cells without pooled texts: nothing to count.
        std::memcpy(static_cast<void *>(cells.data() + firstRow), given,
                    sizeof(DwCell) * (end - firstRow));
        return 0; // no empty cell in the run, so the column's end stays as it is
    }
    for (std::size_t row = firstRow; row < end; ++row) {
        DwCell cell = CellForStore(given[row - firstRow]);
        retainIn(store, cell); // before the release: the slot may already hold this text
        Release(cells[row]);
        cells[row] = cell;
    }
    if (end == cells.size()) TrimColumn(cells);
    return 0;
}

// Fills out with count cells from firstRow on (empty ones past the column's end), or with
// empty cells when the run is refused.
int16_t getRun(const Store *store, uint16_t column, uint32_t firstRow, uint32_t count,
               DwCell *out, uint32_t rows = DW_MAX_ROWS_WIDE) {
    if (!out) return kBadArgument;
    std::size_t available = 0;
    int16_t status = 0;
    if (!store) {
        status = kBadHandle;
    } else if (!runInRange(column, firstRow, count, rows)) {
        status = kBadArgument;
    } else if (column < store->columns.size() && firstRow < store->columns[column].size()) {
        const Column &cells = store->columns[column];
        available = std::min<std::size_t>(count, cells.size() - firstRow);
        std::memcpy(static_cast<void *>(out), cells.data() + firstRow,
                    sizeof(DwCell) * available);
        // Columns are read run after run: ask for the next runs' cells ahead of time.
        const std::size_t ahead = std::size_t{firstRow} + count;
        for (std::size_t row = ahead; row < ahead + 4 * count && row < cells.size(); row += 4)
            __builtin_prefetch(cells.data() + row);
    }
    std::memset(static_cast<void *>(out + available), 0, sizeof(DwCell) * (count - available));
    return status;
}

int16_t putRunGiven(Store *store, uint16_t column, uint32_t firstRow, uint32_t count,
                    const DwCell *cells, uint32_t rows = DW_MAX_ROWS_WIDE) {
    if (!store) return kBadHandle;
    if (!cells && count > 0) return kBadArgument;
    if (!runInRange(column, firstRow, count, rows)) return kBadArgument;
    if (count == 0) return 0;
    return putRun(*store, column, firstRow, count, cells);
}


} // namespace

void BeforeWrite(const Store &store, uint16_t column) {
    if (writeHook) writeHook(handleOf(store), column);
}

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

void DwSetWriteHook(DwWriteHook hook) { writeHook = hook; }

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
    emptyCells(*scratch);
    return 0;
}

// The classic ordinals address rows below DW_MAX_ROWS only; their wide twins reach every
// row a store holds.

int16_t DwPutWorksheetCell(DwHandle store, const DwCell *cell, uint16_t column, uint16_t row,
                           uint16_t) {
    return putGiven(FindStore(store, StoreKind::worksheet), cell, column, row, DW_MAX_ROWS);
}

int16_t DwGetWorksheetCell(DwHandle store, DwCell *out, uint16_t column, uint16_t row,
                           uint16_t) {
    return getCell(FindStore(store, StoreKind::worksheet), column, row, out, DW_MAX_ROWS);
}

int16_t DwPutScratchCell(DwHandle store, const DwCell *cell, uint16_t column, uint16_t row,
                         uint16_t) {
    return putGiven(FindStore(store, StoreKind::scratch), cell, column, row, DW_MAX_ROWS);
}

int16_t DwGetScratchCell(DwHandle store, DwCell *out, uint16_t column, uint16_t row,
                         uint16_t) {
    return getCell(FindStore(store, StoreKind::scratch), column, row, out, DW_MAX_ROWS);
}

int16_t DwGetWorksheetRun(DwHandle store, uint16_t column, uint16_t firstRow, uint16_t count,
                          DwCell *out) {
    return getRun(FindStore(store, StoreKind::worksheet), column, firstRow, count, out,
                  DW_MAX_ROWS);
}

int16_t DwPutWorksheetRun(DwHandle store, uint16_t column, uint16_t firstRow, uint16_t count,
                          const DwCell *cells) {
    return putRunGiven(FindStore(store, StoreKind::worksheet), column, firstRow, count, cells,
                       DW_MAX_ROWS);
}

int16_t DwGetScratchRun(DwHandle store, uint16_t column, uint16_t firstRow, uint16_t count,
                        DwCell *out) {
    return getRun(FindStore(store, StoreKind::scratch), column, firstRow, count, out,
                  DW_MAX_ROWS);
}

int16_t DwPutScratchRun(DwHandle store, uint16_t column, uint16_t firstRow, uint16_t count,
                        const DwCell *cells) {
    return putRunGiven(FindStore(store, StoreKind::scratch), column, firstRow, count, cells,
                       DW_MAX_ROWS);
}

// ---- The wide twins ----

int16_t DwPutWorksheetCellWide(DwHandle store, const DwCell *cell, uint16_t column,
                               uint32_t row) {
    return putGiven(FindStore(store, StoreKind::worksheet), cell, column, row);
}

int16_t DwGetWorksheetCellWide(DwHandle store, DwCell *out, uint16_t column, uint32_t row) {
    return getCell(FindStore(store, StoreKind::worksheet), column, row, out);
}

int16_t DwPutScratchCellWide(DwHandle store, const DwCell *cell, uint16_t column, uint32_t row) {
    return putGiven(FindStore(store, StoreKind::scratch), cell, column, row);
}

int16_t DwGetScratchCellWide(DwHandle store, DwCell *out, uint16_t column, uint32_t row) {
    return getCell(FindStore(store, StoreKind::scratch), column, row, out);
}

int16_t DwGetWorksheetRunWide(DwHandle store, uint16_t column, uint32_t firstRow,
                              uint32_t count, DwCell *out) {
    return getRun(FindStore(store, StoreKind::worksheet), column, firstRow, count, out);
}

int16_t DwPutWorksheetRunWide(DwHandle store, uint16_t column, uint32_t firstRow,
                              uint32_t count, const DwCell *cells) {
    return putRunGiven(FindStore(store, StoreKind::worksheet), column, firstRow, count, cells);
}

int16_t DwGetScratchRunWide(DwHandle store, uint16_t column, uint32_t firstRow, uint32_t count,
                            DwCell *out) {
    return getRun(FindStore(store, StoreKind::scratch), column, firstRow, count, out);
}

int16_t DwPutScratchRunWide(DwHandle store, uint16_t column, uint32_t firstRow, uint32_t count,
                            const DwCell *cells) {
    return putRunGiven(FindStore(store, StoreKind::scratch), column, firstRow, count, cells);
}

// ---- The host's calls: any store ----

DwHandle DwCreateWorksheet(void) { return createStore(StoreKind::worksheet); }

int16_t DwFreeWorksheet(DwHandle worksheet) {
    if (!FindStore(worksheet, StoreKind::worksheet)) return kBadHandle;
    freeStore(worksheet);
    return 0;
}

// The classic host calls address rows below DW_MAX_ROWS, their wide twins every row.

int16_t DwPutNumber(DwHandle store, uint16_t column, uint16_t row, long double x) {
    DwCell cell;
    DwNumberToCell(x, &cell);
    return putGiven(FindStore(store), &cell, column, row, DW_MAX_ROWS);
}

int16_t DwPutNumberWide(DwHandle store, uint16_t column, uint32_t row, long double x) {
    DwCell cell;
    DwNumberToCell(x, &cell);
    return putGiven(FindStore(store), &cell, column, row);
}

int16_t DwPutText(DwHandle store, uint16_t column, uint16_t row, const char *text,
                  size_t length) {
    if (row >= DW_MAX_ROWS && FindStore(store) && (text || length == 0)) return kBadArgument;
    return DwPutTextWide(store, column, row, text, length);
}

int16_t DwPutTextWide(DwHandle store, uint16_t column, uint32_t row, const char *text,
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
    return putGiven(FindStore(store), &empty, column, row, DW_MAX_ROWS);
}

int16_t DwClearCellWide(DwHandle store, uint16_t column, uint32_t row) {
    DwCell empty = EmptyCell();
    return putGiven(FindStore(store), &empty, column, row);
}

int16_t DwGetCell(DwHandle store, uint16_t column, uint16_t row, DwCell *out) {
    return getCell(FindStore(store), column, row, out, DW_MAX_ROWS);
}

int16_t DwGetCellWide(DwHandle store, uint16_t column, uint32_t row, DwCell *out) {
    return getCell(FindStore(store), column, row, out);
}

} // extern "C"
