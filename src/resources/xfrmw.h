// Named message ids of the library's message table (resources/messages.cpp). The error
// messages 33792..33844 are named by ErrorCode in errors/error_record.h: a code is the id
// of its text.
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
