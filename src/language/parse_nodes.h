// What the expression parser's actions build: nodes, the list of nodes not yet attached to
// a tree, and the assignment statements that hang finished trees on the symbol table.
#pragma once

#include <cstdint>

#include "state/globals.h"

// Node constructors. Each makes one node (kind, children, value slot), puts it on the
// pending list in place of the children it takes, and returns it; on failure it records
// (1 or 2, 33794) and returns null. The lexeme or name copy given to them is theirs either
// way; children stay pending on failure, so releasing the list frees them.
ExprNode *MakeConstantNode(EvalGlobals *g, char *text);
ExprNode *MakeVariableNode(EvalGlobals *g, char *name);
ExprNode *MakeCallNode(EvalGlobals *g, char *name, ExprNode *args);
// Kinds 134, 135, 138 to 143 and 149; opCode only for 135 (0 otherwise).
ExprNode *MakeOperatorNode(EvalGlobals *g, uint16_t kind, ExprNode *left, ExprNode *right,
                           uint16_t opCode);
// {a, b, ...}: the first argument cell re-tagged as a list (150).
ExprNode *MakeListNode(ExprNode *args);
// (e): bit 15 of the kind set.
ExprNode *MarkParenthesised(ExprNode *node);

// Puts a node on the pending list: 0; 1 after recording (1, 33794); -1 after the
// parameter box for null.
int16_t EVRememberUnresolvedExpr(EvalGlobals *g, ExprNode *node);
// Empties the pending list, freeing the trees of its nodes when freeTrees is set.
void ReleasePendingNodes(uint16_t freeTrees);
// Empties the pending list without freeing trees.
void ClearPendingNodes();

// Assignment forms of the grammar's statements.
enum : uint16_t {
    ASSIGN_VARIABLE = 129, // x = e
    ASSIGN_CALL = 133,     // f(a, b) = e, or a worksheet assignment
    ASSIGN_PUT = 275,      // put x into e
};
// The action of the three statement rules: hangs the right side on the left side's symbol
// (or frees it), records 33803, 33796, 33809, 33802 or 33794 on failure. Every node of the
// statement is owned by the table or freed when it returns; the pending list is empty.
void AssignStatement(EvalGlobals *g, ExprNode *left, const char *op, ExprNode *right,
                     uint16_t form);

// Flags each parameter variable that has no expression as a formal parameter (0x0100);
// a parameter that is not a variable records (1, 33802, functionName), and the check goes
// on.
void CheckFunctionParams(EvalGlobals *g, ExprNode *params, const char *functionName);
// Clears the cached expression of every variable reference in the tree. Iterative.
void ClearVariableRefs(ExprNode *tree);

// The parser's error report: frees the pending nodes, records the location at the reader's
// position and (1, 33803, the current line) unless the lexer's out-of-memory stands.
void ReportSyntaxError(EvalGlobals *g);
