// The analyzer: the checks between parsing and evaluation (undefined and self-referring
// symbols, argument counts, left-hand sides) and the preparation of the trees for the
// evaluator. Trees are walked with a work stack, so any depth is accepted.
#include "eval/analyzer.h"

#include <cstring>

#include "builtins/builtin_table.h"
#include "errors/error_record.h"
#include "language/error_places.h"
#include "eval/values.h"
#include "language/tree.h"
#include "support/heap.h"

namespace {
// Library-wide: set for each variable and kept for the function bodies after it.
uint16_t clearingSwitch = 0;

// Nodes still to visit: a few in place, more from the library's heap.
struct PendingNodes {
    static constexpr size_t kLocal = 64;
    ExprNode *local[kLocal];
    ExprNode **items = local;
    size_t count = 0;
    size_t capacity = kLocal;

    PendingNodes() = default;
    PendingNodes(const PendingNodes &) = delete;
    PendingNodes &operator=(const PendingNodes &) = delete;
    ~PendingNodes() {
        if (items != local) LibFree(items);
    }

    bool push(ExprNode *node) {
        if (!node) return true;
        if (count == capacity && !grow()) return false;
        items[count++] = node;
        return true;
    }
    ExprNode *pop() { return items[--count]; }

    bool grow() {
        auto *bigger = LibNew<ExprNode *>(2 * capacity);
        if (!bigger) return false;
        std::memcpy(bigger, items, count * sizeof(ExprNode *));
        if (items != local) LibFree(items);
        items = bigger;
        capacity *= 2;
        return true;
    }
};

uint16_t flagAnalyzer(EvalGlobals *g, ErrorCode code, const char *text) {
    return Fail(g, ErrorClass::AnalyzerFailure, code, text);
}

bool isFormalParameter(const SymbolEntry *function, const char *name) {
    for (const ExprNode *cell = function->params; cell; cell = cell->right) {
        const ExprNode *formal = cell->left;
        if (formal && formal->symbol && formal->symbol->name &&
            std::strcmp(formal->symbol->name, name) == 0)
            return true;
    }
    return false;
}

// A symbol or parameter reference: mark, check, and link it to the symbol's expression
// or make it a parameter reference inside the function being analysed.
uint16_t analyseReference(EvalGlobals *g, ExprNode *node) {
    SymbolEntry *referenced = node->symbol;
    uint16_t status = 0;
    if (!referenced->expr && !(referenced->flags & SYMBOL_FORMAL_PARAMETER))
        status = flagAnalyzer(g, kErrNotDefined, referenced->name);
    referenced->flags |= SYMBOL_REFERENCED;
    if (referenced == g->analysedSymbol)
        return flagAnalyzer(g, kErrSelfReference, referenced->name);
    SymbolEntry *function = g->analysedSymbol;
    if (function && function->kind == SYMBOL_FUNCTION &&
        isFormalParameter(function, referenced->name)) {
        node->kind = static_cast<uint16_t>((node->kind & NODE_PARENTHESISED) | NODE_PARAMETER);
        node->right = nullptr;
    } else {
        // A formal parameter named outside its function has nothing to stand for there.
        if (!referenced->expr && status == 0)
            status = flagAnalyzer(g, kErrNotDefined, referenced->name);
        node->cachedExpr = referenced->expr;
    }
    return status;
}

// A call: argument counts, self calls, and the links from the arguments to the call.
uint16_t analyseCall(EvalGlobals *g, ExprNode *node) {
    SymbolEntry *function = node->symbol;
    function->flags |= SYMBOL_REFERENCED;
    bool failed = false;
    uint16_t given = CountArguments(g, node->right, &failed);
    uint16_t status = failed ? 2 : 0;
    if (function->kind == SYMBOL_BUILTIN) {
        const BuiltinEntry *row = FindBuiltin(function->name);
        if (row && row->argCount != 0 && row->argCount != given)
            status = flagAnalyzer(g, kErrParameterCount, row->name);
    } else {
        bool countFailed = false;
        uint16_t formals = CountArguments(g, function->params, &countFailed);
        if (countFailed) status = 2;
        if (formals == 0)
            status = flagAnalyzer(g, kErrNotDefined, function->name);
        else if (formals != given && !countFailed && !failed)
            status = flagAnalyzer(g, kErrParameterCount, function->name);
    }
    if (status != 0) return status;
    if (function == g->analysedSymbol) return flagAnalyzer(g, kErrSelfReference, function->name);
    for (ExprNode *cell = node->right; cell; cell = cell->right) cell->callNode = node;
    return 0;
}

// One node: its value is cleared, it is checked, and the children still to visit are
// pushed (the left one on top, so it is visited first).
uint16_t analyseNode(EvalGlobals *g, ExprNode *node, PendingNodes &pending) {
    uint16_t kind = node->kind & NODE_KIND_MASK;
    if (kind != NODE_CONSTANT && clearingSwitch)
        if (uint16_t status = ClearValue(g, &node->range)) return status;
    switch (kind) {
    case NODE_CONSTANT:
        return 0;
    case NODE_VARIABLE:
    case NODE_PARAMETER:
        return analyseReference(g, node);
    case NODE_CALL:
        if (uint16_t status = analyseCall(g, node)) return status;
        return pending.push(node->right) ? 0 : flagAnalyzer(g, kErrOutOfMemory, nullptr);
    default:
        if (!HasTwoSubtrees(kind)) return flagAnalyzer(g, kErrInternal, "EVAE");
        return pending.push(node->right) && pending.push(node->left)
                   ? 0
                   : flagAnalyzer(g, kErrOutOfMemory, nullptr);
    }
}

bool isWorksheetFunctionCall(const ExprNode *lval) {
    if ((lval->kind & NODE_KIND_MASK) != NODE_CALL || !lval->symbol) return false;
    const char *name = lval->symbol->name;
    return name == CellFunctionName() || name == ColFunctionName() || name == BlockFunctionName();
}

const char *lvalFunctionName(const ExprNode *lval) {
    switch (lval->kind & NODE_KIND_MASK) {
    case NODE_CALL:
    case NODE_VARIABLE:
    case NODE_PARAMETER:
        return lval->symbol ? lval->symbol->name : nullptr;
    default:
        return nullptr;
    }
}

uint16_t analyseVariable(EvalGlobals *g, SymbolEntry *symbol) {
    uint16_t status = 0;
    if (symbol->expr) {
        // A symbol its statement has already dealt with keeps its values.
        const uint16_t dealtWith = SYMBOL_STATEMENT_MARK | SYMBOL_VALUE_CURRENT;
        clearingSwitch = (symbol->flags & dealtWith) == dealtWith ? 0 : 1;
        status = AnalyseExpression(g, symbol->expr);
    } else if (!(symbol->flags & SYMBOL_FORMAL_PARAMETER)) {
        status = flagAnalyzer(g, kErrNotDefined, symbol->name);
    }
    if (status != 0 || !symbol->lval) return status;
    if (!isWorksheetFunctionCall(symbol->lval))
        return flagAnalyzer(g, kErrInvalidLval, lvalFunctionName(symbol->lval));
    return AnalyseExpression(g, symbol->lval);
}
} // namespace

