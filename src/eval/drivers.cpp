// The evaluation drivers behind EVEVALSYMBOL and EVEVALVARIABLE, and EVSETVARIABLE, which
// feeds a number from the host into a transform.
#include "eval/drivers.h"

#include <cstring>

#include "errors/error_record.h"
#include "eval/analyzer.h"
#include "eval/evaluator.h"
#include "eval/values.h"
#include "language/symbols.h"
#include "language/tree.h"
#include "support/heap.h"

// Evaluates assignments, either every root in one sweep or one variable by name. Each goes through
// EvaluateSymbolExpression; EvaluateAll and EvaluateNamed then hand a symbol with a left side to
// the context's writer, while EVEVALVARIABLE returns a number instead. SYMBOL_VALUE_CURRENT
// carries state between calls: the sweep skips symbols that have it, while EvaluateNamed computes
// them again unless they are statement-marked too. SetVariable plants a ready constant for later
// evaluations to read.
uint16_t EvaluateAll(EvalGlobals *g) {
    g->evaluatedCount = 0;
    bool anyRoot = false;
    SymbolEntry *root = nullptr;
    while (NextVariableToEvaluate(g, &root) == 0) {
        anyRoot = true;
        // Such a root has still set anyRoot, so a table holding only these gives 0, not
        // kErrNoLegalVariable.
        if (!root->lval) continue;
        ++g->evaluatedCount;
        if (root->flags & SYMBOL_VALUE_CURRENT) continue;
        // Set before evaluating, so a root that fails is skipped by the next sweep.
        root->flags |= SYMBOL_VALUE_CURRENT;
        g->currentSymbol = root;
        if (uint16_t status = EvaluateSymbolExpression(g, root)) return status;
        if (g->lvalWriter)
            if (uint16_t status = g->lvalWriter(root)) return status;
    }
    if (!anyRoot) return Fail(g, ErrorClass::EvaluatorFailure, kErrNoLegalVariable, nullptr);
    return 0;
}

namespace {
// EvaluateNamed once the symbol is found (and is the current symbol).
uint16_t evaluateFound(EvalGlobals *g, SymbolEntry *symbol) {
    const uint16_t dealtWith = SYMBOL_STATEMENT_MARK | SYMBOL_VALUE_CURRENT;
    // With both marks the value stands: it is only rewound, and neither the expression nor the
    // writer runs again.
    if ((symbol->flags & dealtWith) == dealtWith) {
        RewindValue(g, ValueOf(symbol->expr));
        return 0;
    }
    uint16_t status = EvaluateSymbolExpression(g, symbol);
    if (status == 0 && symbol->lval && g->lvalWriter) status = WriteLeftValue(g, symbol);
    // Set after a failure too, so later references copy the value instead of evaluating again.
    symbol->flags |= SYMBOL_VALUE_CURRENT;
    return status;
}
} // namespace

uint16_t EvaluateNamed(EvalGlobals *g, const char *name) {
    ClearError(g);
    if (GetSymbol(g, name, SYMBOL_VARIABLE, &g->currentSymbol, 0) != 0)
        return Fail(g, ErrorClass::EvaluatorFailure, kErrSymbolNotFound, name);
    return evaluateFound(g, g->currentSymbol);
}

uint16_t EvaluateNamedEntry(EvalGlobals *g, SymbolEntry *symbol) {
    ClearError(g);
    g->currentSymbol = symbol;
    return evaluateFound(g, symbol);
}

// Without a selected context the exports record nothing and give 33832.
extern "C" {

XFRM_API uint16_t EVEVALSYMBOL(const char *name) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    nextScratchColumn = 0; // scratch columns are reused from column 0
    g->tooComplex = 0;
    g->traceDepth = 0;
    g->fpError = 0;
    ClearError(g);
    if (!name) return EvaluateAll(g);
    if (uint16_t status = AnalyseTable(g)) return status;
    return EvaluateNamed(g, name);
}

XFRM_API uint16_t EVEVALVARIABLE(const char *name, long double *valueOut) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    SymbolEntry *symbol = nullptr;
    if (GetSymbol(g, name, SYMBOL_VARIABLE, &symbol, 0) != 0)
        return Fail(g, ErrorClass::EvaluatorFailure, kErrNotDefined, name);
    ClearError(g);
    if (uint16_t status = AnalyseTable(g)) return status;
    ClearError(g);
    g->currentSymbol = symbol;
    g->traceDepth = 0;
    g->tooComplex = 0;
    if (uint16_t status = EvaluateSymbolExpression(g, symbol)) return status;
    symbol->flags |= SYMBOL_VALUE_CURRENT;
    // One element is converted, so a list or column gives a single number.
    if (valueOut) *valueOut = CellToNumber(*ReadNext(g, ValueOf(symbol->expr), 0));
    return 0;
}

} // extern "C"

uint16_t SetVariable(EvalGlobals *g, const char *name, long double value) {
    SymbolEntry *symbol = nullptr;
    if (GetSymbol(g, name, SYMBOL_VARIABLE, &symbol, 0) != 0) {
        char *copy = CopyText(g, name, static_cast<uint16_t>(std::strlen(name)));
        if (!copy) return kErrOutOfMemory;
        if (uint16_t status = CreateSymbol(g, copy, SYMBOL_VARIABLE, &symbol)) {
            // A created symbol keeps the copied name; only a failed creation leaves it to be freed
            // here.
            LibFree(copy);
            return status;
        }
    } else {
        FreeExpr(symbol->expr); // the left-value expression stays
        // Cleared before the allocation below, which can fail and would otherwise leave a freed
        // pointer in the symbol.
        symbol->expr = nullptr;
        NoteSymbolTableChange();
    }
    ExprNode *constant = AllocNode(NODE_CONSTANT);
    if (!constant) return Fail(g, ErrorClass::EvaluatorFailure, kErrOutOfMemory, nullptr);
    constant->text = nullptr;
    constant->valueKind = VALUE_SCALAR;
    constant->number = value;
    // Evaluation reads a scalar from its cell, so the cell must be filled along with number.
    constant->payload.cell = NumberToCell(value);
    symbol->expr = constant;
    // References then copy the constant at once, and EvaluateAll counts such a root without
    // evaluating or writing it.
    symbol->flags |= SYMBOL_VALUE_CURRENT;
    return 0;
}

extern "C" XFRM_API uint16_t EVSETVARIABLE(const char *name, long double value) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    return SetVariable(g, name, value);
}
