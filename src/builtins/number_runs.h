// The built-ins' work in runs: the numbers of a value's elements read many at a time
// straight from the worksheet library's column memory (what successive ReadNext(value, 0)
// calls give, converted, the read position left where they leave it), and the cells made
// of them appended many at a time, with the element loops' read positions and flags when
// an append fails part way.
#pragma once

#include <cstdint>

#include "eval/values.h"

// The most numbers one NumberRun call reads.
constexpr uint32_t kNumberRun = 256;

// The most elements a built-in copies out of a column or block to search or window them;
// larger values take the element walk.
constexpr uint32_t kLargestCopy = 1u << 23;

// The cells a column of the worksheet or of the scratch store holds, in place (*stored of
// them; every row past them is empty), valid until that store changes; none for a
// worksheet handle whose gets are refused.
const DwCell *ColumnMemory(EvalGlobals *g, bool worksheet, uint16_t column, uint32_t *stored);

// How many elements the loop `do ReadNext(value, 0) while (HasMore(value))` reads: 1 for
// no value, an empty one or a scalar; false for blocks whose read position lies outside
// their rows and for values of other kinds.
bool NumberRunCount(const RangeRef *value, uint64_t *count);

// Whether NumberRun reads this value from column memory (columns and blocks of rows;
// anything else is read element by element, exactly as ReadNext reads it).
bool ReadsInRuns(const RangeRef *value);

// Reads the next n (at most kNumberRun) elements of value as numbers, as n calls of
// ReadNext(value, 0) followed by the cell-to-number conversion would; holds, when given,
// tells for each whether its cell holds a number that is not a NaN (no test of the
// number is made).
void NumberRun(EvalGlobals *g, RangeRef *value, long double *out, uint32_t n,
               unsigned char *holds = nullptr);

// Puts the read position of a column or block (with rows) where `reads` reads from its
// top leave it, at most its size; nothing else changes.
void PlaceReadPosition(RangeRef *value, uint64_t reads);

// How many times the loop `do ... while (HasMore(a) || HasMore(b))` runs when it reads a
// and b once per round; false when one of them is not read in runs.
bool PointRunCount(const RangeRef *a, const RangeRef *b, uint64_t *count);

// Appends n cells as AppendRun does; on a failure *taken is how many cells the appends
// took, the failing one included (as many as an element loop would have read), else n.
uint16_t AppendCellsTaking(EvalGlobals *g, RangeRef *result, const DwCell *cells, uint32_t n,
                           uint32_t *taken);

// Calls f(numbers, n) for the numbers of every element the loop `do ReadNext(value, 0)
// while (HasMore(value))` reads, in reading order and many at a time; the read position
// ends where that loop leaves it.
template <typename F>
void ForEachNumberRun(EvalGlobals *g, RangeRef *value, F f) {
    uint64_t count = 0;
    if (!NumberRunCount(value, &count)) {
        do {
            const long double x = CellToNumber(*ReadNext(g, value, 0));
            f(&x, 1u);
        } while (HasMore(g, value));
        return;
    }
    long double numbers[kNumberRun];
    while (count > 0) {
        const auto n = static_cast<uint32_t>(count < kNumberRun ? count : kNumberRun);
        NumberRun(g, value, numbers, n);
        f(static_cast<const long double *>(numbers), n);
        count -= n;
    }
}

// The floating-point exception flags of the x87 unit and of SSE.
struct FloatFlags {
    uint16_t x87;
    uint32_t sse;
};
// The flags raised so far, which are cleared.
FloatFlags TakeFloatFlags();
// Raises these flags besides those already up.
void RaiseFloatFlags(FloatFlags flags);

