// The evaluator core: one recursive walk that computes every node's value in the node
// itself, streaming elements through the value reader and writer, with the stack guard,
// the trace hooks and the floating-point status check around every node.
#include "eval/evaluator.h"

#include <pthread.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "builtins/builtin_table.h"
#include "builtins/fperror.h"
#include "builtins/handlers.h"
#include "builtins/mathlib.h"
#include "builtins/range_support.h"
#include "errors/error_record.h"
#include "eval/compiled.h"
#include "errors/show_error.h"
#include "eval/values.h"
#include "language/error_places.h"
#include "language/symbols.h"
#include "language/tree.h"
#include "support/heap.h"

// ---- Stack guard ----

namespace {
// The reserve below the deepest check. It must hold the deepest chain of frames that runs
// between two checks or below the last one: an operator's frames, a built-in handler's,
// the worksheet library's calls, recording an error and the parse-failure message box.
// Sanitizer builds have much larger frames.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kStackMargin = 64 * 1024;
#else
constexpr uint32_t kStackMargin = 16 * 1024;
#endif

// The lowest usable address of the running thread's stack, found once per thread.
thread_local uintptr_t stackFloor __attribute__((tls_model("initial-exec"))) = 0;

uintptr_t findStackFloor() {
    pthread_attr_t attr;
    void *lowest = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &lowest, &size);
        pthread_attr_destroy(&attr);
    }
    // Without bounds the guard cannot measure; 1 keeps it from asking again.
    return lowest ? reinterpret_cast<uintptr_t>(lowest) : 1;
}

// The innermost symbol whose expression is being evaluated, for the messages that name
// one when no driver has chosen a symbol; library-wide, as an evaluation runs to its end
// before another begins.
struct EvaluationTrail {
    SymbolEntry *innermost = nullptr;
};
EvaluationTrail trail;

// Marks symbol as being evaluated, and the innermost one, for a scope.
struct SymbolInEvaluation {
    explicit SymbolInEvaluation(SymbolEntry *s) : symbol(s), outer(trail.innermost) {
        symbol->flags |= SYMBOL_IN_EVALUATION;
        trail.innermost = symbol;
    }
    ~SymbolInEvaluation() {
        symbol->flags &= static_cast<uint16_t>(~SYMBOL_IN_EVALUATION);
        trail.innermost = outer;
    }
    SymbolInEvaluation(const SymbolInEvaluation &) = delete;
    SymbolInEvaluation &operator=(const SymbolInEvaluation &) = delete;
    SymbolEntry *symbol;
    SymbolEntry *outer;
};

// The symbol a message names: the driver's, else the innermost one being evaluated; a
// generated one (an assignment to the worksheet) by its left side, as it was written.
const char *evaluatedSymbolName(const EvalGlobals *g, char *buffer, uint16_t size) {
    const SymbolEntry *symbol = g->currentSymbol ? g->currentSymbol : trail.innermost;
    if (!symbol || !symbol->name) return nullptr;
    if (symbol->name[0] == '_' && symbol->kind == SYMBOL_VARIABLE && symbol->lval)
        return EVBUILDEXPRSTR(symbol->lval, buffer, size);
    return symbol->name;
}

uint16_t flagEvaluator(EvalGlobals *g, ErrorCode code, const char *text) {
    return Fail(g, ErrorClass::EvaluatorFailure, code, text);
}
} // namespace

uint32_t StackGuardMargin() { return kStackMargin; }

uintptr_t StackLeft() {
    if (stackFloor == 0) stackFloor = findStackFloor();
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) - stackFloor;
}

uint16_t CheckStack(EvalGlobals *g) {
    if (g->tooComplex) return 3;
    if (stackFloor == 0) stackFloor = findStackFloor();
    // The frame address, not a local's: sanitizers may move locals off the stack.
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here - stackFloor >= kStackMargin) return 0;
    g->tooComplex = 1;
    char written[80];
    return flagEvaluator(g, kErrTooComplex, evaluatedSymbolName(g, written, sizeof written));
}

// ---- Operators ----

