// Values: the element reader and writer behind every operator and built-in, over scalars,
// worksheet and scratch columns and blocks. Cells stay in the worksheet library; this
// file moves them one at a time or in runs.
#include "eval/values.h"

#include <algorithm>
#include <cstring>

#include "errors/error_record.h"

namespace {
// The shared result buffer of ReadNext, ElementAt and IndexValue.
DwCell sharedCell;

// Copies the cell into the one shared buffer, so a returned pointer is good only until the next
// call that fills it; a caller that needs two elements at once must copy the first.
DwCell *shareCell(const DwCell &cell) {
    sharedCell = cell;
    return &sharedCell;
}

DwCell *shareMissing() {
    dw.numberToCell(MissingValue(), &sharedCell);
    return &sharedCell;
}

// The status goes through StoreRefusal, so running out of memory is recorded as an evaluator error
// while another refusal comes back as the store's own code.
int16_t putCell(EvalGlobals *g, bool worksheet, const DwCell *cell, uint16_t column,
                uint32_t row) {
    const int16_t status = worksheet ? dw.putWorksheetCell(g->worksheetHandle, cell, column, row)
                                     : dw.putScratchCell(g->scratchStore, cell, column, row);
    return static_cast<int16_t>(StoreRefusal(g, status));
}

void getCell(EvalGlobals *g, bool worksheet, DwCell *out, uint16_t column, uint32_t row) {
    if (worksheet)
        dw.getWorksheetCell(g->worksheetHandle, out, column, row);
    else
        dw.getScratchCell(g->scratchStore, out, column, row);
}

// Trace pacing while values are stored: the callback sees the first stored element of a
// node and then every traceFrequency-th one.
uint16_t paceTrace(EvalGlobals *g, RangeRef *r) {
    // The count goes up even when no callback is set. `taken` is the value before the increment,
    // so with a frequency of 3 the callback runs at counts 0, 3 and 6. The test for zero has to
    // stand before the remainder.
    uint32_t taken = g->traceCount++;
    if (g->traceCallback && g->traceFrequency != 0 && taken % g->traceFrequency == 0 &&
        g->traceCallback(r, 0) != 0)
        return Fail(g, ErrorClass::EvaluatorFailure, kErrUserStop, nullptr);
    return 0;
}

uint16_t internalError(EvalGlobals *g, const char *tag) {
    return Fail(g, ErrorClass::EvaluatorFailure, kErrInternal, tag);
}
} // namespace

DwCell *SharedCellBuffer() { return &sharedCell; }

// Only DW_NO_MEMORY is turned into a recorded failure; any other status, 0 included, passes
// through unchanged.
uint16_t StoreRefusal(EvalGlobals *g, int16_t status) {
    if (status == DW_NO_MEMORY)
        return Fail(g, ErrorClass::EvaluatorFailure, kErrOutOfMemory, nullptr);
    return static_cast<uint16_t>(status);
}

// Hands out n adjacent columns by moving a counter. The sums are 32 bits wide and the counter
// stops at DW_MAX_COLUMNS + 1, so it cannot wrap round to low columns already given out; once the
// columns are used up, each further request gets DW_MAX_COLUMNS.
uint16_t AllocScratchColumns(uint32_t n) {
    const uint32_t first = nextScratchColumn;
    nextScratchColumn = std::min<uint32_t>(first + n, DW_MAX_COLUMNS + 1u);
    return static_cast<uint16_t>(std::min<uint32_t>(first, DW_MAX_COLUMNS));
}

