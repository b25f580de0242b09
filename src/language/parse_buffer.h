// The parse buffer: the library-wide array of lines that the lexers read, its region and
// current position, parse error locations, and copying a stretch of it out as text.
#pragma once

#include <cstdint>

#include "state/globals.h"
#include "xfrm.h"

// Makes `lines` the parse buffer; 0, or -1 after the parameter box for null.
int16_t EVSetParseBuff(StrList lines);
// The parse buffer into *out; 0, or -1 for a null out pointer.
int16_t GetParseBuff(StrList *out);
// Sets the buffer without the parameter check (restoring a remembered null buffer).
void RestoreParseBuff(StrList lines);

// The current position (the next character to read); 0 or -1 for a bad argument.
int16_t EVGetCurrentLineAndOffset(uint16_t *lineOut, uint16_t *offsetOut);
int16_t EVSetCurrentLineAndOffset(int16_t line, int16_t offset);

// which: 0 = region start, 1 = region end. -1 reads without changing. The previous value,
// or -1 after the parameter box for another selector.
int16_t SetParseLine(int16_t which, int16_t line);
int16_t SetParseOffset(int16_t which, int16_t offset);

// The region start and end as a StringLoc; 0, or -1 for a null pointer.
int16_t EVGetParseStringLoc(StringLoc *out);
int16_t EVSetParseStringLoc(const StringLoc *loc);

// The parse line offset: added to the line of every recorded parse error location.
uint16_t GetParseLineOffset();
uint16_t SetParseLineOffset(uint16_t offset); // returns the previous one

// The next character of the region (0..255), a line end (10) at the end of each line, or
// -1 at the region end (and past the last line of the buffer).
int16_t ReadRegionChar();

// Moves the current position to (line, offset) and records it as the parse error location
// (its line shifted by the parse line offset).
void RecordParseErrorLocation(uint16_t line, uint16_t offset);

// The line of the buffer at the current position, or null past its last line.
const char *CurrentParseLineText();

// Characters in the stretch, line ends not counted; -1 for a null argument.
int32_t GetParseBuffSize(StrList lines, const StringLoc *loc);
// Appends the stretch of the parse buffer to the text in buffer, lines joined; 0 or -1.
int16_t AppendStringWithParseStr(char *buffer, const StringLoc *loc);
// A new heap text holding the stretch of the parse buffer without any white space, or
// null (no memory: nothing recorded; null loc: after the parameter box).
char *EVCreateStrFromStringLoc(const StringLoc *loc);
void FreeParseStr(char *text);

// Positions are 16-bit signed: a text the parsers read may have at most this many lines,
// each of at most this many characters.
constexpr uint32_t kMaxParseLines = 32767;
constexpr uint32_t kMaxParseLineLength = 32767;
// 0 when lines fits the limits; otherwise records (1, 33803) with the offending line as
// text, places the error at the first position past the limit, and returns 1. Nothing is
// ever cut silently.
int16_t CheckParseLimits(EvalGlobals *g, StrList lines);

// The parameter-check box: "BAD PARAMETER(S) PASSED TO <routine>". Returns -1.
int16_t ReportBadParameters(const char *routine);
