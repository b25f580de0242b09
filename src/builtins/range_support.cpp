// Worksheet positions and whole-number checks shared by the block functions and the
// worksheet writer.
#include "builtins/range_support.h"

#include <cmath>

#include "builtins/handler_support.h"

// rint works in the current rounding mode; floor and a cast to an integer switch the
// mode, which stalls the unit: these run for every cell(c, r) of a statement loop.
bool IsWholeInRange(long double v, long double low, long double high) {
    return !IsMissing(v) && v >= low && v <= high && std::rint(v) == v;
}

uint32_t WholeIndex(long double v) { return static_cast<uint32_t>(std::llrint(v)); }

// The unit's current rounding, as rint's: a whole number is its own rounding in any mode.
bool WholeIndexUpTo(long double v, long double high, uint32_t *index) {
    if (!(v >= 0 && v <= high)) return false; // a missing v fails here too
    int64_t rounded;
    __asm__("fistpll %0" : "=m"(rounded) : "t"(v) : "st");
    *index = static_cast<uint32_t>(rounded);
    return static_cast<long double>(rounded) == v;
}

long double ColumnPosition(EvalGlobals *g, ExprNode *arg) {
    if (IsStringConstant(arg))
        return static_cast<long double>(dw.findColumnByTitle(g->worksheetHandle, arg->text + 1));
    return ArgumentNumber(g, arg) - 1;
}

uint32_t WholeMagnitude(long double x) {
    if (IsMissing(x)) return 0;
    long double whole = std::floor(std::fabs(x));
    if (!(whole < 4294967296.0L)) return UINT32_MAX;
    return static_cast<uint32_t>(whole);
}

void MakeScratchBlock(RangeRef *r, uint16_t width, uint32_t height) {
    const uint16_t first = AllocScratchColumns(width);
    r->valueKind = VALUE_SCRATCH_BLOCK;
    r->payload.block = {first, 0, static_cast<uint16_t>(first + width), height, first, 0, first, 0};
}
