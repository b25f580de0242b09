// Values: reading, appending, shaping, rewinding and clearing scalars, columns and blocks,
// element by element through the worksheet library.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "errors/error_record.h"
#include "imports/dwimports.h"
#include "state/globals.h"

static_assert(LDBL_MANT_DIG == 64, "numbers are 80-bit extended reals");

// The missing value: the 80-bit pattern with all bits set (sign, exponent and
// significand), built by its bytes; the padding of the long double stays zero.
inline long double MissingValue() {
    unsigned char bytes[sizeof(long double)] = {};
    std::memset(bytes, 0xFF, 10);
    long double x;
    std::memcpy(&x, bytes, sizeof x);
    return x;
}
// True for any NaN.
inline bool IsMissing(long double x) { return x != x; }

// The library-wide cell buffer that ReadNext, ElementAt, IndexValue and
// _DWGETDWREPRESENTATION fill; each call overwrites it.
DwCell *SharedCellBuffer();

// A refusal of the worksheet library as the status an append passes up: running out of
// memory records (3, 33794) and gives 3; any other refusal is given as it stands.
uint16_t StoreRefusal(EvalGlobals *g, int16_t status);

// The first of n new scratch columns; past the store's last column, one that every put
// refuses (the allocator never wraps back onto columns in use).
uint16_t AllocScratchColumns(uint32_t n);

// Appends one element (empty -> scalar -> scratch column; blocks fill column by column).
// 0, the worksheet library's refusal, or 3 after recording (33810 when the trace callback
// stops the store, 33798 "EVPN" for an unknown value kind).
uint16_t AppendValue(EvalGlobals *g, RangeRef *r, const DwCell &cell);
// The next element, in the shared cell buffer (valid until the next reading call). Past
// the end of a scratch column or block: the missing value. `height` pads block columns.
DwCell *ReadNext(EvalGlobals *g, RangeRef *r, uint32_t height);
bool HasMore(EvalGlobals *g, const RangeRef *r);

// ---- Runs of elements: many elements per call, each exactly as the single form ----

// The length of the runs the element loops use; their buffers live on the stack.
constexpr uint16_t kRunLength = 64;
// Reads the next n elements into out, as n calls of ReadNext would (cursors included).
void ReadRun(EvalGlobals *g, RangeRef *r, uint32_t height, DwCell *out, uint16_t n);
// Appends n elements, as n calls of AppendValue would: the trace pacing, the stop answer
// and a refused store at the same element. 0 or the first failing status; the elements
// before it are stored.
uint16_t AppendRun(EvalGlobals *g, RangeRef *r, const DwCell *cells, uint16_t n);
// How many times the loops `do ... while (HasMore(r))` and `do ... while (PairHasMore(a, b))`
// run, when that is known before reading: for values that are no blocks (and a first
// operand that is not empty). False otherwise: the caller loops element by element.
bool LoopCount(const RangeRef *r, uint32_t *count);
bool PairLoopCount(const RangeRef *a, const RangeRef *b, uint32_t *count);
// The loop test for two operands read in step (a is read first).
bool PairHasMore(EvalGlobals *g, const RangeRef *a, const RangeRef *b);
// Makes `result` a new scratch block as wide and high as the widest and highest block
// operand; leaves it alone when neither operand is a block. The height is what operand
// reads are padded to. b may be null.
void ShapeResult(RangeRef *result, const RangeRef *a, const RangeRef *b,
                 uint16_t *widthOut, uint32_t *heightOut);
void RewindValue(EvalGlobals *g, RangeRef *r);
// Empties r for a new evaluation (constants and worksheet references keep theirs).
uint16_t ClearValue(EvalGlobals *g, RangeRef *r);
// The element at 0-based offsets, in the shared cell buffer.
DwCell *ElementAt(EvalGlobals *g, RangeRef *r, uint32_t columnOffset, uint32_t rowOffset);
// The numeric form of a value's first element without moving its read position; the
// missing value for no value or an empty one.
long double FirstNumber(EvalGlobals *g, RangeRef *value);
// Stores one element of a scalar or column at a row offset, growing the column; 0 or 3.
uint16_t PutElementAt(EvalGlobals *g, RangeRef *r, uint32_t rowOffset, const DwCell &cell);
// Number of elements (a block's beyond 32 bits count as UINT32_MAX); an unknown kind
// becomes the missing scalar after "EVRS".
uint32_t RangeSize(EvalGlobals *g, RangeRef *r);
// Fills r with `count` copies of x (count 1 gives a scalar, 0 an empty value).
uint16_t InitRange(EvalGlobals *g, RangeRef *r, uint32_t count, long double x);
bool IsStringConstant(const ExprNode *node);
bool IsSingleValue(const RangeRef *r);
// The n-th (1-based) argument expression of an argument list, or null.
ExprNode *ArgumentAt(ExprNode *list, uint16_t n);
// Cells along the list; a cell of another kind records (2, 33798, "EVNP") and ends the
// count there (*failed, when given, tells that it did).
uint16_t CountArguments(EvalGlobals *g, ExprNode *list, bool *failed = nullptr);
// The built-ins' way to fail: r becomes the missing scalar and the error is recorded.
// Returns the class.
uint16_t FailWithMissing(EvalGlobals *g, RangeRef *r, ErrorClass errorClass, ErrorCode code,
                         const char *text);
void ResetToScratchColumn(RangeRef *r);
void MakeEmptyDescriptor(RangeRef *r);
// Copies the value part (value kind and payload) of a descriptor: the copy
// shares the cells and has its own cursors. The tag stays.
void CopyValue(RangeRef *to, const RangeRef *from);

// The value descriptor of a node (null for null).
inline RangeRef *ValueOf(ExprNode *node) { return node ? &node->range : nullptr; }
inline bool IsBlockKind(int16_t valueKind) {
    return valueKind == VALUE_WORKSHEET_BLOCK || valueKind == VALUE_SCRATCH_BLOCK;
}
inline bool IsColumnKind(int16_t valueKind) {
    return valueKind == VALUE_WORKSHEET_COLUMN || valueKind == VALUE_SCRATCH_COLUMN;
}

// Cell conversions through the worksheet library.
inline long double CellToNumber(const DwCell &cell) { // missing for a cell without a number
    long double x = MissingValue();
    dw.cellToNumber(&cell, &x);
    return x;
}
inline DwCell NumberToCell(long double x) {
    DwCell cell;
    dw.numberToCell(x, &cell);
    return cell;
}
inline bool HoldsNumber(const DwCell &cell) { return dw.holdsNumber(&cell) != 0; }
inline DwCell MissingCell() { return NumberToCell(MissingValue()); }
inline DwCell EmptyCell() {
    DwCell cell;
    dw.makeEmptyCell(&cell);
    return cell;
}
