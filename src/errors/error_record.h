// Recording errors in a context's error record (the internal side of EVFLAGERROR).
#pragma once

#include <cstddef>
#include <cstdint>

#include "resources/xfrmw.h" // ErrorCode
#include "state/globals.h"

// The stage that failed; the value is also the message id of the class name.
enum class ErrorClass : int16_t {
    Warning = 0, // only for clearing the record
    ParseFailure = 1,
    AnalyzerFailure = 2,
    EvaluatorFailure = 3,
    GeneralFailure = 4,
    UnknownFailure = 5, // never raised by the library
};

// Records class, code and text (null = none; at most 79 characters kept) in g's error
// record and returns the class. A null g records nothing and returns the class. Any
// numbers, as a host may flag them (EVFLAGERROR); the library itself calls Fail.
int16_t FlagError(EvalGlobals *g, int16_t errorClass, uint16_t code, const char *text);

// The one way the library records an error: FlagError with a named class and code.
// Returns the class as the status the caller passes up.
inline uint16_t Fail(EvalGlobals *g, ErrorClass errorClass, ErrorCode code, const char *text) {
    return static_cast<uint16_t>(FlagError(g, static_cast<int16_t>(errorClass), code, text));
}

// Clears g's error record (class 0, code 0, no text).
inline void ClearError(EvalGlobals *g) { FlagError(g, 0, 0, nullptr); }

// The place of the last recorded parse error (library-wide, 0-based line and column).
struct ParseErrorLocation {
    uint16_t line;
    uint16_t column;
};
extern ParseErrorLocation parseErrorLocation;

// Fills "%s" of a message with text (null = empty) and turns "%%" into "%"; every other
// character, other "%" sequences included, is copied as it stands. Writes at most size - 1
// characters and always terminates. Messages come from catalogs, so they are never used as
// printf formats.
void FormatMessageText(char *out, std::size_t size, const char *message, const char *text);
