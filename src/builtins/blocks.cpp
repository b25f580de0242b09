// Block functions: cell, col and block refer to the host's worksheet by position (columns
// also by title), makeblock and subblock build scratch blocks, blockwidth and blockheight
// measure blocks. Positions are 1-based in the language, 0-based here.
#include <algorithm>

#include "builtins/handler_support.h"
#include "builtins/handlers.h"
#include "builtins/number_runs.h"
#include "builtins/range_support.h"
#include "errors/error_record.h"
#include "eval/worksheet_binding.h"

namespace {
// Evaluates argument n, which must count as a scalar (role names it otherwise); 0 with
// *node = the argument (null when absent).
uint16_t scalarArgument(EvalGlobals *g, ExprNode *args, uint16_t n, const char *role,
                        ExprNode **node) {
    if (uint16_t status = EvaluateArgument(g, args, n, node)) return status;
    return RequireScalar(g, args, ValueOf(*node), role);
}

// A column position argument (a title or a 1-based number) that must name a worksheet
// column: 0 with *column set, else 33805 with the role.
uint16_t columnArgument(EvalGlobals *g, ExprNode *args, uint16_t n, const char *role,
                        long double *column) {
    ExprNode *node = nullptr;
    if (uint16_t status = scalarArgument(g, args, n, role, &node)) return status;
    *column = ColumnPosition(g, node);
    if (!IsWholeInRange(*column, 0, columnLimit - 1.0L))
        return FailCall(g, args, kErrFunctionInvalid, role);
    return 0;
}

// A 1-based first row argument, 0 when absent or missing: 0 with *row set (0-based).
uint16_t firstRowArgument(EvalGlobals *g, ExprNode *args, uint16_t n, const char *role,
                          long double *row) {
    ExprNode *node = nullptr;
    if (uint16_t status = scalarArgument(g, args, n, role, &node)) return status;
    long double value = ArgumentNumber(g, node);
    *row = IsMissing(value) ? 0 : value - 1;
    if (!IsWholeInRange(*row, 0, rowLimit - 1.0L))
        return FailCall(g, args, kErrFunctionInvalid, role);
    return 0;
}

// A 1-based last position, which is also the 0-based exclusive end: missing is left for
// the caller's default, otherwise it must lie after `first` and within `limit`.
uint16_t endArgument(EvalGlobals *g, ExprNode *args, uint16_t n, const char *role,
                     long double first, uint32_t limit, long double *end) {
    ExprNode *node = nullptr;
    if (uint16_t status = scalarArgument(g, args, n, role, &node)) return status;
    *end = ArgumentNumber(g, node);
    if (!IsMissing(*end) && !(IsWholeInRange(*end, 0, limit) && *end - 1 >= first))
        return FailCall(g, args, kErrFunctionInvalid, role);
    return 0;
}

struct CornerRoles {
    const char *name, *startColumn, *startRow, *endColumn, *endRow;
};
constexpr CornerRoles kBlockRoles{"block", "block: start column", "block: start row",
                                  "block: end column", "block: end row"};
constexpr CornerRoles kSubBlockRoles{"subblock", "subblock: start column", "subblock: start row",
                                     "subblock: end column", "subblock: end row"};

// 0-based first column and row, and the exclusive ends (missing where not given).
struct Corners {
    long double firstColumn, firstRow, endColumn, endRow;
};

// The corner arguments from argument `at` on: at most four of them after at - 1 others.
uint16_t parseBlockCorners(EvalGlobals *g, ExprNode *args, uint16_t at, const CornerRoles &roles,
                           Corners *c) {
    if (uint16_t status = CheckArgumentCount(g, args, 1, static_cast<uint16_t>(at + 3), roles.name))
        return status;
    if (at > 1 && !ArgumentAt(args, at)) {
        c->firstColumn = 0; // subblock(b) starts at b's first column
    } else if (uint16_t status = columnArgument(g, args, at, roles.startColumn, &c->firstColumn)) {
        return status;
    }
    if (uint16_t status = firstRowArgument(g, args, static_cast<uint16_t>(at + 1), roles.startRow,
                                           &c->firstRow))
        return status;
    if (uint16_t status = endArgument(g, args, static_cast<uint16_t>(at + 2), roles.endColumn,
                                      c->firstColumn, columnLimit, &c->endColumn))
        return status;
    return endArgument(g, args, static_cast<uint16_t>(at + 3), roles.endRow, c->firstRow, rowLimit,
                       &c->endRow);
}

// blockwidth and blockheight.
template <typename Measure>
uint16_t measureBlock(ExprNode *args, const char *name, Measure measure) {
    EvalGlobals *g = HandlerContext();
    if (uint16_t status = CheckArgumentCount(g, args, 1, 1, name)) return status;
    ExprNode *arg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &arg)) return status;
    const RangeRef *value = ValueOf(arg);
    if (!value || !IsBlockKind(value->valueKind)) return FailCall(g, args, kErrRequiresBlock, name);
    return AppendValue(g, ResultSlot(args), NumberToCell(measure(value->payload.block)));
}
} // namespace