// Adds one element at the end, changing the value's kind as it grows: empty becomes a scalar, a
// scalar becomes a scratch column, and a column gets longer. A block keeps its size and is filled
// at its write cursor.
uint16_t AppendValue(EvalGlobals *g, RangeRef *r, const DwCell &cell) {
    if (!r) return 0;
    const DwCell c = cell; // the caller's cell may be the shared buffer
    if (uint16_t status = paceTrace(g, r)) return status;

    switch (r->valueKind) {
    case VALUE_EMPTY:
        r->valueKind = VALUE_SCALAR;
        r->payload.cell = c;
        // Counting restarts with this element as number 0, so the next append finds a count of 1.
        g->traceCount = 1;
        return 0;
    case VALUE_SCALAR: {
        // The scalar must be taken out before the payload is zeroed, since it moves to row 0 of
        // the new column. Appending 7 to a scalar 5 puts 5 at row 0, sets endRow to 1, then falls
        // through to put 7 at row 1, leaving endRow at 2.
        const DwCell first = r->payload.cell;
        ColumnRange &col = r->payload.column;
        std::memset(&r->payload, 0, sizeof r->payload);
        r->valueKind = VALUE_SCRATCH_COLUMN;
        col.column = AllocScratchColumns(1);
        if (int16_t status = putCell(g, false, &first, col.column, 0))
            return static_cast<uint16_t>(status);
        col.endRow = 1;
        [[fallthrough]];
    }
    case VALUE_WORKSHEET_COLUMN:
    case VALUE_SCRATCH_COLUMN: {
        ColumnRange &col = r->payload.column;
        int16_t status = putCell(g, r->valueKind == VALUE_WORKSHEET_COLUMN, &c, col.column,
                                 col.endRow);
        // The end moves only after a successful put, so a refused cell leaves the column at its
        // former length.
        if (status == 0) ++col.endRow;
        return static_cast<uint16_t>(status);
    }
    case VALUE_WORKSHEET_BLOCK:
    case VALUE_SCRATCH_BLOCK: {
        BlockRange &b = r->payload.block;
        if (b.writeColumn >= b.endColumn) return 0; // full
        if (int16_t status = putCell(g, r->valueKind == VALUE_WORKSHEET_BLOCK, &c,
                                     b.writeColumn, b.writeRow))
            return static_cast<uint16_t>(status);
        // Blocks fill down each column before moving right: with rows 0 to 2, the third put sends
        // the cursor back to row 0 of the next column.
        if (++b.writeRow >= b.endRow) {
            b.writeRow = b.firstRow;
            ++b.writeColumn;
        }
        return 0;
    }
    default:
        return internalError(g, "EVPN");
    }
}

// Reads the element at the read cursor and moves the cursor on. A scalar has no cursor and gives
// the same cell at each call, which lets it pair with every element of a longer operand. `height`
// matters only for blocks; 0 means the block's own height.
DwCell *ReadNext(EvalGlobals *g, RangeRef *r, uint32_t height) {
    if (!r) return shareMissing();
    switch (r->valueKind) {
    case VALUE_EMPTY:
        return shareMissing();
    case VALUE_SCALAR:
        return shareCell(r->payload.cell);
    case VALUE_WORKSHEET_COLUMN: {
        // Not tested against the end row: the worksheet's own cells lie beyond it.
        ColumnRange &col = r->payload.column;
        dw.getWorksheetCell(g->worksheetHandle, &sharedCell, col.column, col.readRow++);
        return &sharedCell;
    }
    case VALUE_SCRATCH_COLUMN: {
        ColumnRange &col = r->payload.column;
        if (col.readRow >= col.endRow) return shareMissing();
        dw.getScratchCell(g->scratchStore, &sharedCell, col.column, col.readRow++);
        return &sharedCell;
    }
    case VALUE_WORKSHEET_BLOCK:
    case VALUE_SCRATCH_BLOCK: {
        BlockRange &b = r->payload.block;
        if (b.readColumn >= b.endColumn) return shareMissing();
        // A height greater than the block's own pads each column, which keeps it in step with a
        // taller operand. A block of 2 rows read with height 3 gives rows 0 and 1 from the store,
        // then an empty cell, and only then goes to the next column.
        uint32_t rowLimit = height ? b.firstRow + height : b.endRow;
        if (b.readRow < b.endRow)
            getCell(g, r->valueKind == VALUE_WORKSHEET_BLOCK, &sharedCell, b.readColumn,
                    b.readRow);
        else
            dw.makeEmptyCell(&sharedCell);
        if (++b.readRow >= rowLimit) {
            b.readRow = b.firstRow;
            ++b.readColumn;
        }
        return &sharedCell;
    }
    default:
        internalError(g, "EVGN");
        return shareMissing();
    }
}

// Tells whether the read cursor has elements ahead of it. A scalar answers false even before it is
// read, so a loop that tests before its first element would skip it.
bool HasMore(EvalGlobals *g, const RangeRef *r) {
    if (!r) return false;
    switch (r->valueKind) {
    case VALUE_EMPTY:
    case VALUE_SCALAR:
        return false;
    case VALUE_WORKSHEET_COLUMN:
    case VALUE_SCRATCH_COLUMN:
        return r->payload.column.readRow < r->payload.column.endRow;
    case VALUE_WORKSHEET_BLOCK:
    case VALUE_SCRATCH_BLOCK:
        return r->payload.block.readColumn < r->payload.block.endColumn;
    default:
        internalError(g, "EVM");
        return false;
    }
}

