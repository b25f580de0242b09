// The value operations a host may call: sizes, filling, indexed access and the
// conversions between cells and numbers.
#include "eval/values.h"

extern "C" {

XFRM_API uint16_t EVRANGESIZE(RangeRef *range) { return RangeSize(currentContext, range); }

XFRM_API uint16_t EVINITRANGE(RangeRef *range, uint16_t count, long double value) {
    return InitRange(currentContext, range, count, value);
}

XFRM_API DwCell *EVINDEXEDGETNUM(RangeRef *range, uint16_t columnOffset, uint16_t rowOffset,
                                 DwCell *out) {
    const DwCell *cell = ElementAt(currentContext, range, columnOffset, rowOffset);
    if (out) *out = *cell;
    return out;
}

// The column offset is not used: only scalars and columns are written.
XFRM_API uint16_t EVINDEXEDPUTNUMBER(RangeRef *range, uint16_t, uint16_t rowOffset,
                                     DwCell cell) {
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
