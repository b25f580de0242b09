// Argument fetching and checking shared by the built-in handler families.
#include "builtins/handler_support.h"

#include "errors/error_record.h"

uint16_t EvaluateArgument(EvalGlobals *g, ExprNode *args, uint16_t n, ExprNode **out) {
    ExprNode *arg = ArgumentAt(args, n);
    *out = arg;
    // The node is stored in *out before it is evaluated, so a failing status still leaves *out
    // set.
    return EvaluateNode(g, arg);
}

uint16_t FailCall(EvalGlobals *g, ExprNode *args, ErrorCode code, const char *text) {
    return FailWithMissing(g, ResultSlot(args), ErrorClass::EvaluatorFailure, code, text);
}

uint16_t CheckArgumentCount(EvalGlobals *g, ExprNode *args, uint16_t min, uint16_t max,
                            const char *name) {
    bool failed = false;
    uint16_t count = CountArguments(g, args, &failed);
    // A failed count returns 2 without going through FailCall, so kErrParameterCount is not
    // recorded here.
    if (failed) return 2;
    if (count >= min && count <= max) return 0;
    return FailCall(g, args, kErrParameterCount, name);
}

uint16_t RequireScalar(EvalGlobals *g, ExprNode *args, const RangeRef *value,
                       const char *role) {
    // An omitted optional argument passes too, so the caller must still handle a missing number,
    // as orDefault does in the generators.
    if (IsSingleValue(value)) return 0;
    return FailCall(g, args, kErrMustBeScalar, role);
}