namespace {
// The element loop of the two-operand operators over runs of elements, for operands whose
// loop count is known: the same reads, results and appends as the loop below, many
// elements per call. Kept out of line so that its buffers are not on the stack of every
// nested evaluation.
template <typename Op>
[[gnu::noinline]] uint16_t combineRuns(EvalGlobals *g, RangeRef *result, RangeRef *a,
                                       RangeRef *b, uint32_t count, Op op) {
    DwCell ca[kRunLength], cb[kRunLength], out[kRunLength];
    long double xa[kRunLength], xb[kRunLength], xr[kRunLength];
    unsigned char ha[kRunLength], hb[kRunLength];
    // A scalar operand gives the same element every time: it is read and converted once.
    const bool aScalar = a && a->valueKind == VALUE_SCALAR;
    const bool bScalar = b && b->valueKind == VALUE_SCALAR;
    const auto first = static_cast<uint16_t>(std::min<uint32_t>(count, kRunLength));
    if (aScalar) {
        ReadRun(g, a, 0, ca, first);
        dw.cellsToNumbers(ca, first, xa, ha);
    }
    if (bScalar) {
        ReadRun(g, b, 0, cb, first);
        dw.cellsToNumbers(cb, first, xb, hb);
    }
    while (count > 0) {
        const auto n = static_cast<uint16_t>(std::min<uint32_t>(count, kRunLength));
        if (!aScalar) {
            ReadRun(g, a, 0, ca, n);
            dw.cellsToNumbers(ca, n, xa, ha);
        }
        if (!bScalar) {
            ReadRun(g, b, 0, cb, n);
            dw.cellsToNumbers(cb, n, xb, hb);
        }
        for (uint16_t i = 0; i < n; ++i) xr[i] = ha[i] && hb[i] ? op(xa[i], xb[i]) : 0.0L;
        dw.numbersToCells(xr, n, out);
        for (uint16_t i = 0; i < n; ++i) {
            if (!ha[i])
                out[i] = ca[i];
            else if (!hb[i])
                out[i] = cb[i];
        }
        if (AppendRun(g, result, out, n) != 0) return 3;
        count -= n;
    }
    return 0;
}

// The element loop of the two-operand operators: a cell that holds no number passes
// through (the left one first), numbers are combined by op.
template <typename Op>
uint16_t combineElements(EvalGlobals *g, ExprNode *node, uint32_t height, Op op) {
    RangeRef *result = &node->range;
    RangeRef *a = ValueOf(node->left);
    RangeRef *b = ValueOf(node->right);
    uint32_t count = 0;
    if (PairLoopCount(a, b, &count)) return combineRuns(g, result, a, b, count, op);
    do {
        const DwCell ca = *ReadNext(g, a, height);
        const DwCell cb = *ReadNext(g, b, height);
        DwCell r;
        if (!HoldsNumber(ca))
            r = ca;
        else if (!HoldsNumber(cb))
            r = cb;
        else
            r = NumberToCell(op(CellToNumber(ca), CellToNumber(cb)));
        if (AppendValue(g, result, r) != 0) return 3;
    } while (PairHasMore(g, a, b));
    return 0;
}

uint16_t evaluateArithmetic(EvalGlobals *g, ExprNode *node) {
    uint16_t status = EvaluateNode(g, node->left);
    if (status == 0) status = EvaluateNode(g, node->right);
    if (status != 0) {
        CheckFloatStatus(g);
        return LeaveNode(g, node, status);
    }
    uint32_t height = 0;
    ShapeResult(&node->range, ValueOf(node->left), ValueOf(node->right), nullptr, &height);
    switch (node->kind & NODE_KIND_MASK) {
    case NODE_ADD:
        status = combineElements(g, node, height, [](long double a, long double b) { return a + b; });
        break;
    case NODE_SUBTRACT:
        status = combineElements(g, node, height, [](long double a, long double b) { return a - b; });
        break;
    case NODE_MULTIPLY:
        status = combineElements(g, node, height, [](long double a, long double b) { return a * b; });
        break;
    case NODE_DIVIDE:
        status = combineElements(g, node, height,
                                 [g](long double a, long double b) { return DivideNumbers(g, a, b); });
        break;
    default:
        status = combineElements(g, node, height,
                                 [](long double a, long double b) { return PowerOfNumbers(a, b); });
        break;
    }
    CheckFloatStatus(g);
    return LeaveNode(g, node, status);
}

[[gnu::noinline]] uint16_t negateRuns(EvalGlobals *g, RangeRef *result, RangeRef *operand,
                                       uint32_t count) {
    DwCell cells[kRunLength], out[kRunLength];
    long double x[kRunLength];
    unsigned char holds[kRunLength];
    while (count > 0) {
        const auto n = static_cast<uint16_t>(std::min<uint32_t>(count, kRunLength));
        ReadRun(g, operand, 0, cells, n);
        dw.cellsToNumbers(cells, n, x, holds);
        for (uint16_t i = 0; i < n; ++i) x[i] = -x[i];
        dw.numbersToCells(x, n, out);
        for (uint16_t i = 0; i < n; ++i)
            if (!holds[i]) out[i] = cells[i];
        if (AppendRun(g, result, out, n) != 0) return 3;
        count -= n;
    }
    return 0;
}

uint16_t evaluateNegate(EvalGlobals *g, ExprNode *node) {
    if (uint16_t status = EvaluateNode(g, node->right)) return LeaveNode(g, node, status);
    RangeRef *operand = ValueOf(node->right);
    uint32_t height = 0;
    ShapeResult(&node->range, operand, nullptr, nullptr, &height);
    uint32_t count = 0;
    if (LoopCount(operand, &count))
        return LeaveNode(g, node, negateRuns(g, &node->range, operand, count));
    do {
        const DwCell a = *ReadNext(g, operand, height);
        const DwCell r = HoldsNumber(a) ? NumberToCell(-CellToNumber(a)) : a;
        if (AppendValue(g, &node->range, r) != 0) return LeaveNode(g, node, 3);
    } while (HasMore(g, operand));
    return LeaveNode(g, node, 0);
}

// {a, b, ...}: the elements of every item in turn; a block is read column after column.
uint16_t evaluateList(EvalGlobals *g, ExprNode *node) {
    for (ExprNode *item = node; item; item = item->right) {
        ExprNode *element = item->left;
        if (uint16_t status = EvaluateNode(g, element)) return LeaveNode(g, node, status);
        RangeRef *value = ValueOf(element);
        do {
            const DwCell c = *ReadNext(g, value, 0);
            if (AppendValue(g, &node->range, c) != 0) return LeaveNode(g, node, 3);
        } while (HasMore(g, value));
    }
    CheckFloatStatus(g);
    return LeaveNode(g, node, 0);
}

// x[i]: the elements of x picked by every element of i.
uint16_t evaluateIndex(EvalGlobals *g, ExprNode *node) {
    uint16_t status = EvaluateNode(g, node->left);
    if (status == 0) status = EvaluateNode(g, node->right);
    if (status != 0) return LeaveNode(g, node, status);
    RangeRef *indexed = ValueOf(node->left);
    RangeRef *index = ValueOf(node->right);
    do {
        long double position = CellToNumber(*ReadNext(g, index, 0));
        const DwCell c = *IndexValue(g, indexed, position);
        if (AppendValue(g, &node->range, c) != 0) return LeaveNode(g, node, 3);
    } while (HasMore(g, index));
    return LeaveNode(g, node, 0);
}

// A symbol reference: the symbol is evaluated once (and written through the left-value
// writer then); every reference copies its value descriptor and reads from the top.
uint16_t evaluateVariable(EvalGlobals *g, ExprNode *node) {
    SymbolEntry *symbol = node->symbol;
    uint16_t status = 0;
    if (symbol->flags & SYMBOL_IN_EVALUATION) {
        Fail(g, ErrorClass::AnalyzerFailure, kErrSelfReference, symbol->name);
        PlaceSymbolUse(nullptr, symbol->name);
        return LeaveNode(g, node, static_cast<uint16_t>(ErrorClass::AnalyzerFailure));
    }
    if (!(symbol->flags & SYMBOL_VALUE_CURRENT)) {
        symbol->flags |= SYMBOL_VALUE_CURRENT;
        {
            SymbolInEvaluation marked(symbol);
            status = EvaluateNode(g, symbol->expr);
        }
        if (symbol->lval && g->lvalWriter) g->lvalWriter(symbol);
    }
    if (!symbol->expr) {
        ShowParseFailure();
        return 1;
    }
    CopyValue(&node->range, &symbol->expr->range);
    RewindValue(g, &node->range);
    CheckFloatStatus(g);
    return LeaveNode(g, node, status);
}

uint16_t evaluateParameter(EvalGlobals *g, ExprNode *node) {
    SymbolEntry *binding = nullptr;
    if (GetSymbol(g, node->symbol->name, SYMBOL_BINDING, &binding, 0) != 0 || !binding->expr) {
        flagEvaluator(g, kErrInternal, "EVEP");
        return LeaveNode(g, node, 3);
    }
    CopyValue(&node->range, &binding->expr->range);
    CheckFloatStatus(g);
    return LeaveNode(g, node, 0);
}

uint16_t evaluateCall(EvalGlobals *g, ExprNode *node) {
    ExprNode *args = node->right;
    if (!args) {
        flagEvaluator(g, kErrInternal, "EVE");
        return LeaveNode(g, node, 3);
    }
    if (uint16_t status = ClearValue(g, &args->range)) {
        CheckFloatStatus(g);
        return status;
    }
    uint16_t status;
    if (node->handler) {
        // Handlers find their context as the current one.
        status = InContext(g, [&] { return node->handler(args); });
    } else {
        status = CallUserFunction(g, node->symbol, args);
    }
    CopyValue(&node->range, &args->range);
    CheckFloatStatus(g);
    return LeaveNode(g, node, status);
}

const char *formalName(ExprNode *formal) {
    ExprNode *variable = formal->left;
    return variable && variable->symbol ? variable->symbol->name : nullptr;
}

// Drops the newest `count` bindings of the formal list, in order. The copied argument
// nodes share their children with the arguments, so they are freed as bound copies.
void unbindParameters(EvalGlobals *g, ExprNode *formal, uint16_t count) {
    for (; formal && count > 0; formal = formal->right, --count) {
        const char *name = formalName(formal);
        SymbolEntry *binding = nullptr;
        if (GetSymbol(g, name, SYMBOL_BINDING, &binding, 0) != 0) continue;
        if (binding->expr) binding->expr->kind = NODE_BOUND_COPY;
        RemoveSymbol(g, name, SYMBOL_BINDING);
    }
}
} // namespace

