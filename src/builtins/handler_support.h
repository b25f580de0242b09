// Helpers shared by the built-in handler families: fetching and evaluating arguments,
// the argument checks that record the standard codes with a function name or role text,
// and the element-wise loops of one and two arguments.
#pragma once

#include <cstdint>

#include "eval/evaluator.h"
#include "eval/values.h"

// Handlers are called without a context: they work on the current one.
inline EvalGlobals *HandlerContext() { return currentContext; }

// The result slot of a call: the value of its first argument-list node.
inline RangeRef *ResultSlot(ExprNode *args) { return &args->range; }

// Evaluates argument n (1-based). 0 with *out = its node (null when the call has no such
// argument: nothing to evaluate), or the argument's failing status.
uint16_t EvaluateArgument(EvalGlobals *g, ExprNode *args, uint16_t n, ExprNode **out);

// A handler's failure: the call's result becomes the missing scalar and the error is
// recorded as an evaluator failure. Returns 3.
uint16_t FailCall(EvalGlobals *g, ExprNode *args, ErrorCode code, const char *text);

// 0 when the call has min..max arguments, else 3 after recording 33801 with the name
// (the result becomes the missing value).
uint16_t CheckArgumentCount(EvalGlobals *g, ExprNode *args, uint16_t min, uint16_t max,
                            const char *name);

// 0 when the value counts as a scalar (a scalar, a one-element column, no argument), else
// 3 after recording 33807 "Function '%s' must be scalar" with the role text.
uint16_t RequireScalar(EvalGlobals *g, ExprNode *args, const RangeRef *value,
                       const char *role);

// The loops below over runs of elements, for values whose loop count is known: the same
// reads, calls of op and appends, many elements per call. Out of line, so that their
// buffers are not on the stack of every nested evaluation.
template <typename Op>
[[gnu::noinline]] uint16_t MapPairRuns(EvalGlobals *g, RangeRef *a, RangeRef *b,
                                       RangeRef *result, uint32_t count, Op op) {
    DwCell ca[kRunLength], cb[kRunLength], out[kRunLength];
    while (count > 0) {
        const auto n = static_cast<uint16_t>(count < kRunLength ? count : kRunLength);
        ReadRun(g, a, 0, ca, n);
        ReadRun(g, b, 0, cb, n);
        for (uint16_t i = 0; i < n; ++i) out[i] = op(ca[i], cb[i]);
        if (uint16_t status = AppendRun(g, result, out, n)) return status;
        count -= n;
    }
    return 0;
}

// What a numeric rule makes of one element: a number to store, or (cell not null) a cell
// passed on as it is.
struct ElementResult {
    long double number;
    const DwCell *cell;
};
inline ElementResult StoreNumber(long double x) { return {x, nullptr}; }
inline ElementResult PassCell(const DwCell &cell) { return {0.0L, &cell}; }

// rule(x, holds, cell) for one element: its number (missing for a cell without one),
// whether the cell holds a number, and the cell itself.
template <typename Rule>
DwCell ApplyRule(Rule &rule, const DwCell &cell) {
    long double x = CellToNumber(cell);
    ElementResult r = rule(x, HoldsNumber(cell), cell);
    return r.cell ? *r.cell : NumberToCell(r.number);
}

template <typename Rule>
[[gnu::noinline]] uint16_t MapNumberRuns(EvalGlobals *g, RangeRef *value, RangeRef *result,
                                         uint32_t count, Rule rule) {
    DwCell in[kRunLength], out[kRunLength];
    long double x[kRunLength], y[kRunLength];
    unsigned char holds[kRunLength];
    const DwCell *passed[kRunLength];
    while (count > 0) {
        const auto n = static_cast<uint16_t>(count < kRunLength ? count : kRunLength);
        ReadRun(g, value, 0, in, n);
        dw.cellsToNumbers(in, n, x, holds);
        for (uint16_t i = 0; i < n; ++i) {
            ElementResult r = rule(x[i], holds[i] != 0, in[i]);
            y[i] = r.number;
            passed[i] = r.cell;
        }
        dw.numbersToCells(y, n, out);
        for (uint16_t i = 0; i < n; ++i)
            if (passed[i]) out[i] = *passed[i];
        if (uint16_t status = AppendRun(g, result, out, n)) return status;
        count -= n;
    }
    return 0;
}

// One-argument element-wise pattern for a rule on the elements' numbers: argument 1 is
// evaluated, the result is shaped after it, and the rule's cell is appended for each of
// its elements, the numbers converted many at a time. 0 or the failing status.
template <typename Rule>
uint16_t MapNumbers(EvalGlobals *g, ExprNode *args, Rule rule) {
    ExprNode *arg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &arg)) return status;
    RangeRef *value = ValueOf(arg);
    RangeRef *result = ResultSlot(args);
    uint32_t height = 0;
    ShapeResult(result, value, nullptr, nullptr, &height);
    uint32_t count = 0;
    if (LoopCount(value, &count)) return MapNumberRuns(g, value, result, count, rule);
    do {
        const DwCell a = *ReadNext(g, value, height);
        if (uint16_t status = AppendValue(g, result, ApplyRule(rule, a))) return status;
    } while (HasMore(g, value));
    return 0;
}

// The rule that applies f to the number of a number cell; other cells pass unchanged.
template <typename F>
auto OfNumbers(F f) {
    return [f](long double x, bool holds, const DwCell &cell) {
        return holds ? StoreNumber(f(x)) : PassCell(cell);
    };
}

// Two-argument element-wise patterns. Paired by both arguments: shaped by both, a scalar
// pairs with every element of the other and a range that runs out reads as missing.
// Along the first: shaped by argument 1 only, the loop runs while argument 1 has elements
// and argument 2 is read in step with it.
template <bool PairedByBoth, typename Op>
uint16_t MapTwoArguments(EvalGlobals *g, ExprNode *args, Op op) {
    ExprNode *first = nullptr;
    ExprNode *second = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &first)) return status;
    if (uint16_t status = EvaluateArgument(g, args, 2, &second)) return status;
    RangeRef *a = ValueOf(first);
    RangeRef *b = ValueOf(second);
    RangeRef *result = ResultSlot(args);
    uint32_t height = 0;
    ShapeResult(result, a, PairedByBoth ? b : nullptr, nullptr, &height);
    uint32_t count = 0;
    if (PairedByBoth ? PairLoopCount(a, b, &count) : LoopCount(a, &count))
        return MapPairRuns(g, a, b, result, count, op);
    do {
        const DwCell ca = *ReadNext(g, a, height);
        const DwCell cb = *ReadNext(g, b, height);
        if (uint16_t status = AppendValue(g, result, op(ca, cb))) return status;
    } while (PairedByBoth ? PairHasMore(g, a, b) : HasMore(g, a));
    return 0;
}

template <typename Op>
uint16_t MapElementPairs(EvalGlobals *g, ExprNode *args, Op op) {
    return MapTwoArguments<true>(g, args, op);
}

template <typename Op>
uint16_t MapElementsAlongFirst(EvalGlobals *g, ExprNode *args, Op op) {
    return MapTwoArguments<false>(g, args, op);
}
