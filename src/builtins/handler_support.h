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

// 0 when the call has min..max arguments, else 3 after recording 33801 with the name
// (the result becomes the missing value).
uint16_t CheckArgumentCount(EvalGlobals *g, ExprNode *args, uint16_t min, uint16_t max,
                            const char *name);

// 0 when the value counts as a scalar (a scalar, a one-element column, no argument), else
// 3 after recording 33807 "Function '%s' must be scalar" with the role text.
uint16_t RequireScalar(EvalGlobals *g, ExprNode *args, const RangeRef *value,
                       const char *role);

// op applied to the numeric form of number cells; other cells pass through unchanged.
template <typename F>
auto OnNumberCells(F f) {
    return [f](const DwCell &a) { return HoldsNumber(a) ? NumberToCell(f(CellToNumber(a))) : a; };
}

// One-argument element-wise pattern: argument 1 is evaluated, the result is shaped after
// it, and op(cell) is appended for each of its elements. 0 or the failing status.
template <typename Op>
uint16_t MapElements(EvalGlobals *g, ExprNode *args, Op op) {
    ExprNode *arg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &arg)) return status;
    RangeRef *value = ValueOf(arg);
    RangeRef *result = ResultSlot(args);
    uint16_t height = 0;
    ShapeResult(result, value, nullptr, nullptr, &height);
    do {
        const DwCell a = *ReadNext(g, value, height);
        if (uint16_t status = AppendValue(g, result, op(a))) return status;
    } while (HasMore(g, value));
    return 0;
}

// Two-argument element-wise pattern, shaped and paired by both arguments (a scalar pairs
// with every element of the other; a range that runs out reads as missing).
template <typename Op>
uint16_t MapElementPairs(EvalGlobals *g, ExprNode *args, Op op) {
    ExprNode *first = nullptr;
    ExprNode *second = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &first)) return status;
    if (uint16_t status = EvaluateArgument(g, args, 2, &second)) return status;
    RangeRef *a = ValueOf(first);
    RangeRef *b = ValueOf(second);
    RangeRef *result = ResultSlot(args);
    uint16_t height = 0;
    ShapeResult(result, a, b, nullptr, &height);
    do {
        const DwCell ca = *ReadNext(g, a, height);
        const DwCell cb = *ReadNext(g, b, height);
        if (uint16_t status = AppendValue(g, result, op(ca, cb))) return status;
    } while (PairHasMore(g, a, b));
    return 0;
}

// Two arguments, shaped by argument 1 only: the loop runs while argument 1 has elements
// and argument 2 is read in step with it.
template <typename Op>
uint16_t MapElementsAlongFirst(EvalGlobals *g, ExprNode *args, Op op) {
    ExprNode *first = nullptr;
    ExprNode *second = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &first)) return status;
    if (uint16_t status = EvaluateArgument(g, args, 2, &second)) return status;
    RangeRef *a = ValueOf(first);
    RangeRef *b = ValueOf(second);
    RangeRef *result = ResultSlot(args);
    uint16_t height = 0;
    ShapeResult(result, a, nullptr, nullptr, &height);
    do {
        const DwCell ca = *ReadNext(g, a, height);
        const DwCell cb = *ReadNext(g, b, height);
        if (uint16_t status = AppendValue(g, result, op(ca, cb))) return status;
    } while (HasMore(g, a));
    return 0;
}
