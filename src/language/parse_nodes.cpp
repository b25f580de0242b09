// The expression parser's node constructors, its list of nodes not yet attached to a
// tree, and the assignment statements that hang finished trees on the symbol table.
#include "language/parse_nodes.h"

#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "builtins/builtin_table.h"
#include "errors/error_record.h"
#include "imports/dwimports.h"
#include "eval/values.h"
#include "language/parse_buffer.h"
#include "language/symbols.h"
#include "language/tree.h"
#include "support/heap.h"

namespace {

// The pending list holds exactly the nodes of the statement being parsed that no tree
// owns yet, so releasing it frees each of them once, wherever the parse stops.
struct PendingCell {
    ExprNode *node;
    PendingCell *next;
};
PendingCell *pendingHead = nullptr; // library-wide: parsing is never nested

constexpr int kCellTextLength = 14; // a text cell holds this many characters

PendingCell *newCell(EvalGlobals *g) {
    auto *cell = LibNew<PendingCell>();
    if (!cell) Fail(g, ErrorClass::ParseFailure, kErrOutOfMemory, nullptr);
    return cell;
}

// The first cell stays first; newer nodes go directly after it.
void insertCell(PendingCell *cell, ExprNode *node) {
    cell->node = node;
    if (!pendingHead) {
        cell->next = nullptr;
        pendingHead = cell;
    } else {
        cell->next = pendingHead->next;
        pendingHead->next = cell;
    }
}

// A node that has become a child is no longer pending.
void forgetPending(ExprNode *node) {
    if (!node) return;
    for (PendingCell **link = &pendingHead; *link; link = &(*link)->next) {
        if ((*link)->node != node) continue;
        PendingCell *cell = *link;
        *link = cell->next;
        LibFree(cell);
        return;
    }
}

ExprNode *failNode(EvalGlobals *g) {
    Fail(g, ErrorClass::ParseFailure, kErrOutOfMemory, nullptr);
    return nullptr;
}

long double decimalToReal(const char *text) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtold_l(text, nullptr, cLocale);
}

// The first characters of a quoted text that fit a cell, never cutting a UTF-8 sequence.
void cellText(const char *text, char out[16]) {
    std::size_t n = std::strlen(text);
    if (n > kCellTextLength) {
        n = kCellTextLength;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(out, text, n);
    out[n] = '\0';
}

bool isWorksheetFunction(const SymbolEntry *s) {
    return s->kind == SYMBOL_BUILTIN &&
           (s->name == CellFunctionName() || s->name == ColFunctionName() ||
            s->name == BlockFunctionName());
}

// A heap copy of a generated name that no variable has yet (a user may write "_1").
char *freshGeneratedName(EvalGlobals *g) {
    for (;;) {
        const char *name = MakeUniqueName();
        SymbolEntry *existing = nullptr;
        if (GetSymbol(g, name, SYMBOL_VARIABLE, &existing, 0) == 0) continue;
        return CopyText(g, name, static_cast<uint16_t>(std::strlen(name)));
    }
}

bool descendsRight(uint16_t kind) { return kind == NODE_CALL || HasTwoSubtrees(kind); }

} // namespace

int16_t EVRememberUnresolvedExpr(EvalGlobals *g, ExprNode *node) {
    if (!node) return ReportBadParameters("EVRememberUnresolvedExpr");
    PendingCell *cell = newCell(g);
    if (!cell) return 1;
    insertCell(cell, node);
    return 0;
}

void ReleasePendingNodes(uint16_t freeTrees) {
    while (PendingCell *cell = pendingHead) {
        pendingHead = cell->next;
        if (freeTrees) FreeExpr(cell->node);
        LibFree(cell);
    }
}

void ClearPendingNodes() {
    if (pendingHead) ReleasePendingNodes(0);
}

