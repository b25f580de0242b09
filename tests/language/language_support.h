// Helpers of the language tests: a context with parsing at hand, tree shapes, symbol
// lists and the parse error location.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support_files/context_fixture.h"
#include "xfrm.h"

// The tree fully parenthesised, the source's own parentheses ignored. Small trees only.
inline std::string Shape(const ExprNode *n) {
    // Recurses once per tree level, so a chain of many thousand terms could exhaust the stack. As
    // an example, 1+2*3 gives "(1 + (2 * 3))", which makes precedence and grouping visible in a
    // string comparison.
    if (!n) return "null";
    // List cells are chained through right and hold their element in left. An empty chain gives an
    // empty string, so a call without arguments prints as "f()".
    auto list = [](const ExprNode *cell) {
        std::string s;
        for (; cell; cell = cell->right) s += (s.empty() ? "" : ",") + Shape(cell->left);
        return s;
    };
    auto binary = [&](const char *op) {
        return "(" + Shape(n->left) + " " + op + " " + Shape(n->right) + ")";
    };
    // The mask drops the bits of kind that lie outside the node kind, so flagged nodes print like
    // plain ones.
    switch (n->kind & NODE_KIND_MASK) {
    // A constant without source text prints as "#".
    case NODE_CONSTANT: return n->text ? n->text : "#";
    case NODE_VARIABLE:
    case NODE_PARAMETER: return n->symbol->name;
    // A call keeps its argument chain in right, whereas a list node is itself the first cell of
    // its chain.
    case NODE_CALL: return std::string(n->symbol->name) + "(" + list(n->right) + ")";
    case NODE_LIST: return "{" + list(n) + "}";
    case NODE_ADD: return binary("+");
    case NODE_SUBTRACT: return binary("-");
    case NODE_MULTIPLY: return binary("*");
    case NODE_DIVIDE: return binary("/");
    case NODE_POWER: return binary("^");
    // One-operand nodes, this one and "not", keep their operand in right.
    case NODE_NEGATE: return "(-" + Shape(n->right) + ")";
    case NODE_INDEX: return Shape(n->left) + "[" + Shape(n->right) + "]";
    case NODE_LOGICAL:
        switch (n->opCode) {
        case OP_LESS: return binary("<");
        case OP_GREATER: return binary(">");
        case OP_EQUAL: return binary("=");
        case OP_LESS_EQUAL: return binary("<=");
        case OP_GREATER_EQUAL: return binary(">=");
        case OP_NOT_EQUAL: return binary("<>");
        case OP_AND: return binary("and");
        case OP_OR: return binary("or");
        case OP_NOT: return "(not " + Shape(n->right) + ")";
        }
        // Reached for an operator code without a case above. The odd text makes the comparison
        // fail visibly.
        return "(?op)";
    default: return "(?kind " + std::to_string(n->kind) + ")";
    }
}

class ParseTest : public ContextTest {
protected:
    static int16_t parse(const std::string &text) { return EVPARSEMULTILINESTRING(text.c_str()); }

    // The lookup's result is ignored, so entry starts as null to give callers a defined value when
    // nothing is found.
    static SymbolEntry *symbol(const char *name, uint16_t kind = SYMBOL_VARIABLE) {
        SymbolEntry *entry = nullptr;
        EVGETSYMBOL(name, kind, &entry, 0);
        return entry;
    }
    // Null means either that the name is unknown or that its entry has no expression.
    static ExprNode *exprOf(const char *name) {
        SymbolEntry *entry = symbol(name);
        return entry ? entry->expr : nullptr;
    }

    // "name:kind" of every entry in table order.
    static std::vector<std::string> table() {
        std::vector<std::string> out;
        // A null cursor asks for the first entry; each call moves it on until a result other than
        // 0 ends the walk. An entry b of kind 129 is listed as "b:129".
        SymbolEntry *cursor = nullptr;
        while (EVGETNEXTSYMBOL(&cursor) == 0)
            out.push_back(std::string(cursor->name) + ":" + std::to_string(cursor->kind));
        return out;
    }

    struct Location {
        uint16_t line, column;
        bool operator==(const Location &o) const { return line == o.line && column == o.column; }
    };
    static Location errorLocation() {
        Location at = {0, 0};
        // The returned flag is dropped; zeros remain if the call writes no location.
        EVPARSEERRORLOC(&at.line, &at.column);
        return at;
    }
};