// ---- Runs of elements ----

namespace {
// Elements left to read in a column (its read row may lie past its end).
uint32_t columnRemaining(const RangeRef *r) {
    const ColumnRange &col = r->payload.column;
    // The comparison keeps the unsigned subtraction from wrapping: a read row of 7 with an end row
    // of 5 gives 0, not a number near 4 billion.
    return col.readRow < col.endRow ? uint32_t(col.endRow - col.readRow) : 0;
}

void fillCells(DwCell *out, uint16_t n, const DwCell &cell) {
    for (uint16_t i = 0; i < n; ++i) out[i] = cell;
}

// A worksheet column's rows from its read row on, as single gets give them: the rows past
// the worksheet library's last are refused and read empty.
void readWorksheetRun(EvalGlobals *g, ColumnRange &col, DwCell *out, uint16_t n) {
    const uint32_t row = col.readRow;
    // k is the part of the run below the row limit. Starting 3 rows before the limit with n = 5, k
    // is 3 and the other 2 cells are filled as empty.
    const uint32_t k = row < DW_MAX_ROWS_WIDE ? std::min<uint32_t>(n, DW_MAX_ROWS_WIDE - row) : 0;
    if (k > 0) dw.getWorksheetRun(g->worksheetHandle, col.column, row, k, out);
    if (k < n) fillCells(out + k, static_cast<uint16_t>(n - k), DwCell{});
    // The cursor moves by the full n, refused rows included, just as n calls of ReadNext would
    // move it.
    col.readRow = row + n;
}

// Puts cells at rows first, first + 1, ... of a column, as single puts would, stopping at
// the first refused one. The number stored; *status the refusal (0 when all went in).
uint16_t putColumnCells(EvalGlobals *g, bool worksheet, uint16_t column, uint32_t first,
                        const DwCell *cells, uint16_t n, int16_t *status) {
    *status = 0;
    if (n == 0) return 0;
    // The sum is taken in 64 bits so that a start row near the 32-bit limit cannot wrap and pass
    // the test. A run that would cross the row limit goes straight to the single puts, which store
    // the part that fits.
    if (uint64_t{first} + n <= DW_MAX_ROWS_WIDE) {
        const int16_t refused = worksheet
                                    ? dw.putWorksheetRun(g->worksheetHandle, column, first, n, cells)
                                    : dw.putScratchRun(g->scratchStore, column, first, n, cells);
        if (refused == 0) return n;
    }
    // Refused as a whole: one by one finds the cell that is refused.
    for (uint16_t i = 0; i < n; ++i) {
        *status = putCell(g, worksheet, &cells[i], column, first + i);
        // i is both the index of the refused cell and the number stored before it, which AppendRun
        // uses to move the column's end.
        if (*status != 0) return i;
    }
    return n;
}
} // namespace

// Gives the same n elements as n calls of ReadNext and leaves the cursor in the same place, but
// fetches a column's cells with one library call.
void ReadRun(EvalGlobals *g, RangeRef *r, uint32_t height, DwCell *out, uint16_t n) {
    if (n == 0) return;
    if (!r || r->valueKind == VALUE_EMPTY) {
        fillCells(out, n, MissingCell());
        return;
    }
    switch (r->valueKind) {
    case VALUE_SCALAR:
        fillCells(out, n, r->payload.cell);
        return;
    case VALUE_WORKSHEET_COLUMN:
        readWorksheetRun(g, r->payload.column, out, n);
        return;
    case VALUE_SCRATCH_COLUMN: {
        ColumnRange &col = r->payload.column;
        // Only rows before the column's end are fetched; the rest of `out` is filled with missing
        // values, and the cursor stops at the end.
        uint16_t k = static_cast<uint16_t>(std::min<uint32_t>(n, columnRemaining(r)));
        if (k > 0) dw.getScratchRun(g->scratchStore, col.column, col.readRow, k, out);
        col.readRow += k;
        if (k < n) fillCells(out + k, static_cast<uint16_t>(n - k), MissingCell());
        return;
    }
    default:
        // Blocks go element by element because the cursor may change column within the run. Each
        // cell is copied out before the next read overwrites the shared buffer.
        for (uint16_t i = 0; i < n; ++i) out[i] = *ReadNext(g, r, height);
    }
}

