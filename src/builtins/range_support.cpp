// Worksheet positions and whole-number checks shared by the block functions and the
// worksheet writer.
#include "builtins/range_support.h"

#include <cmath>

#include "builtins/handler_support.h"

bool IsWholeInRange(long double v, long double low, long double high) {
    return !IsMissing(v) && v >= low && v <= high && std::floor(v) == v;
}

long double ColumnPosition(EvalGlobals *g, ExprNode *arg) {
    if (IsStringConstant(arg))
        return static_cast<long double>(dw.findColumnByTitle(g->worksheetHandle, arg->text + 1));
    return ArgumentNumber(g, arg) - 1;
}

uint16_t WholeMagnitude(long double x) {
    if (IsMissing(x)) return 0;
    long double whole = std::floor(std::fabs(x));
    if (std::isinf(whole)) return 0xFFFF;
    return static_cast<uint16_t>(static_cast<uint64_t>(std::fmod(whole, 65536.0L)));
}

void MakeScratchBlock(RangeRef *r, uint16_t width, uint16_t height) {
    const uint16_t first = AllocScratchColumns(width);
    r->valueKind = VALUE_SCRATCH_BLOCK;
    r->payload.block = {first, 0, static_cast<uint16_t>(first + width), height, first, 0, first, 0};
}
