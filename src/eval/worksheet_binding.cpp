// The worksheet binding: the left-value writer that puts an assigned symbol's value into
// the host's worksheet through "cell", "col" or "block", the scratch column allocator's
// export, and the used-extent queries of the worksheet.
#include "eval/worksheet_binding.h"

#include <algorithm>
#include <vector>

#include "builtins/builtin_table.h"
#include "builtins/range_support.h"
#include "errors/show_error.h"
#include "eval/evaluator.h"
#include "eval/values.h"
#include "platform/platform.h"

namespace {
constexpr uint16_t kWorksheetQuery = 0x0D00;
constexpr uint16_t kQuerySize = 117; // answer: columns in the low half, rows in the high
constexpr uint16_t kQueryRows = XFRM_QUERY_ROWS; // answer: the rows, all 32 bits; 0 = not known
constexpr uint32_t kLongRun = 4096; // elements put at once from a scratch column's cells

struct WorksheetSize {
    uint16_t columns;
    uint32_t rows;
};

// A window that answers the wide row query gives the rows whole; others their low 16 bits.
WorksheetSize askWorksheetSize(EvalGlobals *g) {
    auto answer = static_cast<uint32_t>(
        SendPlatformMessage(g->worksheetWindow, kWorksheetQuery, kQuerySize, 0));
    auto rows = static_cast<uint32_t>(
        SendPlatformMessage(g->worksheetWindow, kWorksheetQuery, kQueryRows, 0));
    return {static_cast<uint16_t>(answer & 0xFFFF), rows != 0 ? rows : answer >> 16};
}

bool isMissingArgument(EvalGlobals *g, ExprNode *args, uint16_t n) {
    return IsMissing(ArgumentNumber(g, ArgumentAt(args, n)));
}

// ---- Overlap of a worksheet source with its target ----

// A rectangle of worksheet cells, ends exclusive, wide enough that no sum wraps.
struct Span {
    uint32_t firstColumn, firstRow, endColumn, endRow;
};

bool overlaps(const Span &a, const Span &b) {
    return a.firstColumn < b.endColumn && b.firstColumn < a.endColumn &&
           a.firstRow < b.endRow && b.firstRow < a.endRow;
}

// The cells that `count` steps of a cursor at (column, row) reach in a block of rows
// firstRow..endRow - 1 and columns up to endColumn - 1, walked column by column: their
// bounding rectangle.
Span cursorSpan(uint32_t column, uint32_t row, uint32_t firstRow, uint32_t endRow,
                uint32_t endColumn, uint32_t count) {
    if (count == 0 || column >= endColumn || endRow <= firstRow) return {};
    uint32_t rest = row < endRow ? endRow - row : 0;
    if (count <= rest) return {column, row, column + 1, row + count};
    uint32_t height = endRow - firstRow;
    uint32_t columns = 1 + (count - rest + height - 1) / height;
    return {column, firstRow, std::min(column + columns, endColumn), endRow};
}

// The worksheet cells that the next `count` reads of a worksheet value give.
Span readSpan(const RangeRef *value, uint32_t count) {
    if (value->valueKind == VALUE_WORKSHEET_COLUMN) {
        const ColumnRange &c = value->payload.column;
        return count ? Span{c.column, c.readRow, c.column + 1u, c.readRow + count} : Span{};
    }
    const BlockRange &b = value->payload.block;
    return cursorSpan(b.readColumn, b.readRow, b.firstRow, b.endRow, b.endColumn, count);
}

// The worksheet cells that the next `count` appends to a worksheet column or block fill.
Span writeSpan(const RangeRef *target, uint32_t count) {
    if (target->valueKind == VALUE_WORKSHEET_COLUMN) {
        const ColumnRange &c = target->payload.column;
        return count ? Span{c.column, c.endRow, c.column + 1u, c.endRow + count} : Span{};
    }
    const BlockRange &b = target->payload.block;
    return cursorSpan(b.writeColumn, b.writeRow, b.firstRow, b.endRow, b.endColumn, count);
}

bool isWorksheetValue(const RangeRef *value) {
    return value->valueKind == VALUE_WORKSHEET_COLUMN || value->valueKind == VALUE_WORKSHEET_BLOCK;
}

// Reads the next `count` elements of value into a new scratch column that *copy then
// refers to, so that the writing cannot overwrite cells before they are read. 0 or the
// worksheet library's refusal.
uint16_t copyElementsAside(EvalGlobals *g, RangeRef *value, uint32_t count, RangeRef *copy) {
    MakeEmptyDescriptor(copy);
    copy->valueKind = VALUE_SCRATCH_COLUMN;
    ColumnRange &c = copy->payload.column;
    c = {};
    c.column = AllocScratchColumns(1);
    for (uint32_t row = 0; row < count; ++row) {
        const DwCell cell = *ReadNext(g, value, 0);
        if (int16_t status = dw.putScratchCell(g->scratchStore, &cell, c.column, row))
            return StoreRefusal(g, status);
        c.endRow = row + 1;
    }
    return 0;
}

// The next n elements of a scratch column where its cells lie, when it holds them all:
// the reads then take no copy. Null otherwise.
const DwCell *scratchCellsInPlace(EvalGlobals *g, const RangeRef *source, uint32_t n) {
    if (source->valueKind != VALUE_SCRATCH_COLUMN) return nullptr;
    const ColumnRange &c = source->payload.column;
    if (uint64_t{c.readRow} + n > c.endRow) return nullptr;
    uint32_t stored = 0;
    const DwCell *cells = dw.columnCells(g->scratchStore, static_cast<uint16_t>(c.column), &stored);
    if (!cells || uint64_t{c.readRow} + n > stored) return nullptr;
    return cells + c.readRow;
}

// Where the next append to a worksheet column or block goes, as one number.
uint64_t targetEnd(const RangeRef *target) {
    if (target->valueKind == VALUE_WORKSHEET_COLUMN) return target->payload.column.endRow;
    const BlockRange &b = target->payload.block;
    return uint64_t{b.writeColumn} * (b.endRow - b.firstRow) + (b.writeRow - b.firstRow);
}

// Appends `count` elements of source to the worksheet target, reading the source whole
// first when it lies in the worksheet where the target is written.
uint16_t appendElements(EvalGlobals *g, RangeRef *target, RangeRef *source, uint32_t count) {
    RangeRef aside;
    if (isWorksheetValue(source) && overlaps(readSpan(source, count), writeSpan(target, count))) {
        if (uint16_t status = copyElementsAside(g, source, count, &aside)) return status;
        source = &aside;
    }
    // In runs: each run is read and then stored exactly as element-by-element reads and
    // appends would, pacing and refusals included.
    DwCell run[kRunLength];
    for (uint32_t done = 0; done < count;) {
        // The worksheet's puts change no scratch column that a value is read from, so a
        // scratch column's cells go in as they lie, in long runs.
        auto n = static_cast<uint16_t>(std::min<uint32_t>(kLongRun, count - done));
        const DwCell *cells = scratchCellsInPlace(g, source, n);
        if (cells) {
            const uint64_t before = targetEnd(target);
            const uint16_t status = AppendRun(g, target, cells, n);
            // Read as far as runs of kRunLength read and appended one after the other: to
            // the end of the run that holds a refused element.
            const uint64_t stored = targetEnd(target) - before;
            const auto read = static_cast<uint32_t>(
                status ? std::min<uint64_t>(n, (stored / kRunLength + 1) * kRunLength) : n);
            source->payload.column.readRow += read;
            if (status) return status;
            done += n;
            continue;
        }
        n = static_cast<uint16_t>(std::min<uint32_t>(kRunLength, n));
        ReadRun(g, source, 0, run, n);
        if (uint16_t status = AppendRun(g, target, run, n)) return status;
        done += n;
    }
    return 0;
}

// ---- The three left-hand sides ----

uint16_t writeCell(EvalGlobals *g, ExprNode *lval, SymbolEntry *symbol) {
    ExprNode *args = lval->right;
    // The "cell" call has checked both positions.
    auto column = static_cast<uint16_t>(WholeIndex(ColumnPosition(g, ArgumentAt(args, 1))));
    auto row = WholeIndex(ArgumentNumber(g, ArgumentAt(args, 2)) - 1);
    const DwCell cell = *ReadNext(g, ValueOf(symbol->expr), 0);
    // Other refusals are not checked; a cell that memory cannot hold is not lost unsaid.
    if (dw.putWorksheetCell(g->worksheetHandle, &cell, column, row) == DW_NO_MEMORY)
        return StoreRefusal(g, DW_NO_MEMORY);
    return 0;
}

uint16_t writeColumn(EvalGlobals *g, ExprNode *lval, SymbolEntry *symbol) {
    ExprNode *args = lval->right;
    RangeRef *target = ValueOf(lval);
    if (target->valueKind != VALUE_WORKSHEET_COLUMN) {
        // The call gave the value of its one cell: refer to the cell's place instead.
        long double first = ArgumentNumber(g, ArgumentAt(args, 2));
        auto firstRow = static_cast<uint32_t>(IsMissing(first) ? 0 : first - 1);
        target->valueKind = VALUE_WORKSHEET_COLUMN;
        target->payload.column = {static_cast<uint16_t>(ColumnPosition(g, ArgumentAt(args, 1))),
                                  firstRow, firstRow + 1, firstRow, {}};
    }
    if (!symbol->expr) {
        ShowParseFailure();
        return 1;
    }
    RangeRef *source = ValueOf(symbol->expr);
    ColumnRange &column = target->payload.column;
    const BlockRange &b = source->payload.block;
    const uint32_t n = IsBlockKind(source->valueKind) ? b.endRow - b.firstRow : RangeSize(g, source);
    const uint32_t limit = isMissingArgument(g, args, 3) ? rowLimit - column.firstRow
                                                         : RangeSize(g, target);
    column.endRow = column.firstRow;
    return appendElements(g, target, source, std::min(n, limit));
}

uint16_t writeBlock(EvalGlobals *g, ExprNode *lval, SymbolEntry *symbol) {
    RangeRef *source = ValueOf(symbol->expr);
    if (!source) return 0;
    if (IsBlockKind(source->valueKind)) return CopyBlockToBlock(g, lval, source);
    ExprNode *args = lval->right;
    RangeRef *target = ValueOf(lval);
    BlockRange &b = target->payload.block;
    if (isMissingArgument(g, args, 4)) b.endRow = rowLimit;
    if (isMissingArgument(g, args, 3)) b.endColumn = columnLimit;
    const uint32_t height = b.endRow - b.firstRow;
    const uint32_t width = b.endColumn - b.firstColumn;
    // A column goes down the first column only.
    const uint64_t count = IsColumnKind(source->valueKind) ? height : uint64_t{height} * width;
    return appendElements(g, target, source,
                          static_cast<uint32_t>(std::min<uint64_t>(count, RangeSize(g, source))));
}

// `count` cells of a block's column from `row` on, as single gets give them: the rows
// past the worksheet library's last read empty.
void getBlockRun(EvalGlobals *g, int16_t valueKind, uint16_t column, uint32_t row,
                 uint32_t count, DwCell *out) {
    const uint32_t k =
        row < DW_MAX_ROWS_WIDE ? std::min<uint32_t>(count, DW_MAX_ROWS_WIDE - row) : 0;
    if (k > 0) {
        if (valueKind == VALUE_WORKSHEET_BLOCK)
            dw.getWorksheetRun(g->worksheetHandle, column, row, k, out);
        else
            dw.getScratchRun(g->scratchStore, column, row, k, out);
    }
    for (uint32_t i = k; i < count; ++i) dw.makeEmptyCell(&out[i]);
}

void getBlockCell(EvalGlobals *g, int16_t valueKind, DwCell *out, uint16_t column, uint32_t row) {
    if (valueKind == VALUE_WORKSHEET_BLOCK)
        dw.getWorksheetCell(g->worksheetHandle, out, column, row);
    else
        dw.getScratchCell(g->scratchStore, out, column, row);
}
} // namespace

