// Reference cycles through other symbols: a depth-first search over the references of
// the symbols' definitions, with work stacks of its own, so any depth is accepted.
#include "eval/reference_cycles.h"

#include <new>
#include <unordered_map>
#include <vector>

#include "language/tree.h"

namespace {

// A variable or user function with a definition: the symbols a search walks through.
bool isDefined(const SymbolEntry *s) {
    return s && s->expr && (s->kind == SYMBOL_VARIABLE || s->kind == SYMBOL_FUNCTION);
}

// The defined symbols that symbol's definition refers to or calls.
std::vector<SymbolEntry *> referencesOf(const SymbolEntry *symbol) {
    std::vector<SymbolEntry *> found;
    std::vector<ExprNode *> pending{symbol->expr};
    while (!pending.empty()) {
        ExprNode *node = pending.back();
        pending.pop_back();
        if (!node) continue;
        const uint16_t kind = node->kind & NODE_KIND_MASK;
        if (kind == NODE_VARIABLE) {
            if (isDefined(node->symbol)) found.push_back(node->symbol);
        } else if (kind == NODE_CALL) {
            if (isDefined(node->symbol)) found.push_back(node->symbol);
            pending.push_back(node->right);
        } else if (HasTwoSubtrees(kind)) {
            pending.push_back(node->right);
            pending.push_back(node->left);
        }
    }
    return found;
}

enum class Visit { unseen, open, done };

struct Frame {
    SymbolEntry *symbol;
    std::vector<SymbolEntry *> references;
    std::size_t next;
};

// The cycle closed by a reference to referred, an open symbol of path, named as
// evaluation names it: by a variable of the cycle where one is in it.
ReferenceCycle namedByAVariable(const std::vector<Frame> &path, SymbolEntry *referred) {
    std::size_t first = 0;
    while (path[first].symbol != referred) ++first;
    for (std::size_t i = first; i < path.size(); ++i)
        if (path[i].symbol->kind == SYMBOL_VARIABLE)
            return {path[i].symbol, i == first ? path.back().symbol : path[i - 1].symbol};
    return {referred, path.back().symbol};
}

ReferenceCycle search(EvalGlobals *g) {
    std::unordered_map<const SymbolEntry *, Visit> visits;
    for (SymbolEntry *start = g->symbolHead; start; start = start->next) {
        if (!isDefined(start) || visits[start] != Visit::unseen) continue;
        std::vector<Frame> path;
        visits[start] = Visit::open;
        path.push_back({start, referencesOf(start), 0});
        while (!path.empty()) {
            Frame &top = path.back();
            if (top.next == top.references.size()) {
                visits[top.symbol] = Visit::done;
                path.pop_back();
                continue;
            }
            SymbolEntry *referred = top.references[top.next++];
            Visit &seen = visits[referred];
            if (seen == Visit::open) return namedByAVariable(path, referred);
            if (seen == Visit::done) continue;
            seen = Visit::open;
            path.push_back({referred, referencesOf(referred), 0});
        }
    }
    return {nullptr, nullptr};
}

} // namespace

ReferenceCycle FindReferenceCycle(EvalGlobals *g) {
    try {
        return search(g);
    } catch (const std::bad_alloc &) {
        return {nullptr, nullptr}; // too large to search: evaluation still refuses one
    }
}
