// The symbol table of a context: a singly linked list of SymbolEntry from symbolHead.
#pragma once

#include <cstdint>

#include "state/globals.h"

// A number that changes whenever a symbol other than a parameter binding is created or
// removed, a table is emptied, or NoteSymbolTableChange says that a definition, a
// statement number or a tree changed. What is kept about statements (their symbol lists
// and analyses) holds only while it stays the same.
struct SymbolTableChanges {
    uint32_t version = 1;
};
extern SymbolTableChanges symbolTableChanges; // library-wide
inline uint32_t SymbolTableVersion() { return symbolTableChanges.version; }
inline void NoteSymbolTableChange() { ++symbolTableChanges.version; }

// The first entry of `kind` named `name` (case-sensitive) in *out, 0; else null and 33795.
// options 0x0200 starts at the first scope-marked entry.
uint16_t GetSymbol(EvalGlobals *g, const char *name, uint16_t kind, SymbolEntry **out,
                   uint16_t options);

// A new entry taking over `name`, prepended (or appended in append mode); 0, or 2 after
// recording (2, 33794).
uint16_t CreateSymbol(EvalGlobals *g, char *name, uint16_t kind, SymbolEntry **out);

// Appends a new entry unless one of that name and kind exists: then 33796 with *out = it.
uint16_t DefineSymbolAppend(EvalGlobals *g, char *name, uint16_t kind, SymbolEntry **out);

// Unlinks and frees the first entry of that name and kind; 0 or 33795.
uint16_t RemoveSymbol(EvalGlobals *g, const char *name, uint16_t kind);

// The next variable (kind 129) after *cursor that no other symbol refers to; 0 or 33795.
uint16_t NextVariableToEvaluate(EvalGlobals *g, SymbolEntry **cursor);

// Frees what an entry owns (not the entry).
void KillSymbolStuff(EvalGlobals *g, SymbolEntry *entry);

// Empties g's symbol table.
void KillSymbolTable(EvalGlobals *g);

// One step of iteration over the whole table: a null cursor starts at the head. 0 when
// the cursor is an entry, 33795 at the end, 33798 for an entry of unknown kind.
uint16_t NextSymbol(EvalGlobals *g, SymbolEntry **cursor);

// Defines a heap copy of the caller's name by appending; the copy is freed unless a new
// entry took it. 0, 33796 (existing entry in *out) or 2 after recording (2, 33794).
uint16_t DefineSymbolCopy(EvalGlobals *g, const char *name, uint16_t kind, SymbolEntry **out);