ExprNode *MakeConstantNode(EvalGlobals *g, char *text) {
    ExprNode *node = AllocNode(NODE_CONSTANT);
    PendingCell *cell = node ? newCell(g) : nullptr;
    if (!cell) {
        LibFree(node);
        LibFree(text);
        return node ? nullptr : failNode(g);
    }
    node->text = text;
    node->valueKind = VALUE_SCALAR;
    if (text[0] == '"') {
        text[std::strlen(text) - 1] = '\0'; // the closing quote
        char shortText[16];
        cellText(text + 1, shortText);
        dw.textToCell(shortText, &node->payload.cell);
        node->number = MissingValue();
    } else {
        node->number = decimalToReal(text);
        dw.numberToCell(node->number, &node->payload.cell); // as _DWGETDWREPRESENTATION
    }
    insertCell(cell, node);
    return node;
}

ExprNode *MakeVariableNode(EvalGlobals *g, char *name) {
    ExprNode *node = AllocNode(NODE_VARIABLE);
    PendingCell *cell = node ? newCell(g) : nullptr;
    SymbolEntry *symbol = nullptr;
    uint16_t status = cell ? DefineSymbolAppend(g, name, SYMBOL_VARIABLE, &symbol) : 1;
    if (status != 0 && status != kErrAlreadyDefined) {
        LibFree(cell);
        LibFree(name);
        if (!node) return failNode(g);
        LibFree(node);
        return nullptr;
    }
    if (status == kErrAlreadyDefined) LibFree(name);
    node->symbol = symbol;
    node->cachedExpr = symbol->expr;
    insertCell(cell, node);
    return node;
}

ExprNode *MakeCallNode(EvalGlobals *g, char *name, ExprNode *args) {
    ExprNode *node = AllocNode(NODE_CALL);
    PendingCell *cell = node ? newCell(g) : nullptr;
    const BuiltinEntry *builtin = FindBuiltin(name);
    // Every call of one built-in refers to the table's own text.
    char *symbolName = builtin ? const_cast<char *>(builtin->name) : name;
    SymbolEntry *symbol = nullptr;
    uint16_t status =
        cell ? DefineSymbolAppend(g, symbolName, builtin ? SYMBOL_BUILTIN : SYMBOL_FUNCTION, &symbol)
             : 1;
    if (status != 0 && status != kErrAlreadyDefined) {
        LibFree(cell);
        LibFree(name);
        if (!node) return failNode(g);
        LibFree(node);
        return nullptr;
    }
    if (builtin || status == kErrAlreadyDefined) LibFree(name);
    node->symbol = symbol;
    node->right = args;
    node->handler = builtin ? builtin->handler : nullptr;
    forgetPending(args);
    insertCell(cell, node);
    return node;
}

ExprNode *MakeOperatorNode(EvalGlobals *g, uint16_t kind, ExprNode *left, ExprNode *right,
                           uint16_t opCode) {
    ExprNode *node = AllocNode(kind);
    PendingCell *cell = node ? newCell(g) : nullptr;
    if (!cell) {
        if (!node) return failNode(g);
        LibFree(node);
        return nullptr;
    }
    node->left = left;
    node->right = right;
    node->opCode = opCode;
    forgetPending(left);
    forgetPending(right);
    insertCell(cell, node);
    return node;
}

ExprNode *MakeListNode(ExprNode *args) {
    args->kind = NODE_LIST;
    return args;
}

ExprNode *MarkParenthesised(ExprNode *node) {
    node->kind |= NODE_PARENTHESISED;
    return node;
}

