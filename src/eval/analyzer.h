// The analyzer: checks the symbol table before evaluation, marks referenced symbols, links
// references to their expressions, binds parameter references and clears node values.
#pragma once

#include <cstdint>

#include "state/globals.h"

// Clears the error record and checks every symbol of the table (EVANALYSETABLE); 0, or 2
// at the first symbol that fails.
uint16_t AnalyseTable(EvalGlobals *g);

// Checks one symbol; 0, or the class of the recorded error (2).
uint16_t AnalyseSymbol(EvalGlobals *g, SymbolEntry *symbol);

// Checks and prepares one tree (the walk does not deepen the machine stack); 0 or 2.
uint16_t AnalyseExpression(EvalGlobals *g, ExprNode *node);

// What AnalyseSymbol does to a symbol that it accepted before, when nothing it depends on
// has changed since (SymbolTableVersion): the clearing switch and the value clearing, in
// the same order, without the checks. 0, or the status of a clearing that fails.
uint16_t ReplayAnalysis(EvalGlobals *g, SymbolEntry *symbol);
