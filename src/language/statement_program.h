// Running a whole transform through the statement language: scanning and parsing it into
// statement records, then executing the top-level statements.
#pragma once

#include <cstdint>

#include "state/globals.h"

// Makes lines the parse buffer (the whole text is the region), converts its separators
// and parses it into g's statement records. 0, or the class of the recorded error, with
// the records already freed.
uint16_t ParseStatementText(EvalGlobals *g, StrList lines);

// ExecuteTransformText for g: 0, an error class, another failing status, or 33841 for an
// empty transform. The records are freed; the symbols stay in g's table.
uint16_t RunTransformText(EvalGlobals *g, StrList lines);

// Checks a whole transform without running it: the statement structure, then every text
// stretch, condition and loop head through the expression parser, then the analyzer.
// Every error found is recorded in turn and handed to report (placed = 1 when the parse
// error location points at it) before checking goes on. Returns the number of errors.
uint16_t CheckTransformText(EvalGlobals *g, StrList lines, CheckReport report, void *user);