// Has the effect of n calls of AppendValue, with the trace callback run at the same elements. On a
// failure the elements stored before it stay in the value.
uint16_t AppendRun(EvalGlobals *g, RangeRef *r, const DwCell *cells, uint16_t n) {
    uint16_t i = 0;
    while (i < n) {
        if (!r || !IsColumnKind(r->valueKind)) {
            // The first elements make a scalar and then a column; blocks go one by one.
            if (uint16_t status = AppendValue(g, r, cells[i])) return status;
            ++i;
            continue;
        }
        // Elements up to the next pacing call of the trace callback go in as one run.
        uint16_t k = static_cast<uint16_t>(n - i);
        bool paced = false;
        if (g->traceCallback && g->traceFrequency != 0) {
            // The number of elements before the next callback. With a frequency of 10 and a count
            // of 7 it is 3; with a count of 10 the outer remainder turns 10 into 0, so the run is
            // empty and the next element goes to AppendValue at once.
            const auto untilPace = static_cast<uint16_t>(
                (g->traceFrequency - g->traceCount % g->traceFrequency) % g->traceFrequency);
            if (untilPace < k) {
                k = untilPace;
                paced = true;
            }
        }
        ColumnRange &col = r->payload.column;
        int16_t status = 0;
        uint16_t stored = putColumnCells(g, r->valueKind == VALUE_WORKSHEET_COLUMN, col.column,
                                         col.endRow, cells + i, k, &status);
        // A refused cell still counted as taken, as its single append does.
        g->traceCount += stored + (status ? 1u : 0u);
        // The end moves before the status is looked at, so cells stored ahead of a refused one
        // belong to the column.
        col.endRow += stored;
        if (status != 0) return static_cast<uint16_t>(status);
        i = static_cast<uint16_t>(i + k);
        if (paced) {
            // The element at the pacing call goes in through the single form.
            if (uint16_t failed = AppendValue(g, r, cells[i])) return failed;
            ++i;
        }
    }
    return 0;
}

// Gives the number of elements a loop over r handles, at least 1 even for a column that is read to
// its end. Blocks return false and leave *count unset.
bool LoopCount(const RangeRef *r, uint32_t *count) {
    if (!r || r->valueKind == VALUE_EMPTY || r->valueKind == VALUE_SCALAR) {
        *count = 1;
        return true;
    }
    if (!IsColumnKind(r->valueKind)) return false;
    *count = std::max<uint32_t>(1, columnRemaining(r));
    return true;
}

// The count for two operands read in step is that of the longer one: columns with 5 and 3 elements
// left give 5, and a scalar with a column of 3 gives 3. A null first operand gives 1 whatever b
// is, in line with PairHasMore, which stops at once for it.
bool PairLoopCount(const RangeRef *a, const RangeRef *b, uint32_t *count) {
    if (!a) {
        *count = 1;
        return true;
    }
    const bool bPlain = !b || b->valueKind == VALUE_EMPTY || b->valueKind == VALUE_SCALAR;
    const uint32_t bRemaining = b && IsColumnKind(b->valueKind) ? columnRemaining(b) : 0;
    if (!bPlain && !IsColumnKind(b->valueKind)) return false;
    if (a->valueKind == VALUE_SCALAR) {
        *count = std::max<uint32_t>(1, bRemaining);
        return true;
    }
    if (!IsColumnKind(a->valueKind)) return false; // blocks, and an empty first operand
    *count = std::max<uint32_t>({1, columnRemaining(a), bRemaining});
    return true;
}

bool PairHasMore(EvalGlobals *g, const RangeRef *a, const RangeRef *b) {
    if (!a) return false;
    int16_t ak = a->valueKind;
    int16_t bk = b ? b->valueKind : int16_t{VALUE_EMPTY};
    if (ak == VALUE_SCALAR) return HasMore(g, b);
    // A column pairs only with the first column of a block. With a column of 5 and a block of 3
    // rows by 2 columns, the third read moves the block to its second column and the loop ends
    // there. The next test is the same rule with the operands swapped.
    if (IsColumnKind(ak) && b && IsBlockKind(bk))
        return HasMore(g, a) && b->payload.block.readColumn == b->payload.block.firstColumn;
    if (IsBlockKind(ak) && b && IsColumnKind(bk))
        return HasMore(g, b) && a->payload.block.readColumn == a->payload.block.firstColumn;
    // For two columns or two blocks the longer operand decides; the one that ends first goes on
    // supplying what ReadNext gives past its end.
    if (IsColumnKind(ak) || IsBlockKind(ak)) return HasMore(g, a) || HasMore(g, b);
    internalError(g, "EVM");
    return false;
}

