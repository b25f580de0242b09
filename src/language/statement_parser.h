// The statement parser: an LALR(1) parser over the statement scanner's words that builds
// the statement records of a program.
#pragma once

#include <cstdint>

#include "state/globals.h"

// Parses the parse region from the current position into g's list of statement records.
// The caller sets up the region and the token record. 0 when the program was accepted,
// 1 after a syntax error or a stack overflow (recorded as (1, 33803, the line), located at
// the last word kept in the token record). A failed allocation is recorded, not returned.
uint16_t ParseStatementProgram(EvalGlobals *g);
