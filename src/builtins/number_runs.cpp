// Numbers of columns and blocks read in runs from column memory, with the element
// reader's cursors, and cells appended in runs: the statistics, running results, searches
// and block functions stream through them.
#include "builtins/number_runs.h"

#include <algorithm>

#include "builtins/fperror.h"

namespace {
// A block whose read position lies within its rows (or past its last column): its reads
// go down the columns and stop there.
bool isOrderlyBlock(const BlockRange &b) {
    return b.endRow > b.firstRow &&
           (b.readColumn >= b.endColumn || (b.readRow >= b.firstRow && b.readRow < b.endRow));
}

// Elements a column or orderly block holds from its read position on.
uint64_t elementsLeft(const RangeRef *value) {
    if (IsColumnKind(value->valueKind)) {
        const ColumnRange &c = value->payload.column;
        return c.readRow < c.endRow ? c.endRow - c.readRow : 0;
    }
    const BlockRange &b = value->payload.block;
    if (b.readColumn >= b.endColumn) return 0;
    const uint64_t height = b.endRow - b.firstRow;
    return uint64_t(b.endColumn - b.readColumn - 1) * height + (b.endRow - b.readRow);
}

// Rows [row, row + n) of a store's column as numbers: the cells it holds converted, the
// empty rows past them missing. holds as NumberRun gives it, when not null.
void storedNumbers(EvalGlobals *g, bool worksheet, uint16_t column, uint64_t row, uint32_t n,
                   long double *out, unsigned char *holds) {
    uint32_t stored = 0;
    const DwCell *cells = ColumnMemory(g, worksheet, column, &stored);
    const uint32_t held = row < stored ? static_cast<uint32_t>(std::min<uint64_t>(n, stored - row)) : 0;
    if (held > 0) dw.cellsToNumbers(cells + row, static_cast<uint16_t>(held), out, holds);
    if (held < n) std::fill(out + held, out + n, MissingValue());
    if (holds && held < n) std::fill(holds + held, holds + n, 0);
}

} // namespace

const DwCell *ColumnMemory(EvalGlobals *g, bool worksheet, uint16_t column, uint32_t *stored) {
    if (!worksheet) return dw.columnCells(g->scratchStore, column, stored);
    // A refused get gives empty cells: the memory of a handle that is no worksheet's is not
    // the worksheet's.
    DwCell probe;
    if (dw.getWorksheetCell(g->worksheetHandle, &probe, column, 0) == DW_BAD_HANDLE) {
        *stored = 0;
        return nullptr;
    }
    return dw.columnCells(g->worksheetHandle, column, stored);
}

bool ReadsInRuns(const RangeRef *value) {
    if (!value) return false;
    if (IsColumnKind(value->valueKind)) return true;
    return IsBlockKind(value->valueKind) && isOrderlyBlock(value->payload.block);
}

bool NumberRunCount(const RangeRef *value, uint64_t *count) {
    *count = 1;
    if (!value || value->valueKind == VALUE_EMPTY || value->valueKind == VALUE_SCALAR) return true;
    if (!ReadsInRuns(value)) return false;
    *count = std::max<uint64_t>(1, elementsLeft(value));
    return true;
}

void PlaceReadPosition(RangeRef *value, uint64_t reads) {
    if (IsColumnKind(value->valueKind)) {
        ColumnRange &c = value->payload.column;
        c.readRow = static_cast<uint32_t>(c.firstRow + reads);
        return;
    }
    BlockRange &b = value->payload.block;
    const uint32_t height = b.endRow - b.firstRow;
    if (height == 0) return;
    b.readColumn = static_cast<uint16_t>(b.firstColumn + reads / height);
    b.readRow = static_cast<uint32_t>(b.firstRow + reads % height);
}

bool PointRunCount(const RangeRef *a, const RangeRef *b, uint64_t *count) {
    *count = 1;
    for (const RangeRef *value : {a, b}) {
        if (!value || value->valueKind == VALUE_EMPTY || value->valueKind == VALUE_SCALAR)
            continue;
        if (!ReadsInRuns(value)) return false;
        *count = std::max(*count, elementsLeft(value));
    }
    return true;
}