uint16_t AnalyseExpression(EvalGlobals *g, ExprNode *node) {
    PendingNodes pending;
    if (!pending.push(node)) return flagAnalyzer(g, kErrOutOfMemory, nullptr);
    while (pending.count > 0)
        if (uint16_t status = analyseNode(g, pending.pop(), pending)) return status;
    return 0;
}

uint16_t AnalyseSymbol(EvalGlobals *g, SymbolEntry *symbol) {
    g->analysedSymbol = symbol;
    uint16_t status = 0;
    if (symbol) {
        switch (symbol->kind) {
        case SYMBOL_VARIABLE:
            status = analyseVariable(g, symbol);
            break;
        case SYMBOL_FUNCTION:
            // The clearing switch keeps its last value: every call clears the body anyway.
            status = symbol->expr ? AnalyseExpression(g, symbol->expr)
                                  : flagAnalyzer(g, kErrNotDefined, symbol->name);
            break;
        case SYMBOL_BUILTIN:
            break;
        default:
            status = flagAnalyzer(g, kErrInternal, "EVAS");
            break;
        }
    }
    if (status != 0 && g->errorClass == static_cast<int16_t>(ErrorClass::AnalyzerFailure) && g->errorCode != kErrInternal &&
        g->errorCode != kErrOutOfMemory)
        PlaceSymbolUse(symbol, g->argText);
    g->analysedSymbol = nullptr;
    return status;
}

namespace {
// The value clearing of AnalyseExpression alone, in its order, for a tree whose checks
// have passed before and whose shape has not changed since.
uint16_t clearAsAnalysed(EvalGlobals *g, ExprNode *root) {
    // With the switch off the walk clears nothing (the checks it stands for have passed),
    // and a constant root is never cleared.
    if (!clearingSwitch || !root || (root->kind & NODE_KIND_MASK) == NODE_CONSTANT) return 0;
    PendingNodes pending;
    if (!pending.push(root)) return flagAnalyzer(g, kErrOutOfMemory, nullptr);
    while (pending.count > 0) {
        ExprNode *node = pending.pop();
        const uint16_t kind = node->kind & NODE_KIND_MASK;
        // An empty value stays as it is; the common scalar is emptied here, as ClearValue
        // empties it, without the call.
        if (kind != NODE_CONSTANT && node->valueKind != VALUE_EMPTY) {
            if (node->valueKind == VALUE_SCALAR)
                node->valueKind = VALUE_EMPTY;
            else if (uint16_t status = ClearValue(g, &node->range))
                return status;
        }
        bool pushed = true;
        if (kind == NODE_CALL)
            pushed = pending.push(node->right);
        else if (HasTwoSubtrees(kind))
            pushed = pending.push(node->right) && pending.push(node->left);
        if (!pushed) return flagAnalyzer(g, kErrOutOfMemory, nullptr);
    }
    return 0;
}
} // namespace

uint16_t ReplayAnalysis(EvalGlobals *g, SymbolEntry *symbol) {
    g->analysedSymbol = symbol;
    uint16_t status = 0;
    if (symbol && symbol->kind == SYMBOL_VARIABLE) {
        if (symbol->expr) {
            const uint16_t dealtWith = SYMBOL_STATEMENT_MARK | SYMBOL_VALUE_CURRENT;
            clearingSwitch = (symbol->flags & dealtWith) == dealtWith ? 0 : 1;
            status = clearAsAnalysed(g, symbol->expr);
        }
        if (status == 0 && symbol->lval) status = clearAsAnalysed(g, symbol->lval);
    } else if (symbol && symbol->kind == SYMBOL_FUNCTION && symbol->expr) {
        status = clearAsAnalysed(g, symbol->expr);
    }
    g->analysedSymbol = nullptr;
    return status;
}

uint16_t AnalyseTable(EvalGlobals *g) {
    ClearError(g);
    for (SymbolEntry *symbol = g->symbolHead; symbol; symbol = symbol->next)
        if (AnalyseSymbol(g, symbol) != 0) return 2;
    return 0;
}

extern "C" XFRM_API uint16_t EVANALYSETABLE(void) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    return AnalyseTable(g);
}