uint16_t CopyBlockToBlock(EvalGlobals *g, ExprNode *lval, RangeRef *source) {
    ExprNode *args = lval->right;
    const RangeRef *target = ValueOf(lval);
    const BlockRange &t = target->payload.block;
    const bool targetInWorksheet = target->valueKind == VALUE_WORKSHEET_BLOCK;
    BlockRange s = source->payload.block;
    int16_t sourceKind = source->valueKind;
    const auto sourceWidth = static_cast<uint16_t>(s.endColumn - s.firstColumn);
    const uint32_t sourceHeight = s.endRow - s.firstRow;
    const uint32_t height = isMissingArgument(g, args, 4) ? sourceHeight : t.endRow - t.firstRow;
    const uint16_t width = isMissingArgument(g, args, 3)
                               ? sourceWidth
                               : static_cast<uint16_t>(t.endColumn - t.firstColumn);

    // The part of the source that is read; moved aside first when the target covers it.
    const uint16_t readWidth = std::min(width, sourceWidth);
    const uint32_t readHeight = std::min(height, sourceHeight);
    const Span read{s.firstColumn, s.firstRow, uint32_t{s.firstColumn} + readWidth,
                    s.firstRow + readHeight};
    const Span written{t.firstColumn, t.firstRow, uint32_t{t.firstColumn} + width,
                       t.firstRow + height};
    DwCell cell;
    if (sourceKind == VALUE_WORKSHEET_BLOCK && targetInWorksheet && overlaps(read, written)) {
        const uint16_t aside = AllocScratchColumns(readWidth);
        for (uint16_t i = 0; i < readWidth; ++i)
            for (uint32_t j = 0; j < readHeight; ++j) {
                getBlockCell(g, sourceKind, &cell, static_cast<uint16_t>(s.firstColumn + i),
                             s.firstRow + j);
                if (dw.putScratchCell(g->scratchStore, &cell, static_cast<uint16_t>(aside + i), j) ==
                    DW_NO_MEMORY)
                    return StoreRefusal(g, DW_NO_MEMORY);
            }
        const auto end = static_cast<uint16_t>(aside + readWidth);
        s = {aside, 0, end, readHeight, aside, 0, aside, 0};
        sourceKind = VALUE_SCRATCH_BLOCK;
    }

    // Column by column in runs: each run got as its cells' gets would give them, and put
    // whole, or cell by cell when the whole run is refused (so that exactly the refused
    // cells are missing, and memory running out stops the copy there).
    const uint32_t sourceRows = s.endRow - s.firstRow;
    std::vector<DwCell> run(std::min<uint32_t>(height, kLongRun));
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t column = s.firstColumn + i;
        const auto toColumn = static_cast<uint16_t>(t.firstColumn + i);
        for (uint32_t j = 0; j < height;) {
            const uint32_t n = std::min<uint32_t>(height - j, kLongRun);
            const uint32_t have =
                column < s.endColumn && j < sourceRows ? std::min(n, sourceRows - j) : 0;
            getBlockRun(g, sourceKind, static_cast<uint16_t>(column), s.firstRow + j, have, run.data());
            for (uint32_t k = have; k < n; ++k) dw.makeEmptyCell(&run[k]);
            const uint32_t toRow = t.firstRow + j;
            const int16_t put =
                targetInWorksheet
                    ? dw.putWorksheetRun(g->worksheetHandle, toColumn, toRow, n, run.data())
                    : dw.putScratchRun(g->scratchStore, toColumn, toRow, n, run.data());
            if (put != 0)
                for (uint32_t k = 0; k < n; ++k) {
                    const int16_t one =
                        targetInWorksheet
                            ? dw.putWorksheetCell(g->worksheetHandle, &run[k], toColumn, toRow + k)
                            : dw.putScratchCell(g->scratchStore, &run[k], toColumn, toRow + k);
                    if (one == DW_NO_MEMORY) return StoreRefusal(g, one);
                }
            j += n;
        }
    }
    return 0;
}

