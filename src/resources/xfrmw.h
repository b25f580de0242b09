// Named message ids of the library's message table (resources/messages.cpp): the texts of
// the tools and the class names (MessageId), and the error codes, which are the ids of
// their messages (ErrorCode).
#pragma once

#include <cstdint>

enum MessageId : uint16_t {
    // Class names: the id is the error class.
    kMsgWarning = 0,
    kMsgParseFailure = 1,
    kMsgAnalyzerFailure = 2,
    kMsgEvaluatorFailure = 3,
    kMsgGeneralFailure = 4,
    kMsgUnknownFailure = 5,

    kMsgVersionText = 10,         // "XFRMW version %u.%02u%c (%s)"
    kMsgSaveFileTitle = 11,       // save dialog title
    kMsgOpenFileTitle = 12,       // open dialog title
    kMsgFileFilter = 13,          // "|"-separated filter pairs
    kMsgFileTags = 14,            // accepted transform file tags, ","-separated
    kMsgTransformError = 15,      // caption of shown errors
    kMsgNoMemoryToSave = 16,
    kMsgFileNotFound = 17,        // %s: file name
    kMsgFileSelectionError = 18,  // caption
    kMsgNotTransformFile = 19,    // %s: file name
    kMsgSaveChanges = 20,         // %s: file name or kMsgUntitled
    kMsgUntitled = 21,
    kMsgTransforms = 22,          // caption of the tools' questions
    kMsgWrongLibraryVersion = 23, // %s %d %02d %d %02d
    kMsgNoLanguageLibrary = 24,   // %s file name, %u reason
    kMsgSavingEditText = 25,      // argument text of the editor's out-of-memory error
    kMsgUnknownNodeType = 29,     // %d: node kind
    kMsgReturnsValue = 30,        // %s: formatted number
    kMsgReturnsRange = 31,        // %u: element count
    kMsgReturnsBlock = 32,        // %u columns, %u rows
    kMsgTraceTemplate = 33,       // name of the trace dialog template
    kMsgWatching = 34,
    kMsgEvaluatingExpression = 35,
    kMsgEvaluatingTransform = 36,
    kMsgError = 38,               // caption
    kMsgCannotSave = 39,          // %s: file name
    kMsgOverwrite = 40,           // %s: file name
    kMsgSeparators = 41,
    kMsgCannotParse = 42,
};

// The error codes 33792..33844: each is the message id of its text. ORDER: the message
// table lists their texts by these names.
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
