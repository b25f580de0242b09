// The symbol table of a context: look-up, creation in prepend or append mode, removal,
// iteration and freeing of what each entry owns.
#include "language/symbols.h"

#include <cstring>

#include "errors/error_record.h"
#include "language/tree.h"
#include "support/heap.h"

namespace {

// Library-wide: set only by the appending define, for one insertion.
uint16_t appendMode = 0;

bool isKnownKind(uint16_t kind) {
    return kind == SYMBOL_VARIABLE || kind == SYMBOL_FUNCTION || kind == SYMBOL_BINDING ||
           kind == SYMBOL_BUILTIN;
}

} // namespace

SymbolTableChanges symbolTableChanges;

uint16_t GetSymbol(EvalGlobals *g, const char *name, uint16_t kind, SymbolEntry **out,
                   uint16_t options) {
    SymbolEntry *entry = g->symbolHead;
    if (options & SYMBOL_SCOPE_MARK) {
        while (entry && !(entry->flags & SYMBOL_SCOPE_MARK)) entry = entry->next;
    }
    for (; entry; entry = entry->next) {
        if (entry->kind == kind && std::strcmp(entry->name, name) == 0) {
            *out = entry;
            return 0;
        }
    }
    *out = nullptr;
    return kErrSymbolNotFound;
}

uint16_t CreateSymbol(EvalGlobals *g, char *name, uint16_t kind, SymbolEntry **out) {
    auto *entry = LibNew<SymbolEntry>();
    if (!entry) return Fail(g, ErrorClass::AnalyzerFailure, kErrOutOfMemory, nullptr);
    if (appendMode) {
        entry->next = nullptr;
        if (g->symbolHead)
            g->symbolTail->next = entry;
        else
            g->symbolHead = entry;
        g->symbolTail = entry;
    } else {
        entry->next = g->symbolHead;
        if (!g->symbolHead) g->symbolTail = entry;
        g->symbolHead = entry;
    }
    entry->flags = 0;
    entry->kind = kind;
    entry->name = name;
    entry->code = 0;
    entry->expr = nullptr;
    entry->lval = nullptr;
    // Parameter bindings come and go with every call; nothing kept depends on them.
    if (kind != SYMBOL_BINDING) NoteSymbolTableChange();
    *out = entry;
    return 0;
}

uint16_t DefineSymbolAppend(EvalGlobals *g, char *name, uint16_t kind, SymbolEntry **out) {
    if (GetSymbol(g, name, kind, out, 0) == 0) return kErrAlreadyDefined;
    appendMode = 1;
    uint16_t status = CreateSymbol(g, name, kind, out);
    appendMode = 0;
    return status;
}

uint16_t RemoveSymbol(EvalGlobals *g, const char *name, uint16_t kind) {
    SymbolEntry *previous = nullptr;
    for (SymbolEntry *entry = g->symbolHead; entry; previous = entry, entry = entry->next) {
        if (entry->kind != kind || std::strcmp(entry->name, name) != 0) continue;
        if (previous)
            previous->next = entry->next;
        else
            g->symbolHead = entry->next;
        if (g->symbolTail == entry) g->symbolTail = g->symbolHead ? previous : nullptr;
        if (kind != SYMBOL_BINDING) NoteSymbolTableChange();
        KillSymbolStuff(g, entry);
        LibFree(entry);
        return 0;
    }
    return kErrSymbolNotFound;
}

uint16_t NextVariableToEvaluate(EvalGlobals *g, SymbolEntry **cursor) {
    SymbolEntry *entry = *cursor ? (*cursor)->next : g->symbolHead;
    while (entry && !(entry->kind == SYMBOL_VARIABLE && !(entry->flags & SYMBOL_REFERENCED)))
        entry = entry->next;
    *cursor = entry;
    return entry ? 0 : kErrSymbolNotFound;
}

void KillSymbolStuff(EvalGlobals *g, SymbolEntry *entry) {
    switch (entry->kind) {
    case SYMBOL_VARIABLE:
        FreeExpr(entry->lval);
        LibFree(entry->name);
        FreeExpr(entry->expr);
        break;
    case SYMBOL_FUNCTION:
        FreeExpr(entry->expr);
        FreeExpr(entry->params);
        LibFree(entry->name);
        break;
    case SYMBOL_BINDING:
        FreeExpr(entry->expr);
        break;
    case SYMBOL_BUILTIN:
        // Its name is the built-in table's. A definition written for a built-in, as in
        // sqrt(x) = 1, is kept like a function's and must go with it.
        FreeExpr(entry->expr);
        FreeExpr(entry->params);
        break;
    default:
        Fail(g, ErrorClass::AnalyzerFailure, kErrInternal, "_EVKillSymbolStuff");
        return;
    }
    entry->name = nullptr;
    entry->expr = nullptr;
    entry->lval = nullptr;
}

void KillSymbolTable(EvalGlobals *g) {
    NoteSymbolTableChange();
    while (SymbolEntry *entry = g->symbolHead) {
        g->symbolHead = entry->next;
        KillSymbolStuff(g, entry);
        LibFree(entry);
    }
    g->symbolHead = nullptr;
    g->symbolTail = nullptr;
}

// Iteration over the whole table in list order (the cursor of EVGETNEXTSYMBOL).
uint16_t NextSymbol(EvalGlobals *g, SymbolEntry **cursor) {
    if (!*cursor) {
        *cursor = g->symbolHead;
    } else {
        if (!isKnownKind((*cursor)->kind)) return kErrInternal;
        *cursor = (*cursor)->next;
    }
    return *cursor ? 0 : kErrSymbolNotFound;
}

// A copy of name in the library's heap, defined by appending; the copy is kept only when
// the define made a new entry.
uint16_t DefineSymbolCopy(EvalGlobals *g, const char *name, uint16_t kind, SymbolEntry **out) {
    std::size_t length = std::strlen(name);
    auto *copy = LibNew<char>(length + 1);
    if (!copy) return Fail(g, ErrorClass::AnalyzerFailure, kErrOutOfMemory, nullptr);
    std::memcpy(copy, name, length);
    uint16_t status = DefineSymbolAppend(g, copy, kind, out);
    if (status) LibFree(copy);
    return status;
}