namespace {
// The truth of a comparison or logical operator on two present numbers and on the order
// of two texts (as strcmp gives it); both null for a code outside the list.
struct ComparisonRule {
    bool (*onNumbers)(long double x, long double y);
    bool (*onTexts)(int order);
};

bool neverOnTexts(int) { return false; } // logical operators: texts are false

ComparisonRule comparisonRule(uint16_t op) {
    using X = long double;
    switch (op) {
    case OP_EQUAL: return {[](X x, X y) { return x == y; }, [](int o) { return o == 0; }};
    case OP_NOT_EQUAL: return {[](X x, X y) { return x != y; }, [](int o) { return o != 0; }};
    case OP_LESS: return {[](X x, X y) { return x < y; }, [](int o) { return o < 0; }};
    case OP_GREATER: return {[](X x, X y) { return x > y; }, [](int o) { return o > 0; }};
    case OP_GREATER_EQUAL: return {[](X x, X y) { return x >= y; }, [](int o) { return o >= 0; }};
    case OP_LESS_EQUAL: return {[](X x, X y) { return x <= y; }, [](int o) { return o <= 0; }};
    case OP_AND: return {[](X x, X y) { return x != 0 && y != 0; }, neverOnTexts};
    case OP_OR: return {[](X x, X y) { return x != 0 || y != 0; }, neverOnTexts};
    case OP_NOT: return {[](X, X y) { return y == 0; }, neverOnTexts};
    default: return {nullptr, nullptr};
    }
}
} // namespace

// ---- Small scalar trees in one pass ----

