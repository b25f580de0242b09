// Entry points of the expression parser: one run over the current parse region, and
// parsing a stretch of lines or a whole text split into lines.
#pragma once

#include <cstdint>

#include "state/globals.h"

// Parses the current region from the current position: 0 when the input was accepted, 1
// when it stopped (syntax error, stack overflow or a failed action; recorded in g). The
// caller sets the region and resets the lexer.
uint16_t ParseStatements(EvalGlobals *g);

// Parses the stretch loc of the current parse buffer: clears g's error record and the
// pending list, resets the lexer, and restores the buffer and the current position
// afterwards (the region stays as set). 0 or 1; -1 after the parameter box for a null loc
// or a negative value in it.
int16_t EVParseLines(EvalGlobals *g, const StringLoc *loc);

// Splits text at each carriage return (and a line feed right after it) into a null-ended
// array of lines. The lines live in a copy, so the text itself never changes; *handle owns
// the copy and the array. 0; 1 after recording (1, 33794) in g; -1 for a null argument.
int16_t CreateStrList(EvalGlobals *g, const char *text, StrList *lines, void **handle);
// Frees what CreateStrList made and sets *handle to null. 0, or -1 for a null argument.
int16_t DestroyStrList(const char *text, uint16_t length, void **handle);

// Parses a whole text (the work of EVPARSEMULTILINESTRING): 0, 1 or -1.
int16_t ParseText(EvalGlobals *g, const char *text);
// Parses lines from line 0 up to the region end the last parse left (EVPARSE): 0 or 1.
int16_t ParseLineArray(EvalGlobals *g, StrList lines);