void AssignStatement(EvalGlobals *g, ExprNode *left, const char *op, ExprNode *right,
                     uint16_t form) {
    forgetPending(left);
    forgetPending(right);
    SymbolEntry *s = left->symbol;

    if (form != ASSIGN_PUT && std::strcmp(op, "=") != 0) {
        Fail(g, ErrorClass::ParseFailure, kErrSyntax, CurrentParseLineText());
        FreeExpr(left);
        FreeExpr(right);
    } else if (form == ASSIGN_VARIABLE) {
        if (!s->expr) {
            s->expr = right;
        } else {
            Fail(g, ErrorClass::ParseFailure, kErrAlreadyDefined, s->name);
            FreeExpr(right);
        }
        FreeExpr(left);
    } else if (form == ASSIGN_CALL && isWorksheetFunction(s)) {
        // A worksheet assignment: a generated variable writes the call's cells.
        char *name = freshGeneratedName(g);
        SymbolEntry *target = nullptr;
        if (name && DefineSymbolAppend(g, name, SYMBOL_VARIABLE, &target) == 0) {
            target->expr = right;
            target->lval = left;
        } else {
            LibFree(name);
            FreeExpr(left);
            FreeExpr(right);
        }
    } else if (form == ASSIGN_CALL) {
        if (s->expr) {
            Fail(g, ErrorClass::ParseFailure, kErrAlreadyDefined, s->name);
            FreeExpr(left);
            FreeExpr(right);
        } else {
            s->expr = right;
            s->params = left->right;
            left->right = nullptr;
            CheckFunctionParams(g, s->params, s->name);
            ClearVariableRefs(right);
            FreeExpr(left);
        }
    } else { // put x into e
        if (s->lval) {
            Fail(g, ErrorClass::ParseFailure, kErrLvalAlreadyDefined, s->name);
            FreeExpr(right);
        } else {
            s->lval = right;
        }
        FreeExpr(left);
    }
    ClearPendingNodes();
}

void CheckFunctionParams(EvalGlobals *g, ExprNode *params, const char *functionName) {
    for (ExprNode *cell = params; cell; cell = cell->right) {
        ExprNode *param = cell->left;
        if (param && (param->kind & NODE_KIND_MASK) == NODE_VARIABLE) {
            if (!param->symbol->expr) param->symbol->flags |= SYMBOL_FORMAL_PARAMETER;
        } else {
            Fail(g, ErrorClass::ParseFailure, kErrDeclarationVariables, functionName);
        }
    }
}

void ClearVariableRefs(ExprNode *tree) {
    // Pointer reversal: the way back up is kept in the child pointers themselves, and a
    // spare kind bit tells a node whose right side is being walked. No stack is used.
    constexpr uint16_t kWalkingRight = 0x4000;
    ExprNode *parent = nullptr;
    ExprNode *node = tree;
    for (;;) {
        while (node) { // down, leftmost first
            uint16_t kind = node->kind & NODE_KIND_MASK;
            ExprNode *child;
            if (kind == NODE_VARIABLE) {
                node->cachedExpr = nullptr;
                break;
            }
            if (HasTwoSubtrees(kind) && node->left) {
                child = node->left;
                node->left = parent;
            } else if (descendsRight(kind) && node->right) {
                node->kind |= kWalkingRight;
                child = node->right;
                node->right = parent;
            } else {
                break;
            }
            parent = node;
            node = child;
        }
        for (;;) { // up, until a right side is left to walk
            if (!parent) return;
            ExprNode *above;
            if (parent->kind & kWalkingRight) {
                parent->kind &= ~kWalkingRight;
                above = parent->right;
                parent->right = node;
            } else {
                above = parent->left;
                parent->left = node;
                if (descendsRight(parent->kind & NODE_KIND_MASK) && parent->right) {
                    parent->kind |= kWalkingRight;
                    node = parent->right;
                    parent->right = above;
                    break;
                }
            }
            node = parent;
            parent = above;
        }
    }
}

void ReportSyntaxError(EvalGlobals *g) {
    ReleasePendingNodes(1);
    uint16_t line = 0, offset = 0;
    EVGetCurrentLineAndOffset(&line, &offset);
    RecordParseErrorLocation(line, offset);
    // A lexeme copy that found no memory reaches the parser as a token no rule takes; the
    // out-of-memory error it recorded is the one to report.
    if (g->errorCode != kErrOutOfMemory)
        Fail(g, ErrorClass::ParseFailure, kErrSyntax, CurrentParseLineText());
}