namespace {
// Library-wide: whether the scalar pass and the statement caches may be used (the tests
// switch them off to hold them to the walk).
struct FastPathSwitch {
    bool on = true;
    uint64_t scalarPasses = 0; // trees evaluated by the scalar pass
    const ExprNode *clearedRoot = nullptr; // the last node evaluated was this one, by the
                                           // scalar pass, which left the flags clear
    const ExprNode *startsClear = nullptr; // StartWithFlagsClear's root, until its EvaluateNode
};
FastPathSwitch fastPaths;

// A tree the scalar pass takes has at most this many nodes; it needs this much stack
// beyond the guard's reserve, so that the walk it stands for could not trip the guard.
constexpr int kScalarNodes = 32;
constexpr uintptr_t kScalarStack = 128 * 1024;

bool recordedFlagsUp() { return (RaisedFloatFlags() & kRecordedFloatFlags) != 0; }

// Clears the flags unless one that a status check records is up (then false); one read
// of the status words, which are slow to read.
bool clearUnlessRecorded() {
    uint16_t x87;
    uint32_t sse;
    ReadFloatStatus(&x87, &sse);
    if ((x87 | sse) & kRecordedFloatFlags) return false;
    ClearFloatFlags(x87, sse);
    return true;
}

// DwCellHoldsNumber, DwCellToNumber and DwNumberToCell on the worksheet library's cell
// layout (bytes 0-9 the real, 10-14 zero, the tag 1 in byte 15's low nibble), done where
// the cell lies: a call and a copy through memory cost more than the operation. Used only
// while the import table holds the library's own conversions (tests may replace entries).
struct RealBytes {
    unsigned char bytes[10];
};
constexpr unsigned char kNumberTag = 1;

bool ownConversions() {
    return dw.holdsNumber == &DwCellHoldsNumber && dw.cellToNumber == &DwCellToNumber &&
           dw.numberToCell == &DwNumberToCell;
}
bool holdsNumberHere(const DwCell &cell) {
    if ((cell.bytes[15] & 0x0F) != kNumberTag) return false;
    uint64_t significand;
    uint16_t signAndExponent;
    std::memcpy(&significand, cell.bytes, sizeof significand);
    std::memcpy(&signAndExponent, cell.bytes + 8, sizeof signAndExponent);
    return (signAndExponent & 0x7FFF) != 0x7FFF || significand == (uint64_t{1} << 63);
}
long double numberHere(const DwCell &cell) {
    if ((cell.bytes[15] & 0x0F) != kNumberTag) return MissingValue();
    long double x;
    __asm__("fldt %1" : "=t"(x) : "m"(*reinterpret_cast<const RealBytes *>(cell.bytes)));
    return x;
}
void putNumberHere(long double x, DwCell *out) {
    __asm__("fstpt %0" : "=m"(*reinterpret_cast<RealBytes *>(out->bytes)) : "t"(x) : "st");
    std::memset(out->bytes + 10, 0, 5);
    out->bytes[15] = kNumberTag;
}

// The value of a number cell holding a whole number from 1 to below 2^24, read from its
// bits; 0 for every other cell.
uint32_t smallWholeHere(const DwCell &cell) {
    if ((cell.bytes[15] & 0x0F) != kNumberTag) return 0;
    uint64_t significand;
    uint16_t signAndExponent;
    std::memcpy(&significand, cell.bytes, sizeof significand);
    std::memcpy(&signAndExponent, cell.bytes + 8, sizeof signAndExponent);
    constexpr uint16_t kOne = 16383; // the biased exponent of 1; the sign bit must be clear
    if (signAndExponent < kOne || signAndExponent >= kOne + 24 || !(significand >> 63)) return 0;
    const int fractionBits = 63 - (signAndExponent - kOne);
    if (significand & ((uint64_t{1} << fractionBits) - 1)) return 0;
    return static_cast<uint32_t>(significand >> fractionBits);
}

// What the walk would store in one node, kept until the whole tree has succeeded.
struct ScalarStore {
    ScalarStore() {} // left unset: only the entries kept are read
    ExprNode *node;
    DwCell cell;
    const RangeRef *copied; // a symbol reference: the value it copies
};

// One evaluation of a tree of numbers, texts, evaluated scalar variables and parameters,
// the operators + - * / ^, unary minus, comparisons and logical operators, and cell(c, r),
// computing what the walk computes without its per-node set-up. It stores nothing until
// the end; anything unusual (an error, a value that is no scalar, a raised flag that the
// walk would record at some node) sends the whole tree back to the walk.
struct ScalarPass {
    explicit ScalarPass(EvalGlobals *context) : g(context), inPlace(ownConversions()) {}
    EvalGlobals *g;
    bool inPlace; // the cell conversions are the worksheet library's own
    ScalarStore stores[kScalarNodes];
    int count = 0;
    int nodes = 0; // nodes the walk would leave through LeaveNode
    // An operator ran that can raise a flag the checks record. Nothing else the pass does
    // can once it succeeds: loads, stores and sign changes of extended reals raise none,
    // and a cell position that is no number in range declines the tree.
    bool computed = false;
    uint16_t cellColumn = 0; // the 0-based place of the cell(c, r) finished last
    uint32_t cellRow = 0;

    // The next store, for node's value; null when they are used up. Values are written
    // straight into it and read from where they lie: a cell the worksheet library has just
    // written, copied whole, stalls the read.
    ScalarStore *keep(ExprNode *node, const RangeRef *copied = nullptr) {
        if (count == kScalarNodes) return nullptr;
        ScalarStore *kept = &stores[count++];
        kept->node = node;
        kept->copied = copied;
        return kept;
    }
    const DwCell *number(ExprNode *node, long double x) {
        ScalarStore *kept = keep(node);
        if (!kept) return nullptr;
        if (inPlace)
            putNumberHere(x, &kept->cell);
        else
            dw.numberToCell(x, &kept->cell);
        return &kept->cell;
    }
    bool holds(const DwCell &cell) const { return inPlace ? holdsNumberHere(cell) : HoldsNumber(cell); }
    long double numberOf(const DwCell &cell) const {
        return inPlace ? numberHere(cell) : CellToNumber(cell);
    }
    const DwCell *same(ExprNode *node, const DwCell *cell) {
        ScalarStore *kept = keep(node);
        if (kept) kept->cell = *cell;
        return kept ? &kept->cell : nullptr;
    }