// Prepares the result of an operation with a block operand and gives back its size. Width and
// height are each the larger of the two, so 2 columns by 5 rows with 3 columns by 4 rows gives 3
// by 5.
void ShapeResult(RangeRef *result, const RangeRef *a, const RangeRef *b,
                 uint16_t *widthOut, uint32_t *heightOut) {
    uint16_t width = 0;
    uint32_t height = 0;
    if (widthOut) *widthOut = 0;
    if (heightOut) *heightOut = 0;
    bool aBlock = a && IsBlockKind(a->valueKind);
    bool bBlock = b && IsBlockKind(b->valueKind);
    // Without a block the result is left as it is and both sizes stay 0, which ReadNext takes as
    // no special height.
    if (!aBlock && !bBlock) return;
    if (aBlock) {
        width = static_cast<uint16_t>(a->payload.block.endColumn - a->payload.block.firstColumn);
        height = a->payload.block.endRow - a->payload.block.firstRow;
    }
    if (bBlock) {
        uint16_t w = static_cast<uint16_t>(b->payload.block.endColumn - b->payload.block.firstColumn);
        uint32_t h = b->payload.block.endRow - b->payload.block.firstRow;
        if (w > width) width = w;
        if (h > height) height = h;
    }
    if (widthOut) *widthOut = width;
    if (heightOut) *heightOut = height;

    BlockRange &blk = result->payload.block;
    result->valueKind = VALUE_SCRATCH_BLOCK;
    // The columns are reserved side by side, as a block is addressed by its first and end column.
    // Both cursors start at the top left, ready for AppendValue to fill and ReadNext to read.
    blk.firstColumn = blk.writeColumn = blk.readColumn = AllocScratchColumns(width);
    blk.firstRow = blk.writeRow = blk.readRow = 0;
    blk.endColumn = static_cast<uint16_t>(blk.firstColumn + width);
    blk.endRow = height;
}

void RewindValue(EvalGlobals *g, RangeRef *r) {
    if (!r) return;
    switch (r->valueKind) {
    case VALUE_EMPTY:
    case VALUE_SCALAR:
        return;
    case VALUE_WORKSHEET_COLUMN:
    case VALUE_SCRATCH_COLUMN:
        // Only reading starts again; endRow stays, so the column keeps its elements and later
        // appends still go to its end.
        r->payload.column.readRow = r->payload.column.firstRow;
        return;
    case VALUE_WORKSHEET_BLOCK:
    case VALUE_SCRATCH_BLOCK: {
        BlockRange &b = r->payload.block;
        // A block's write cursor goes back as well, so an append after a rewind overwrites the
        // block from its first cell.
        b.writeColumn = b.readColumn = b.firstColumn;
        b.writeRow = b.readRow = b.firstRow;
        return;
    }
    default:
        internalError(g, "EVRR");
    }
}

// Makes a value ready to be computed again. Worksheet ranges are left alone because they refer to
// the worksheet's data, not to a computed result.
uint16_t ClearValue(EvalGlobals *g, RangeRef *r) {
    if (!r) return 0;
    switch (r->valueKind) {
    case VALUE_EMPTY:
    case VALUE_WORKSHEET_COLUMN:
    case VALUE_WORKSHEET_BLOCK:
        return 0;
    case VALUE_SCALAR:
        // The tag may carry flag bits beside the node kind, hence the mask. A constant has to keep
        // its cell, as this is where its value is held.
        if ((r->tag & NODE_KIND_MASK) != NODE_CONSTANT) r->valueKind = VALUE_EMPTY;
        return 0;
    case VALUE_SCRATCH_COLUMN: {
        ColumnRange &col = r->payload.column;
        col.endRow = col.readRow = col.firstRow; // the same column is reused from its top
        return 0;
    }
    case VALUE_SCRATCH_BLOCK: {
        BlockRange &b = r->payload.block;
        // The block keeps its kind, columns and size; only the cursors move, so new elements
        // overwrite the old ones in place.
        b.writeColumn = b.readColumn = b.firstColumn;
        b.writeRow = b.readRow = b.firstRow;
        return 0;
    }
    default:
        return internalError(g, "EVClrR");
    }
}

