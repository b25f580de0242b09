// Recording errors in a context's error record (the internal side of EVFLAGERROR).
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/globals.h"

// Message ids of the error codes; the code is the id of its text.
enum ErrorCode : uint16_t {
    kErrUnspecified = 33792,
    kErrTooComplex = 33793,
    kErrOutOfMemory = 33794,
    kErrSymbolNotFound = 33795,
    kErrAlreadyDefined = 33796,
    kErrDomain = 33797,
    kErrInternal = 33798,
    kErrNotDefined = 33799,
    kErrSelfReference = 33800,
    kErrParameterCount = 33801,
    kErrDeclarationVariables = 33802,
    kErrSyntax = 33803,
    kErrDefinedNotUsed = 33804,
    kErrFunctionInvalid = 33805,
    kErrInvalidLval = 33806,
    kErrMustBeScalar = 33807,
    kErrVapCondition = 33808,
    kErrLvalAlreadyDefined = 33809,
    kErrUserStop = 33810,
    kErrBadValue = 33811,
    kErrBadRange = 33812,
    kErrMissingProcs = 33813,
    kErrDivideByZero = 33814,
    kErrOverflow = 33815,
    kErrUnderflow = 33816,
    kErrSqrtNegative = 33817,
    kErrFpStack = 33818,
    kErrFpUnspecified = 33819,
    kErrTempWorksheet = 33820,
    kErrBadWorksheetHandle = 33821,
    kErrNoLegalVariable = 33822,
    kErrFileTooLarge = 33823,
    kErrDisk = 33824,
    kErrUserCanceled = 33825,
    kErrInvalidFileType = 33826,
    kErrCannotOpenFile = 33827,
    kErrRequiresBlock = 33828,
    kErrTooManyApps = 33829,
    kErrNoMatrix = 33830,
    kErrBadFileType = 33831,
    kErrNoContext = 33832,
    kErrLoopInit = 33833,
    kErrLoopLimit = 33834,
    kErrLoopIncrement = 33835,
    kErrIfCondition = 33836,
    kErrIfStatement = 33837,
    kErrLoopList = 33838,
    kErrLoopSyntax = 33839,
    kErrNoTransform = 33841,
    kErrTooManyContexts = 33842,
    kErrScratchStore = 33843,
    kErrUnequalRanges = 33844,
};

// Records class, code and text (null = none; at most 79 characters kept) in g's error
// record and returns the class. A null g records nothing and returns the class.
int16_t FlagError(EvalGlobals *g, int16_t errorClass, uint16_t code, const char *text);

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