    // The value of node as the walk leaves it; null: not for this pass.
    const DwCell *eval(ExprNode *node) {
        if (!node || ++nodes > kScalarNodes) return nullptr;
        switch (node->kind & NODE_KIND_MASK) {
        case NODE_CONSTANT:
            return node->valueKind == VALUE_SCALAR ? &node->payload.cell : nullptr;
        case NODE_VARIABLE: {
            const SymbolEntry *s = node->symbol;
            if (!s || (s->flags & SYMBOL_IN_EVALUATION) || !(s->flags & SYMBOL_VALUE_CURRENT) ||
                !s->expr || s->expr->valueKind != VALUE_SCALAR)
                return nullptr;
            return keep(node, &s->expr->range) ? &s->expr->payload.cell : nullptr;
        }
        case NODE_ADD:
        case NODE_SUBTRACT:
        case NODE_MULTIPLY:
        case NODE_DIVIDE:
        case NODE_POWER:
            return arithmetic(node);
        case NODE_NEGATE: {
            const DwCell *a = node->valueKind == VALUE_EMPTY ? eval(node->right) : nullptr;
            if (!a) return nullptr;
            return holds(*a) ? number(node, -numberOf(*a)) : same(node, a);
        }
        case NODE_CALL:
            return cell(node);
        case NODE_LOGICAL:
            return comparison(node);
        case NODE_PARAMETER: {
            // A parameter inside a function's body: the innermost binding of its name.
            SymbolEntry *binding = nullptr;
            if (!node->symbol ||
                GetSymbol(g, node->symbol->name, SYMBOL_BINDING, &binding, 0) != 0 ||
                !binding->expr || binding->expr->valueKind != VALUE_SCALAR)
                return nullptr;
            return keep(node, &binding->expr->range) ? &binding->expr->payload.cell : nullptr;
        }
        default:
            return nullptr;
        }
    }

    // EvaluateComparison on two scalars (logical not: on one).
    const DwCell *comparison(ExprNode *node) {
        const auto op = static_cast<uint16_t>(node->opCode);
        const ComparisonRule rule = comparisonRule(op);
        const bool unary = op == OP_NOT;
        if (!rule.onNumbers || node->valueKind != VALUE_EMPTY) return nullptr;
        const DwCell missing = MissingCell();
        const DwCell *a = node->left ? eval(node->left) : unary ? &missing : nullptr;
        const DwCell *b = a ? eval(node->right) : nullptr;
        if (!b) return nullptr;
        computed = true;
        const long double x = unary ? 0.0L : numberOf(*a);
        const long double y = numberOf(*b);
        const bool xMissing = IsMissing(x), yMissing = IsMissing(y);
        if (!xMissing && !yMissing) return number(node, rule.onNumbers(x, y) ? 1.0L : 0.0L);
        if (xMissing && yMissing) {
            char textA[DW_CELL_TEXT_OUT] = "";
            char textB[DW_CELL_TEXT_OUT] = "";
            dw.cellToText(a, textA);
            dw.cellToText(b, textB);
            return number(node, rule.onTexts(std::strcmp(textA, textB)) ? 1.0L : 0.0L);
        }
        return number(node, xMissing ? x : y);
    }

    const DwCell *arithmetic(ExprNode *node) {
        if (node->valueKind != VALUE_EMPTY) return nullptr;
        const DwCell *a = eval(node->left);
        const DwCell *b = a ? eval(node->right) : nullptr;
        if (!b) return nullptr;
        if (!holds(*a)) return same(node, a);
        if (!holds(*b)) return same(node, b);
        computed = true;
        const long double x = numberOf(*a), y = numberOf(*b);
        long double r;
        switch (node->kind & NODE_KIND_MASK) {
        case NODE_ADD: r = x + y; break;
        case NODE_SUBTRACT: r = x - y; break;
        case NODE_MULTIPLY: r = x * y; break;
        case NODE_DIVIDE: r = DivideNumbers(g, x, y); break;
        default:
            // The power's library may set the flags aside: none may be pending then.
            if (recordedFlagsUp()) return nullptr;
            r = PowerOfNumbers(x, y);
            break;
        }
        return number(node, r);
    }

    // cell(c, r) with a column and a row that the call accepts: the one cell read.
    const DwCell *cell(ExprNode *node) {
        ExprNode *args = node->right;
        if (node->handler != BuiltinCell || !args || args->kind != NODE_ARG_LIST ||
            (args->valueKind != VALUE_EMPTY && args->valueKind != VALUE_SCALAR))
            return nullptr;
        ExprNode *second = args->right;
        if (!second || second->kind != NODE_ARG_LIST || second->right) return nullptr;
        if (IsStringConstant(args->left)) return nullptr; // a column named by its title
        const DwCell *c = eval(args->left);
        uint32_t column = 0, row = 0;
        if (!c || !position(*c, columnLimit, &column)) return nullptr;
        const DwCell *r = eval(second->left);
        if (!r || !position(*r, rowLimit, &row)) return nullptr;
        ScalarStore *kept = keep(node);
        if (!kept) return nullptr;
        dw.getWorksheetCell(g->worksheetHandle, &kept->cell, static_cast<uint16_t>(column), row);
        cellColumn = static_cast<uint16_t>(column);
        cellRow = row;
        return &kept->cell;
    }

