// Expression tree nodes: allocation, freeing, copying, generated names and text copies.
#pragma once

#include <cstdint>

#include "state/globals.h"

// The operator, index, list and argument-list kinds: both child pointers are subtrees of
// the node (a negation's left one is null). Walks that visit every node share this list.
constexpr bool HasTwoSubtrees(uint16_t kind) {
    switch (kind) {
    case NODE_ARG_LIST:
    case NODE_LOGICAL:
    case NODE_ADD:
    case NODE_SUBTRACT:
    case NODE_MULTIPLY:
    case NODE_DIVIDE:
    case NODE_POWER:
    case NODE_NEGATE:
    case NODE_INDEX:
    case NODE_LIST:
        return true;
    default:
        return false;
    }
}

// A zero-filled node of the given kind with an empty value (value kind -1), or null when
// no memory is left (nothing recorded).
ExprNode *AllocNode(uint16_t kind);

// Frees a tree by the ownership rules of its node kinds. Null is accepted. Never deepens
// the machine stack with the tree's depth.
void FreeExpr(ExprNode *node);

// Copies a tree into *out. 0, or 33794 when memory runs out (nothing recorded, except
// that a constant's text copy records (1, 33794) in the current context), or 33798 for a
// node kind outside the table (after a message box); *out is then null and nothing of
// the copy is left. Never deepens the machine stack with the tree's depth.
uint16_t CopyExpr(ExprNode *node, ExprNode **out);

// "_" followed by the library-wide counter, which then grows; valid until the next call.
const char *MakeUniqueName();

// A new zero-terminated copy of the first `length` characters of text, or null after
// recording EVFLAGERROR(1, 33794, null) in g.
char *CopyText(EvalGlobals *g, const char *text, uint16_t length);