// Reads by offset from the start of the value without moving its cursors. A scalar ignores both
// offsets and a column ignores the column offset. For a column the row is checked against the
// store's limit, not against endRow; a block checks both offsets against its own bounds.
DwCell *ElementAt(EvalGlobals *g, RangeRef *r, uint32_t columnOffset, uint32_t rowOffset) {
    if (!r) return shareMissing();
    switch (r->valueKind) {
    case VALUE_SCALAR:
        return shareCell(r->payload.cell);
    case VALUE_WORKSHEET_COLUMN:
    case VALUE_SCRATCH_COLUMN: {
        const ColumnRange &col = r->payload.column;
        const uint64_t row = uint64_t{col.firstRow} + rowOffset;
        if (row >= DW_MAX_ROWS_WIDE) return shareCell(DwCell{}); // as a refused get
        getCell(g, r->valueKind == VALUE_WORKSHEET_COLUMN, &sharedCell, col.column,
                static_cast<uint32_t>(row));
        return &sharedCell;
    }
    case VALUE_WORKSHEET_BLOCK:
    case VALUE_SCRATCH_BLOCK: {
        const BlockRange &b = r->payload.block;
        const uint64_t column = uint64_t{b.firstColumn} + columnOffset;
        const uint64_t row = uint64_t{b.firstRow} + rowOffset;
        if (column >= b.endColumn || row >= b.endRow) return shareMissing();
        getCell(g, r->valueKind == VALUE_WORKSHEET_BLOCK, &sharedCell,
                static_cast<uint16_t>(column), static_cast<uint32_t>(row));
        return &sharedCell;
    }
    default:
        internalError(g, "EVArrayRef");
        return shareMissing();
    }
}

long double FirstNumber(EvalGlobals *g, RangeRef *value) {
    // An empty value must be caught here, because ElementAt treats that kind as an internal error.
    if (!value || value->valueKind == VALUE_EMPTY) return MissingValue();
    return CellToNumber(*ElementAt(g, value, 0, 0));
}

// Writes one element by offset without touching the cursors. Scalars and columns are accepted;
// null, empty and block values give an internal error.
uint16_t PutElementAt(EvalGlobals *g, RangeRef *r, uint32_t rowOffset, const DwCell &cell) {
    if (!r) return internalError(g, "EVArrayRef");
    switch (r->valueKind) {
    case VALUE_SCALAR:
        r->payload.cell = cell;
        return 0;
    case VALUE_WORKSHEET_COLUMN:
    case VALUE_SCRATCH_COLUMN: {
        ColumnRange &col = r->payload.column;
        const uint64_t row = uint64_t{col.firstRow} + rowOffset;
        if (row >= DW_MAX_ROWS_WIDE) return 0; // a put the worksheet library refuses
        putCell(g, r->valueKind == VALUE_WORKSHEET_COLUMN, &cell, col.column,
                static_cast<uint32_t>(row));
        // A put beyond the end lengthens the column: with firstRow 0 and endRow 3, offset 9 makes
        // endRow 10, and the rows in between count as elements although this call did not write
        // them.
        if (row >= col.endRow) col.endRow = static_cast<uint32_t>(row + 1);
        return 0;
    }
    default:
        return internalError(g, "EVArrayRef");
    }
}

// Counts the elements of the whole range, wherever the read cursor stands.
uint32_t RangeSize(EvalGlobals *g, RangeRef *r) {
    if (!r) return 0;
    switch (r->valueKind) {
    case VALUE_EMPTY:
        return 0;
    case VALUE_SCALAR:
        return 1;
    case VALUE_WORKSHEET_COLUMN:
    case VALUE_SCRATCH_COLUMN:
        return r->payload.column.endRow - r->payload.column.firstRow;
    case VALUE_WORKSHEET_BLOCK:
    case VALUE_SCRATCH_BLOCK: {
        const BlockRange &b = r->payload.block;
        // The product is formed in 64 bits and capped: 60000 columns by 100000 rows is
        // 6,000,000,000, which is given as 4,294,967,295.
        const uint64_t size = uint64_t(b.endColumn - b.firstColumn) * (b.endRow - b.firstRow);
        return static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
    }
    default:
        // A value of unknown kind is replaced by a missing scalar, so later calls find a kind they
        // can handle.
        r->valueKind = VALUE_SCALAR;
        r->payload.cell = MissingCell();
        internalError(g, "EVRS");
        return 0;
    }
}