    // The 0-based position that a cell's number, counted from 1, gives among `limit`: a
    // small whole number is read from the cell's bits (its value less one is exact in every
    // precision and rounding mode, so the unit would accept it with the same index).
    bool position(const DwCell &cell, uint32_t limit, uint32_t *index) const {
        if (inPlace)
            if (const uint32_t x = smallWholeHere(cell); x != 0 && x <= limit) {
                *index = x - 1;
                return true;
            }
        return WholeIndexUpTo(numberOf(cell) - 1, limit - 1.0L, index);
    }

    // Stores what the walk stores.
    void commit() {
        for (int i = 0; i < count; ++i) {
            ExprNode *node = stores[i].node;
            if (stores[i].copied) {
                CopyValue(&node->range, stores[i].copied);
            } else if ((node->kind & NODE_KIND_MASK) == NODE_CALL) {
                node->right->valueKind = VALUE_SCALAR;
                node->right->payload.cell = stores[i].cell;
                CopyValue(&node->range, &node->right->range);
            } else {
                node->valueKind = VALUE_SCALAR;
                node->payload.cell = stores[i].cell;
            }
        }
    }
};

struct CellPlace {
    uint16_t column;
    uint32_t row;
};

// The scalar pass for a whole tree: true with the walk's result in *status (the node
// values, fpError, traceDepth and traceCount, the flags cleared); false with nothing
// changed but the flags, for the walk to do (which clears them first). A trace callback
// that only paces progress is asked once, after the tree, whether to stop.
bool evaluateScalarTree(EvalGlobals *g, ExprNode *node, uint16_t *status,
                        CellPlace *place = nullptr, bool flagsClear = false) {
    if (!fastPaths.on || g->tooComplex) return false;
    if (g->traceCallback && g->traceDetail != TRACE_PROGRESS) return false;
    const uint16_t kind = node->kind & NODE_KIND_MASK;
    int nodes = 1;
    switch (kind) {
    case NODE_CONSTANT:
        // Nothing runs between the walk's clearing of the flags and its check: it records
        // nothing and leaves them clear (as they are already when known so).
        if (node->valueKind != VALUE_SCALAR) return false;
        if (!flagsClear || g->traceCallback) ClearFloatStatus();
        break;
    case NODE_INDEX:
    case NODE_LIST:
        return false;
    case NODE_CALL:
        if (node->handler != BuiltinCell) return false;
        [[fallthrough]];
    default: {
        // The walk clears the flags first; here a flag left up from before sends the tree
        // to the walk like one raised on the way.
        const int16_t savedCode = g->fpError;
        ScalarPass pass(g);
        // With the flags known clear before, a pass that ran no operator leaves them so.
        if (!pass.eval(node) || StackLeft() < StackGuardMargin() + kScalarStack ||
            (!(flagsClear && !pass.computed) && !clearUnlessRecorded())) {
            g->fpError = savedCode;
            return false;
        }
        pass.commit();
        nodes = pass.nodes;
        if (place) *place = {pass.cellColumn, pass.cellRow};
        break;
    }
    }
    ++fastPaths.scalarPasses;
    g->traceCount = kind == NODE_CONSTANT || kind == NODE_VARIABLE ? 0 : 1;
    *status = 0;
    if (!g->traceCallback) {
        // Every node the walk leaves takes one off the depth it never raised.
        g->traceDepth = static_cast<int16_t>(g->traceDepth - nodes);
        fastPaths.clearedRoot = node; // nothing has touched the flags since they were cleared
    } else if (g->traceCallback(&node->range, 0) != 0) {
        *status = flagEvaluator(g, kErrUserStop, nullptr);
    }
    return true;
}
} // namespace

uint16_t WriteLeftValue(EvalGlobals *g, SymbolEntry *symbol, bool *flagsClear) {
    // EVPUTLVALINDW for cell(c, r) = a scalar, when the scalar pass evaluates the left
    // side: the same evaluation, then the one cell put at the place the call checked.
    if (flagsClear) *flagsClear = false;
    ExprNode *lval = symbol->lval;
    if (!fastPaths.on || g->lvalWriter != EVPUTLVALINDW || g != currentContext || !lval ||
        g->traceCallback || !symbol->expr || symbol->expr->valueKind != VALUE_SCALAR ||
        (lval->kind & NODE_KIND_MASK) != NODE_CALL || !lval->symbol ||
        lval->symbol->name != CellFunctionName() || lval->handler != BuiltinCell)
        return g->lvalWriter(symbol);
    // The right side's scalar pass, just finished, left the flags clear.
    const bool clearBefore = fastPaths.clearedRoot == symbol->expr;
    fastPaths.clearedRoot = nullptr;
    if (uint16_t status = CheckStack(g)) return status;
    uint16_t status = 0;
    CellPlace place{};
    if (!evaluateScalarTree(g, lval, &status, &place, clearBefore)) return g->lvalWriter(symbol);
    const DwCell cell = symbol->expr->payload.cell; // a copy, as the writer puts one
    if (dw.putWorksheetCell(g->worksheetHandle, &cell, place.column, place.row) == DW_NO_MEMORY)
        return StoreRefusal(g, DW_NO_MEMORY);
    // The put raises nothing; a write hook that stores pending values ends with its own
    // guard, which leaves the flags clear.
    if (flagsClear) *flagsClear = true;
    return 0;
}