uint32_t MaxUsedColumnLength(EvalGlobals *g, uint16_t first, uint16_t last) {
    const WorksheetSize size = askWorksheetSize(g);
    if (first >= size.columns) return 0;
    last = std::min<uint16_t>(last, static_cast<uint16_t>(size.columns - 1));
    uint32_t result = 0;
    for (uint32_t column = first; column <= last; ++column) {
        const uint32_t length = dw.columnLength(g->worksheetHandle, static_cast<uint16_t>(column));
        result = std::max(result, length);
        if (result >= size.rows) break; // no column is longer than the worksheet
    }
    return result;
}

uint16_t MaxUsedRowLength(EvalGlobals *g, uint32_t first, uint32_t last) {
    const WorksheetSize size = askWorksheetSize(g);
    if (first >= size.rows) return 0;
    last = std::min(last, size.rows - 1);
    uint16_t result = 0;
    for (uint64_t row = first; row <= last; ++row) {
        result = std::max(result, dw.rowLength(g->worksheetHandle, static_cast<uint32_t>(row)));
        if (result >= size.columns) break;
    }
    return result;
}

extern "C" {

XFRM_API uint16_t EVPUTLVALINDW(SymbolEntry *symbol) {
    EvalGlobals *g = currentContext;
    if (!g || !symbol || !symbol->lval) return 0;
    ExprNode *lval = symbol->lval;
    if (uint16_t status = EvaluateNode(g, lval)) return status;
    if ((lval->kind & NODE_KIND_MASK) != NODE_CALL || !lval->symbol) return 0;
    const char *name = lval->symbol->name; // the table's own text: compared by identity
    if (name == CellFunctionName()) return writeCell(g, lval, symbol);
    if (name == ColFunctionName()) return writeColumn(g, lval, symbol);
    if (name == BlockFunctionName()) return writeBlock(g, lval, symbol);
    return 0;
}

XFRM_API int16_t EVSETNEXTCOLUMN(int16_t column) {
    auto current = static_cast<int16_t>(std::min<uint32_t>(nextScratchColumn, DW_MAX_COLUMNS));
    if (column != -1) nextScratchColumn = static_cast<uint16_t>(column);
    return current;
}

XFRM_API int32_t EVSETNEXTCOLUMN32(int32_t column) {
    auto current = static_cast<int32_t>(nextScratchColumn);
    if (column != -1) nextScratchColumn = static_cast<uint32_t>(column);
    return current;
}

} // extern "C"
