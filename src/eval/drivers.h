// The evaluation drivers: evaluating every root assignment or one named variable, with
// the left-value writer called for each evaluated symbol that has a left-hand side.
#pragma once

#include <cstdint>

#include "state/globals.h"

// Evaluates every root (a variable no expression refers to) that has a left-hand side,
// once for the life of the table. 0, 3 with 33822 when there is no root, or the first
// failing status (of an evaluation or of the writer).
uint16_t EvaluateAll(EvalGlobals *g);

// Gives the variable `name` (made when missing) a constant expression of `value`, keeping
// its left-value expression (EVSETVARIABLE); 0, 33797 unrecorded when the name cannot be
// copied, the failing status of making the symbol, or 3 after recording 33797.
uint16_t SetVariable(EvalGlobals *g, const char *name, long double value);

// Evaluates the named variable again and writes it; 0, 3 with 33795 when it does not
// exist, or the failing status.
uint16_t EvaluateNamed(EvalGlobals *g, const char *name);

// EvaluateNamed for the symbol that a look-up of its name finds (the caller knows it).
uint16_t EvaluateNamedEntry(EvalGlobals *g, SymbolEntry *symbol);
