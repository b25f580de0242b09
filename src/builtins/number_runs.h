// The numbers of a value's elements read many at a time straight from the worksheet
// library's column memory: what successive ReadNext(value, 0) calls give, converted, with
// the read position left where those calls leave it.
#pragma once

#include <cstdint>

#include "eval/values.h"

// The most numbers one NumberRun call reads.
constexpr uint32_t kNumberRun = 256;

// How many elements the loop `do ReadNext(value, 0) while (HasMore(value))` reads from a
// column or block whose elements can be read in runs; false for other values and for
// blocks whose read position lies outside their rows.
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

// The running pattern: for every element of value that the loop `do ReadNext(value, 0)
// while (HasMore(value))` reads, appends the cell of step(number) (a missing number gives
// the missing cell), many at a time. step is a copyable object that keeps its state. On a
// failed append the read position, and the flags raised by step, are those of that loop
// stopped there. 0 or the failing status.
template <typename Step>
uint16_t MapNumbersInRuns(EvalGlobals *g, RangeRef *value, RangeRef *result, Step step) {
    uint64_t count = 0;
    if (!NumberRunCount(value, &count)) {
        do {
            const long double y = step(CellToNumber(*ReadNext(g, value, 0)));
            if (uint16_t status = AppendValue(g, result, NumberToCell(y))) return status;
        } while (HasMore(g, value));
        return 0;
    }
    long double x[kNumberRun], y[kNumberRun];
    DwCell out[kNumberRun];
    while (count > 0) {
        const auto n = static_cast<uint32_t>(count < kNumberRun ? count : kNumberRun);
        const RangePayload before = value->payload;
        const Step start = step;
        NumberRun(g, value, x, n);
        const FloatFlags earlier = TakeFloatFlags();
        for (uint32_t i = 0; i < n; ++i) y[i] = step(x[i]);
        const FloatFlags raised = TakeFloatFlags();
        RaiseFloatFlags(earlier);
        dw.numbersToCells(y, static_cast<uint16_t>(n), out);
        uint32_t taken = n;
        if (uint16_t status = AppendCellsTaking(g, result, out, n, &taken)) {
            // Only the elements up to the failing one are read and stepped.
            value->payload = before;
            step = start;
            NumberRun(g, value, x, taken);
            for (uint32_t i = 0; i < taken; ++i) y[i] = step(x[i]);
            return status;
        }
        RaiseFloatFlags(raised);
        count -= n;
    }
    return 0;
}