uint16_t BuiltinCell(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    if (uint16_t status = CheckArgumentCount(g, args, 2, 2, "cell")) return status;
    long double column = 0;
    if (uint16_t status = columnArgument(g, args, 1, "cell: column", &column)) return status;
    ExprNode *node = nullptr;
    if (uint16_t status = scalarArgument(g, args, 2, "cell: row", &node)) return status;
    long double row = ArgumentNumber(g, node) - 1;
    if (!IsWholeInRange(row, 0, rowLimit - 1.0L))
        return FailCall(g, args, kErrFunctionInvalid, "cell: row");
    DwCell cell;
    dw.getWorksheetCell(g->worksheetHandle, &cell, static_cast<uint16_t>(WholeIndex(column)),
                        WholeIndex(row));
    return AppendValue(g, ResultSlot(args), cell);
}

uint16_t BuiltinCol(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    if (uint16_t status = CheckArgumentCount(g, args, 1, 3, "col")) return status;
    long double column = 0, first = 0, end = 0;
    if (uint16_t status = columnArgument(g, args, 1, "col: column", &column)) return status;
    if (uint16_t status = firstRowArgument(g, args, 2, "col: start row", &first)) return status;
    if (uint16_t status = endArgument(g, args, 3, "col: end row", first, rowLimit, &end))
        return status;
    const auto c = static_cast<uint16_t>(column);
    const auto s = static_cast<uint32_t>(first);
    RangeRef *result = ResultSlot(args);
    // A defaulted end is the column's used length, which may lie before the start: the
    // column then has no rows.
    const uint32_t e = IsMissing(end) ? std::max(dw.columnLength(g->worksheetHandle, c), s)
                                      : static_cast<uint32_t>(end);
    // One row is that one cell, kept as cell() keeps it: a text stays a text.
    if (e - s == 1) {
        DwCell cell;
        dw.getWorksheetCell(g->worksheetHandle, &cell, c, s);
        return AppendValue(g, result, cell);
    }
    result->valueKind = VALUE_WORKSHEET_COLUMN;
    result->payload.column = {c, s, e, s, {}};
    return 0;
}

uint16_t BuiltinBlock(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    Corners c{};
    if (uint16_t status = parseBlockCorners(g, args, 1, kBlockRoles, &c)) return status;
    const auto c0 = static_cast<uint16_t>(c.firstColumn);
    const auto r0 = static_cast<uint32_t>(c.firstRow);
    const bool columnsDefaulted = IsMissing(c.endColumn);
    uint16_t c1 = columnsDefaulted ? columnLimit : static_cast<uint16_t>(c.endColumn);
    uint32_t r1 = 0;
    if (IsMissing(c.endRow))
        r1 = std::max(MaxUsedColumnLength(g, c0, static_cast<uint16_t>(c1 - 1)), r0 + 1);
    else
        r1 = static_cast<uint32_t>(c.endRow);
    if (columnsDefaulted)
        c1 = std::max<uint16_t>(MaxUsedRowLength(g, r0, r1 - 1), static_cast<uint16_t>(c0 + 1));
    RangeRef *result = ResultSlot(args);
    result->valueKind = VALUE_WORKSHEET_BLOCK;
    result->payload.block = {c0, r0, c1, r1, c0, r0, c0, r0};
    return 0;
}