void StartWithFlagsClear(const ExprNode *root) { fastPaths.startsClear = root; }

long double NumberInCell(const DwCell &cell) {
    return ownConversions() ? numberHere(cell) : CellToNumber(cell);
}
void PutNumberInCell(long double x, DwCell *out) {
    if (ownConversions())
        putNumberHere(x, out);
    else
        dw.numberToCell(x, out);
}

void SetFastPaths(bool on) { fastPaths.on = on; }

bool OnlyLibraryCodeRuns(const EvalGlobals *g) {
    return !g->traceCallback &&
           (!g->lvalWriter || g->lvalWriter == EVPUTLVALINDW || g->lvalWriter == NullLvalWriter);
}
bool FastPathsOn() { return fastPaths.on; }
uint64_t ScalarPassCount() { return fastPaths.scalarPasses; }

// ---- Nodes ----

uint16_t EvaluateNode(EvalGlobals *g, ExprNode *node) {
    fastPaths.clearedRoot = nullptr;
    const bool flagsClear = node && fastPaths.startsClear == node;
    fastPaths.startsClear = nullptr;
    if (uint16_t status = CheckStack(g)) return status;
    if (!node) return 0;
    if (uint16_t status = 0; evaluateScalarTree(g, node, &status, nullptr, flagsClear))
        return status;
    if (uint16_t status = 0; EvaluateCompiled(g, node, &status)) return status;
    ClearFloatStatus();
    if (g->traceCallback) {
        ++g->traceDepth;
        if (g->traceCallback(node, g->traceDepth) != 0)
            return flagEvaluator(g, kErrUserStop, nullptr);
    }
    g->traceCount = 0;

    switch (node->kind & NODE_KIND_MASK) {
    case NODE_CONSTANT:
        CheckFloatStatus(g);
        return LeaveNode(g, node, 0);
    case NODE_VARIABLE:
        return evaluateVariable(g, node);
    case NODE_PARAMETER:
        return evaluateParameter(g, node);
    case NODE_CALL:
        return evaluateCall(g, node);
    case NODE_LOGICAL:
        return LeaveNode(g, node, EvaluateComparison(g, node));
    case NODE_ADD:
    case NODE_SUBTRACT:
    case NODE_MULTIPLY:
    case NODE_DIVIDE:
    case NODE_POWER:
        return evaluateArithmetic(g, node);
    case NODE_NEGATE:
        return evaluateNegate(g, node);
    case NODE_INDEX:
        return evaluateIndex(g, node);
    case NODE_LIST:
        return evaluateList(g, node);
    default:
        flagEvaluator(g, kErrInternal, "EVE");
        CheckFloatStatus(g);
        return LeaveNode(g, node, 3);
    }
}

uint16_t EvaluateExpression(EvalGlobals *g, ExprNode *node) {
    FloatGuard floats(fastPaths.on && OnlyLibraryCodeRuns(g));
    const uint16_t status = EvaluateNode(g, node);
    // The scalar pass has just cleared the flags: the guard need not read them again.
    if (node && fastPaths.clearedRoot == node) floats.keepFlags();
    return status;
}

uint16_t EvaluateSymbolExpression(EvalGlobals *g, SymbolEntry *symbol) {
    if (symbol->flags & SYMBOL_IN_EVALUATION)
        return Fail(g, ErrorClass::AnalyzerFailure, kErrSelfReference, symbol->name);
    SymbolInEvaluation marked(symbol);
    return EvaluateExpression(g, symbol->expr);
}

uint16_t LeaveNode(EvalGlobals *g, ExprNode *node, uint16_t status) {
    if (g->traceCallback && g->errorCode != kErrUserStop &&
        g->traceCallback(node, static_cast<int16_t>(-g->traceDepth)) != 0)
        return flagEvaluator(g, kErrUserStop, nullptr);
    --g->traceDepth;
    return status;
}


uint16_t EvaluateComparison(EvalGlobals *g, ExprNode *node) {
    CheckFloatStatus(g);
    if (uint16_t status = EvaluateNode(g, node->left)) return status;
    if (uint16_t status = EvaluateNode(g, node->right)) return status;

    const uint16_t op = static_cast<uint16_t>(node->opCode);
    const ComparisonRule rule = comparisonRule(op);
    const bool unary = op == OP_NOT;
    RangeRef *a = ValueOf(node->left);
    RangeRef *b = ValueOf(node->right);
    uint32_t height = 0;
    ShapeResult(&node->range, a ? a : b, a ? b : nullptr, nullptr, &height);
    do {
        const DwCell ca = a ? *ReadNext(g, a, height) : MissingCell();
        const DwCell cb = *ReadNext(g, b, height);
        const long double x = unary ? 0.0L : CellToNumber(ca);
        const long double y = CellToNumber(cb);
        const bool xMissing = IsMissing(x);
        const bool yMissing = IsMissing(y);
        DwCell result;
        if (!xMissing && !yMissing) {
            if (!rule.onNumbers) return flagEvaluator(g, kErrInternal, "EVBIN2");
            result = NumberToCell(rule.onNumbers(x, y) ? 1.0L : 0.0L);
        } else if (xMissing && yMissing) {
            // Texts, empty cells and missing values compare as their texts.
            if (!rule.onTexts) return flagEvaluator(g, kErrInternal, "EVBIN1");
            char textA[DW_CELL_TEXT_OUT] = "";
            char textB[DW_CELL_TEXT_OUT] = "";
            dw.cellToText(&ca, textA);
            dw.cellToText(&cb, textB);
            result = NumberToCell(rule.onTexts(std::strcmp(textA, textB)) ? 1.0L : 0.0L);
        } else {
            result = NumberToCell(xMissing ? x : y);
        }
        if (AppendValue(g, &node->range, result) != 0) return 3;
    } while (unary ? HasMore(g, b) : PairHasMore(g, a, b));
    return 0;
}