void NumberRun(EvalGlobals *g, RangeRef *value, long double *out, uint32_t n,
               unsigned char *holds) {
    if (!ReadsInRuns(value)) {
        for (uint32_t i = 0; i < n; ++i) {
            const DwCell *cell = ReadNext(g, value, 0);
            if (holds) holds[i] = HoldsNumber(*cell);
            out[i] = CellToNumber(*cell);
        }
        return;
    }
    if (IsColumnKind(value->valueKind)) {
        ColumnRange &c = value->payload.column;
        if (value->valueKind == VALUE_WORKSHEET_COLUMN) {
            // Read on past the end: the worksheet's own cells lie beyond it.
            storedNumbers(g, true, c.column, c.readRow, n, out, holds);
            c.readRow += n;
            return;
        }
        const auto k = static_cast<uint32_t>(std::min<uint64_t>(n, elementsLeft(value)));
        storedNumbers(g, false, c.column, c.readRow, k, out, holds);
        std::fill(out + k, out + n, MissingValue());
        if (holds) std::fill(holds + k, holds + n, 0);
        c.readRow += k;
        return;
    }
    // A block column by column; past its last column every read is missing.
    BlockRange &b = value->payload.block;
    const bool worksheet = value->valueKind == VALUE_WORKSHEET_BLOCK;
    uint32_t done = 0;
    while (done < n && b.readColumn < b.endColumn) {
        const auto k = static_cast<uint32_t>(std::min<uint64_t>(n - done, b.endRow - b.readRow));
        storedNumbers(g, worksheet, b.readColumn, b.readRow, k, out + done,
                      holds ? holds + done : nullptr);
        done += k;
        b.readRow += k;
        if (b.readRow >= b.endRow) {
            b.readRow = b.firstRow;
            ++b.readColumn;
        }
    }
    std::fill(out + done, out + n, MissingValue());
    if (holds) std::fill(holds + done, holds + n, 0);
}

namespace {
// Appends to a block when no trace callback paces the stores (each append then only
// counts): runs down the write column, a run that the store refuses cell by cell, so that
// the refused cell and its error are the single appends'. A full block stores nothing.
uint16_t appendToBlock(EvalGlobals *g, RangeRef *result, const DwCell *cells, uint32_t n,
                       uint32_t *taken) {
    BlockRange &b = result->payload.block;
    const bool worksheet = result->valueKind == VALUE_WORKSHEET_BLOCK;
    *taken = n;
    for (uint32_t i = 0; i < n;) {
        if (b.writeColumn >= b.endColumn) {
            g->traceCount += n - i;
            return 0;
        }
        const auto k = static_cast<uint32_t>(std::min<uint64_t>(n - i, b.endRow - b.writeRow));
        const int16_t refused =
            worksheet ? dw.putWorksheetRun(g->worksheetHandle, b.writeColumn, b.writeRow, k, cells + i)
                      : dw.putScratchRun(g->scratchStore, b.writeColumn, b.writeRow, k, cells + i);
        if (refused != 0) {
            for (uint32_t j = i; j < i + k; ++j) {
                if (uint16_t status = AppendValue(g, result, cells[j])) {
                    *taken = j + 1;
                    return status;
                }
            }
        } else {
            g->traceCount += k;
            b.writeRow += k;
            if (b.writeRow >= b.endRow) {
                b.writeRow = b.firstRow;
                ++b.writeColumn;
            }
        }
        i += k;
    }
    return 0;
}
} // namespace

uint16_t AppendCellsTaking(EvalGlobals *g, RangeRef *result, const DwCell *cells, uint32_t n,
                           uint32_t *taken) {
    if (result && IsBlockKind(result->valueKind) && !g->traceCallback &&
        result->payload.block.writeRow < result->payload.block.endRow)
        return appendToBlock(g, result, cells, n, taken);
    uint32_t i = 0;
    // The first appends make a scalar and then a column: one by one.
    for (; i < n && !(result && IsColumnKind(result->valueKind)); ++i) {
        if (uint16_t status = AppendValue(g, result, cells[i])) {
            *taken = i + 1;
            return status;
        }
    }
    *taken = n;
    if (i == n) return 0;
    // A column grows by one row for every cell stored, and not for the refused one.
    const uint32_t before = result->payload.column.endRow;
    if (uint16_t status = AppendRun(g, result, cells + i, static_cast<uint16_t>(n - i))) {
        *taken = i + (result->payload.column.endRow - before) + 1;
        return status;
    }
    return 0;
}

FloatFlags TakeFloatFlags() {
    FloatFlags f{};
    ReadFloatStatus(&f.x87, &f.sse);
    ClearFloatFlags(f.x87, f.sse);
    f.x87 &= FE_ALL_EXCEPT;
    f.sse &= FE_ALL_EXCEPT;
    return f;
}

void RaiseFloatFlags(FloatFlags flags) {
    if (flags.x87 & FE_ALL_EXCEPT) {
        // The status word is set through the environment image: no instruction sets a flag.
        struct {
            uint16_t control, unused1, status, unused2;
            uint32_t rest[5];
        } env;
        __asm__ volatile("fnstenv %0" : "=m"(env));
        env.status = static_cast<uint16_t>(env.status | (flags.x87 & FE_ALL_EXCEPT));
        __asm__ volatile("fldenv %0" : : "m"(env));
    }
    if (flags.sse & FE_ALL_EXCEPT) {
        uint32_t sse;
        __asm__ volatile("stmxcsr %0" : "=m"(sse));
        sse |= flags.sse & FE_ALL_EXCEPT;
        __asm__ volatile("ldmxcsr %0" : : "m"(sse));
    }
}