// Calls f(xs, ys, n) for the numbers of the elements of a and b that the loop
// `do x = ReadNext(a, 0), y = ReadNext(b, 0) while (HasMore(a) || HasMore(b))` reads, in
// order and many at a time; the read positions end where that loop leaves them.
template <typename F>
void ForEachPointRun(EvalGlobals *g, RangeRef *a, RangeRef *b, F f) {
    uint64_t count = 0;
    if (!PointRunCount(a, b, &count)) {
        do {
            const long double x = CellToNumber(*ReadNext(g, a, 0));
            const long double y = CellToNumber(*ReadNext(g, b, 0));
            f(&x, &y, 1u);
        } while (HasMore(g, a) || HasMore(g, b));
        return;
    }
    long double xs[kNumberRun], ys[kNumberRun];
    while (count > 0) {
        const auto n = static_cast<uint32_t>(count < kNumberRun ? count : kNumberRun);
        NumberRun(g, a, xs, n);
        NumberRun(g, b, ys, n);
        f(static_cast<const long double *>(xs), static_cast<const long double *>(ys), n);
        count -= n;
    }
}

// Appends the cells that make(n) makes of the next n elements (it gives how many), with
// the floating-point flags it raises held back until the cells are in. On a failed append
// replay(taken) does again what the element loop does up to the cell that failed (reading
// and computing that far, and so raising those flags). 0 or the failing status.
template <typename Make, typename Replay>
uint16_t AppendMade(EvalGlobals *g, RangeRef *result, const DwCell *cells, uint32_t n, Make make,
                    Replay replay) {
    const FloatFlags earlier = TakeFloatFlags();
    const uint32_t k = make(n);
    const FloatFlags raised = TakeFloatFlags();
    RaiseFloatFlags(earlier);
    uint32_t taken = k;
    if (uint16_t status = AppendCellsTaking(g, result, cells, k, &taken)) {
        replay(taken);
        return status;
    }
    RaiseFloatFlags(raised);
    return 0;
}

// The running patterns: for every element of a (Pairs false: the loop `do ReadNext(a, 0)
// while (HasMore(a))`), or every pair of elements of a and b (Pairs true: read as
// ForEachPointRun reads them), appends the cell of step(x) or step(x, y) (a missing number
// gives the missing cell), many at a time. step is a copyable object that keeps its
// state. On a failed append the read positions, and the flags raised by step, are those
// of the element loop stopped there. 0 or the failing status.
template <bool Pairs, typename Step>
uint16_t MapNumbersInRuns(EvalGlobals *g, RangeRef *a, RangeRef *b, RangeRef *result, Step step) {
    auto stepAt = [](Step &s, const long double *x, const long double *y, uint32_t i) {
        if constexpr (Pairs)
            return s(x[i], y[i]);
        else
            return s(x[i]);
    };
    uint64_t count = 0;
    if (!a || !(Pairs ? PointRunCount(a, b, &count) : NumberRunCount(a, &count))) {
        do {
            const long double x = CellToNumber(*ReadNext(g, a, 0));
            const long double y = Pairs ? CellToNumber(*ReadNext(g, b, 0)) : 0;
            const long double r = stepAt(step, &x, &y, 0);
            if (uint16_t status = AppendValue(g, result, NumberToCell(r))) return status;
        } while (HasMore(g, a) || (Pairs && HasMore(g, b)));
        return 0;
    }
    long double x[kNumberRun], y[kNumberRun], r[kNumberRun];
    DwCell out[kNumberRun];
    auto make = [&](uint32_t n) {
        NumberRun(g, a, x, n);
        if (Pairs) NumberRun(g, b, y, n);
        for (uint32_t i = 0; i < n; ++i) r[i] = stepAt(step, x, y, i);
        dw.numbersToCells(r, static_cast<uint16_t>(n), out);
        return n;
    };
    while (count > 0) {
        const auto n = static_cast<uint32_t>(count < kNumberRun ? count : kNumberRun);
        const RangePayload aBefore = a->payload;
        const RangePayload bBefore = Pairs && b ? b->payload : RangePayload{};
        const Step start = step;
        if (uint16_t status = AppendMade(g, result, out, n, make, [&](uint32_t taken) {
                a->payload = aBefore;
                if (Pairs && b) b->payload = bBefore;
                step = start;
                make(taken);
            }))
            return status;
        count -= n;
    }
    return 0;
}