DwCell *IndexValue(EvalGlobals *g, RangeRef *value, long double index) {
    if (!value || IsMissing(index)) {
        *SharedCellBuffer() = MissingCell();
        return SharedCellBuffer();
    }
    const uint32_t n = RangeSize(g, value);
    if (std::fabs(index) > n || std::floor(index) != index || index == 0) {
        *SharedCellBuffer() = MissingCell();
        return SharedCellBuffer();
    }
    if (index < 0) index = n + 1 + index; // -1 is the last element
    return ElementAt(g, value, 0, static_cast<uint32_t>(index - 1));
}

// ---- User functions ----

uint16_t CallUserFunction(EvalGlobals *g, SymbolEntry *function, ExprNode *args) {
    ExprNode *formal = function->params;
    ExprNode *actual = args;
    uint16_t bound = 0;
    uint16_t status = 0;
    // One binding per formal parameter, each made as soon as its argument is evaluated.
    for (; formal; formal = formal->right, actual = actual ? actual->right : nullptr) {
        auto *copy = LibNew<ExprNode>();
        if (!copy) {
            status = flagEvaluator(g, kErrOutOfMemory, nullptr);
            break;
        }
        ExprNode *argument = actual ? actual->left : nullptr;
        if ((status = EvaluateNode(g, argument)) != 0) {
            LibFree(copy);
            break;
        }
        if (argument)
            std::memcpy(static_cast<void *>(copy), argument, sizeof *copy);
        else
            copy->valueKind = VALUE_EMPTY;
        SymbolEntry *binding = nullptr;
        if ((status = CreateSymbol(g, const_cast<char *>(formalName(formal)), SYMBOL_BINDING,
                                   &binding)) != 0) {
            LibFree(copy);
            break;
        }
        binding->flags |= SYMBOL_PARAMETER_BINDING;
        binding->expr = copy;
        ++bound;
    }

    ExprNode *body = function->expr;
    if (status == 0) {
        status = ClearTreeValues(g, body);
        if (status == 0) {
            ResetResult(body);
            status = EvaluateNode(g, body);
        }
        if (body && args) CopyValue(&args->range, &body->range);
    }
    unbindParameters(g, function->params, bound);
    return status;
}

// ---- Clearing ----

uint16_t ClearTreeValues(EvalGlobals *g, ExprNode *node) {
    // Recursion follows `left`; the `right` chains (argument lists, lists) are walked in a
    // loop so that long lists do not deepen the stack.
    for (;; node = node->right) {
        if (uint16_t status = CheckStack(g)) return status;
        if (!node) return 0;
        switch (node->kind & NODE_KIND_MASK) {
        case NODE_CONSTANT:
        case NODE_VARIABLE:
        case NODE_PARAMETER:
            return 0;
        case NODE_CALL:
            if (uint16_t status = ClearValue(g, &node->range)) return status;
            break; // on to the argument list
        default:
            if (!HasTwoSubtrees(node->kind & NODE_KIND_MASK))
                return flagEvaluator(g, kErrInternal, "EVCR");
            if (uint16_t status = ClearValue(g, &node->range)) return status;
            if (uint16_t status = ClearTreeValues(g, node->left)) return status;
            break;
        }
    }
}

void ResetResult(ExprNode *node) {
    if (!node) return;
    switch (node->kind & NODE_KIND_MASK) {
    case NODE_CONSTANT:
        return;
    case NODE_CALL:
        if (node->right) node->right->valueKind = VALUE_EMPTY;
        return;
    default:
        node->valueKind = VALUE_EMPTY;
    }
}

// ---- The operators' rules on two numbers (the element loops and compiled blocks) ----

// a / b; a zero (or not-a-number) divisor records division by zero and gives an
// infinity of a's sign, or the missing value for 0 / 0.
long double DivideNumbers(EvalGlobals *g, long double a, long double b) {
    if (b == 0 || IsMissing(b)) {
        SetFpError(g, 131);
        if (IsMissing(a) || a < 0) return -HUGE_VALL;
        if (a > 0) return HUGE_VALL;
        return MissingValue();
    }
    return a / b;
}

// a ^ b. A power that is no number ((-8)^(1/3)) is the missing value, with the domain
// error the power recorded, as for sqrt(-8); only the largest finite result becomes +inf.
long double PowerOfNumbers(long double a, long double b) {
    long double r = MathPow(a, b);
    return r == LDBL_MAX ? HUGE_VALL : r;
}

// ---- Exports ----

extern "C" XFRM_API uint16_t EVSETTRACEDETAIL(uint16_t detail) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    if (detail != TRACE_EVERY_NODE && detail != TRACE_PROGRESS) return 3;
    g->traceDetail = detail;
    return 0;
}

extern "C" XFRM_API int16_t EVSETTRACEFREQ(int16_t frequency) {
    EvalGlobals *g = currentContext;
    if (!g) return 0;
    if (frequency == 0) return static_cast<int16_t>(g->traceFrequency);
    g->traceFrequency = static_cast<uint16_t>(std::abs(static_cast<int>(frequency)));
    return 0;
}