// Replaces a scalar or column by `count` copies of x, built through AppendValue. The final kind
// follows from the count: 0 leaves it empty, 1 gives a scalar, more give a column. A block keeps
// its kind and is filled from its write cursor.
uint16_t InitRange(EvalGlobals *g, RangeRef *r, uint32_t count, long double x) {
    if (!r) return 0;
    switch (r->valueKind) {
    case VALUE_SCALAR:
        // Emptied first, since appending to a scalar would keep the old number as row 0 of a new
        // column.
        r->valueKind = VALUE_EMPTY;
        break;
    case VALUE_WORKSHEET_COLUMN:
    case VALUE_SCRATCH_COLUMN: {
        ColumnRange &col = r->payload.column;
        // A worksheet column keeps its own length and the caller's count is ignored.
        if (r->valueKind == VALUE_WORKSHEET_COLUMN)
            count = col.endRow - col.firstRow;
        // With more than one element the same column is refilled from its first row. Otherwise the
        // value is emptied, so a single number is held as a scalar and the old column is not
        // written.
        if (count > 1)
            col.endRow = col.readRow = col.firstRow;
        else
            r->valueKind = VALUE_EMPTY;
        break;
    }
    default:
        break;
    }
    const DwCell cell = NumberToCell(x);
    for (uint32_t i = 0; i < count; ++i)
        if (uint16_t status = AppendValue(g, r, cell)) return status;
    return 0;
}

bool IsStringConstant(const ExprNode *node) {
    // The kind is compared without the mask, so a constant node with flag bits set in its kind
    // does not pass.
    return node && node->text && node->kind == NODE_CONSTANT && node->text[0] == '"';
}

// Null counts as single, an empty value does not, and neither does a block, even one of a single
// cell. A column's length is taken from its first row, not from its read cursor.
bool IsSingleValue(const RangeRef *r) {
    if (!r || r->valueKind == VALUE_SCALAR) return true;
    return IsColumnKind(r->valueKind) && r->payload.column.endRow - r->payload.column.firstRow == 1;
}

// The list is chained through `right` with each argument in `left`. n counts from 1, and a
// position past the end gives null.
ExprNode *ArgumentAt(ExprNode *list, uint16_t n) {
    for (uint16_t i = 1; list && i < n; ++i) list = list->right;
    return list ? list->left : nullptr;
}

// On a node of another kind the count so far is returned, so only `failed` tells a broken list
// from a short one.
uint16_t CountArguments(EvalGlobals *g, ExprNode *list, bool *failed) {
    uint16_t count = 0;
    if (failed) *failed = false;
    for (; list; list = list->right) {
        if (list->kind != NODE_ARG_LIST) {
            Fail(g, ErrorClass::AnalyzerFailure, kErrInternal, "EVNP");
            if (failed) *failed = true;
            break;
        }
        ++count;
    }
    return count;
}

// The value is overwritten as well as the error recorded, so a caller that goes on to read it
// finds a missing number and not a stale result.
uint16_t FailWithMissing(EvalGlobals *g, RangeRef *r, ErrorClass errorClass, ErrorCode code,
                         const char *text) {
    if (r) {
        r->valueKind = VALUE_SCALAR;
        r->payload.cell = MissingCell();
    }
    return Fail(g, errorClass, code, text);
}

// The zeroed payload includes the column number; no scratch column is allocated here, so the
// caller has to set one before appending.
void ResetToScratchColumn(RangeRef *r) {
    r->valueKind = VALUE_SCRATCH_COLUMN;
    std::memset(&r->payload, 0, sizeof r->payload);
}

void MakeEmptyDescriptor(RangeRef *r) {
    r->tag = 0;
    r->valueKind = VALUE_EMPTY;
}

// Copies the description, not the cells: two column values then refer to the same stored column,
// each with its own cursor. The tag is left out so that the target keeps its own node kind, which
// ClearValue looks at.
void CopyValue(RangeRef *to, const RangeRef *from) {
    to->valueKind = from->valueKind;
    to->payload = from->payload;
}
