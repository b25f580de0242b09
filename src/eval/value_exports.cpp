// The value operations a host may call: sizes, filling, indexed access and the
// conversions between cells and numbers.
#include "errors/error_record.h"
#include "eval/compiled.h"
#include "eval/values.h"

// The operations on ranges need a selected context (its stores); without one they do
// nothing and give 33832 (EVRANGESIZE: 0; EVINDEXEDGETNUM: out unchanged).
extern "C" {

XFRM_API uint32_t EVRANGESIZE32(RangeRef *range) {
    return currentContext ? RangeSize(currentContext, range) : 0;
}

// A size past 16 bits is refused rather than given wrapped.
XFRM_API uint16_t EVRANGESIZE(RangeRef *range) {
    const uint32_t size = EVRANGESIZE32(range);
    if (size <= UINT16_MAX) return static_cast<uint16_t>(size);
    Fail(currentContext, ErrorClass::EvaluatorFailure, kErrBadRange, "EVRANGESIZE");
    return 0;
}

XFRM_API uint16_t EVINITRANGE32(RangeRef *range, uint32_t count, long double value) {
    if (!currentContext) return kErrNoContext;
    return InitRange(currentContext, range, count, value);
}

XFRM_API uint16_t EVINITRANGE(RangeRef *range, uint16_t count, long double value) {
    return EVINITRANGE32(range, count, value);
}

XFRM_API DwCell *EVINDEXEDGETNUM(RangeRef *range, uint16_t columnOffset, uint16_t rowOffset,
                                 DwCell *out) {
    return EVINDEXEDGETNUM32(range, columnOffset, rowOffset, out);
}

XFRM_API DwCell *EVINDEXEDGETNUM32(RangeRef *range, uint16_t columnOffset, uint32_t rowOffset,
                                   DwCell *out) {
    if (!currentContext) return out;
    if (range && (range->valueKind == VALUE_SCRATCH_COLUMN || range->valueKind == VALUE_SCRATCH_BLOCK))
        StorePendingValues();
    const DwCell *cell = ElementAt(currentContext, range, columnOffset, rowOffset);
    if (out) *out = *cell;
    return out;
}

// The column offset is not used: only scalars and columns are written.
XFRM_API uint16_t EVINDEXEDPUTNUMBER(RangeRef *range, uint16_t columnOffset,
                                     uint16_t rowOffset, DwCell cell) {
    return EVINDEXEDPUTNUMBER32(range, columnOffset, rowOffset, cell);
}

XFRM_API uint16_t EVINDEXEDPUTNUMBER32(RangeRef *range, uint16_t, uint32_t rowOffset,
                                       DwCell cell) {
    if (!currentContext) return kErrNoContext;
    return PutElementAt(currentContext, range, rowOffset, cell);
}

XFRM_API long double _DWGETNUMERICREPRESENTATION(DwCell cell) { return CellToNumber(cell); }

XFRM_API DwCell *_DWGETDWREPRESENTATION(long double x) {
    DwCell *converted = SharedCellBuffer();
    dw.numberToCell(x, converted);
    return converted;
}

XFRM_API DwCell *DWGETDWFORM(long double x, DwCell *out) {
    if (out) dw.numberToCell(x, out);
    return out;
}

} // extern "C"