uint16_t BuiltinMakeBlock(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    if (uint16_t status = CheckArgumentCount(g, args, 3, 3, "makeblock")) return status;
    ExprNode *node = nullptr;
    if (uint16_t status = scalarArgument(g, args, 1, "block: width", &node)) return status;
    const long double width = ArgumentNumber(g, node);
    if (!IsWholeInRange(width, 1, columnLimit - 1.0L))
        return FailCall(g, args, kErrBadValue, "block: width");
    if (uint16_t status = scalarArgument(g, args, 2, "block: height", &node)) return status;
    const long double height = ArgumentNumber(g, node);
    if (!IsWholeInRange(height, 1, rowLimit - 1.0L))
        return FailCall(g, args, kErrBadValue, "block: height");
    ExprNode *data = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 3, &data)) return status;

    RangeRef *result = ResultSlot(args);
    RangeRef *value = ValueOf(data);
    const auto w = static_cast<uint16_t>(width);
    const auto h = static_cast<uint32_t>(height);
    MakeScratchBlock(result, w, h);
    // The data is repeated as often as the block needs, a run of cells at a time; a failed
    // append leaves the data read as far as the element loop reads it.
    DwCell cells[kNumberRun];
    // After each cell read and appended the data are rewound when they have run out; a
    // failed append makes no rewind (last: the cell whose append failed).
    auto readCells = [&](uint32_t k, bool last) {
        for (uint32_t i = 0; i < k; ++i) {
            cells[i] = *ReadNext(g, value, 0);
            if (!(last && i + 1 == k) && !HasMore(g, value)) RewindValue(g, value);
        }
    };
    for (uint64_t left = uint64_t{w} * h; left > 0;) {
        const auto k = static_cast<uint32_t>(std::min<uint64_t>(left, kNumberRun));
        const RangePayload before = value ? value->payload : RangePayload{};
        readCells(k, false);
        uint32_t taken = k;
        if (uint16_t status = AppendCellsTaking(g, result, cells, k, &taken)) {
            if (value) value->payload = before;
            readCells(taken, true);
            return status;
        }
        left -= k;
    }
    return 0;
}

uint16_t BuiltinBlockWidth(ExprNode *args) {
    return measureBlock(args, "blockwidth",
                        [](const BlockRange &b) { return b.endColumn - b.firstColumn; });
}

uint16_t BuiltinBlockHeight(ExprNode *args) {
    return measureBlock(args, "blockheight",
                        [](const BlockRange &b) { return b.endRow - b.firstRow; });
}

uint16_t BuiltinSubBlock(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    ExprNode *arg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &arg)) return status;
    RangeRef *b = ValueOf(arg);
    if (!b || !IsBlockKind(b->valueKind)) return FailCall(g, args, kErrRequiresBlock, "subblock");
    Corners c{};
    if (uint16_t status = parseBlockCorners(g, args, 2, kSubBlockRoles, &c)) return status;
    const BlockRange &source = b->payload.block;
    const auto c0 = static_cast<uint16_t>(c.firstColumn);
    const auto r0 = static_cast<uint32_t>(c.firstRow);
    const uint16_t c1 = IsMissing(c.endColumn)
                            ? static_cast<uint16_t>(source.endColumn - source.firstColumn)
                            : static_cast<uint16_t>(c.endColumn);
    const uint32_t r1 = IsMissing(c.endRow) ? source.endRow - source.firstRow
                                            : static_cast<uint32_t>(c.endRow);
    RangeRef *result = ResultSlot(args);
    // A start beyond b with a defaulted end leaves a block without cells.
    if (c1 <= c0 || r1 <= r0) {
        MakeScratchBlock(result, 0, 0);
        return 0;
    }
    MakeScratchBlock(result, static_cast<uint16_t>(c1 - c0), r1 - r0);
    // Column by column in runs of b's cells, as ElementAt gives them: the cell held (empty
    // past the cells a column holds), the missing value outside b.
    const bool worksheet = b->valueKind == VALUE_WORKSHEET_BLOCK;
    DwCell cells[kNumberRun];
    for (uint16_t i = c0; i < c1; ++i) {
        for (uint32_t j = r0; j < r1;) {
            const uint32_t k = std::min(kNumberRun, r1 - j);
            const uint32_t column = uint32_t{source.firstColumn} + i;
            if (column >= source.endColumn) {
                std::fill(cells, cells + k, MissingCell());
            } else {
                uint32_t stored = 0;
                const DwCell *held = ColumnMemory(g, worksheet, static_cast<uint16_t>(column), &stored);
                for (uint32_t t = 0; t < k; ++t) {
                    const uint64_t row = uint64_t{source.firstRow} + j + t;
                    cells[t] = row >= source.endRow ? MissingCell()
                               : row < stored      ? held[row]
                                                   : EmptyCell();
                }
            }
            uint32_t taken = k;
            if (uint16_t status = AppendCellsTaking(g, result, cells, k, &taken)) return status;
            j += k;
        }
    }
    return 0;
}
