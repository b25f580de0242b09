// The library's message table: class names, captions, questions and the error messages,
// by message id. An error code is the id of its message.
#include "resources/messages.h"

#include <algorithm>

#include "resources/xfrmw.h"

namespace {
// In increasing id order; lookups search it by halves. Id 33840 has no message.
constexpr MessageEntry kMessages[] = {
    // Class names: the id is the error class.
    {kMsgWarning, "Warning"},
    {kMsgParseFailure, "Parse failure"},
    {kMsgAnalyzerFailure, "Analyzer failure"},
    {kMsgEvaluatorFailure, "Evaluator failure"},
    {kMsgGeneralFailure, "General failure"},
    {kMsgUnknownFailure, "Unknown failure"},
    {kMsgVersionText, "XFRMW version %u.%02u%c (%s)"},
    {kMsgSaveFileTitle, "Save Transform File"},
    {kMsgOpenFileTitle, "Open Transform File"},
    {kMsgFileFilter, "Transform File (*.xfm)|*.xfm|"},
    {kMsgFileTags, "qrv4,qrv5"},
    {kMsgTransformError, "Transform Error"},
    {kMsgNoMemoryToSave, "Insufficient memory to save transform."},
    {kMsgFileNotFound, "The transform file '%s' does not exist"},
    {kMsgFileSelectionError, "File Selection Error"},
    {kMsgNotTransformFile, "'%s' is not a valid transform file."},
    {kMsgSaveChanges, "Save changes to Transform '%s'?"},
    {kMsgUntitled, "(untitled)"},
    {kMsgTransforms, "Transforms"},
    {kMsgWrongLibraryVersion, "Library '%s' is not correct version; (found version %d.%02d, "
                              "need version %d.%02d or newer.)  Cannot continue."},
    {kMsgNoLanguageLibrary, "Could not find international language library '%s' "
                            "(reason %u.)  Resorting to U.S. English."},
    {kMsgSavingEditText, "Saving transform edit text"},
    {kMsgUnknownNodeType, "Unknown node type %d\n"},
    {kMsgReturnsValue, "Returns %s"},
    {kMsgReturnsRange, "Returns a range of %u values."},
    {kMsgReturnsBlock, "Returns a block of %u columns by %u rows."},
    {kMsgTraceTemplate, "Trace"},
    {kMsgWatching, "Watching Expression..."},
    {kMsgEvaluatingExpression, "Evaluating Expression..."},
    {kMsgEvaluatingTransform, "Evaluating Transform..."},
    {kMsgError, "Error"},
    {kMsgCannotSave, "Unable to save the transform to '%s'."},
    {kMsgOverwrite, "Overwrite existing '%s'?"},
    {kMsgSeparators, "Decimal and list separator characters must be '.' and ',' respectively "
                     "for the English language version or ',' and ';' for other languages."
                     "\n\n  Please change these from Control Panel."},
    {kMsgCannotParse, "Could not parse tranfsorm.  Please check for improper use of variables. "
                      "Otherwise your transform may be too complicated."},
    // Error messages: the id is the error code.
    {kErrUnspecified, "Unspecified error"},
    {kErrTooComplex, "Expression associated with '%s' too complex"},
    {kErrOutOfMemory, "Out of memory"},
    {kErrSymbolNotFound, "Symbol '%s' cannot be found"},
    {kErrAlreadyDefined, "Symbol '%s' has already been defined"},
    {kErrDomain, "Domain error occurred in '%s' function"},
    {kErrInternal, "Internal error occurred [%s]"},
    {kErrNotDefined, "Symbol '%s' has not been defined"},
    {kErrSelfReference, "Symbol '%s' refers to itself illegally"},
    {kErrParameterCount, "Incorrect number of parameters in '%s' function"},
    {kErrDeclarationVariables, "Function declaration must use only variables"},
    {kErrSyntax, "Syntax error occurred while parsing"},
    {kErrDefinedNotUsed, "Symbol '%s' is defined but never used"},
    {kErrFunctionInvalid, "Function '%s' is invalid"},
    {kErrInvalidLval, "Invalid lval '%s' specified"},
    {kErrMustBeScalar, "Function '%s' must be scalar"},
    {kErrVapCondition, "VAP reports Error Condition:"},
    {kErrLvalAlreadyDefined, "Symbol '%s' already has an lval defined"},
    {kErrUserStop, "Evaluation terminated at user request"},
    {kErrBadValue, "Bad value given as argument to function '%s'"},
    {kErrBadRange, "Bad range given as argument to function '%s'"},
    {kErrMissingProcs, "Missing Data Worksheet procedure addresses"},
    {kErrDivideByZero, "Division by zero occurred"},
    {kErrOverflow, "Floating point overflow: number too large"},
    {kErrUnderflow, "Floating point underflow: number too small"},
    {kErrSqrtNegative, "Attempt to take the square root of negative number"},
    {kErrFpStack, "Floating point stack error"},
    {kErrFpUnspecified, "Unspecified floating point error"},
    {kErrTempWorksheet, "Unable to open temporary worksheet"},
    {kErrBadWorksheetHandle, "Invalid data worksheet handle"},
    {kErrNoLegalVariable, "No legal variable on the left size of an equals sign."},
    {kErrFileTooLarge, "Transform file too large"},
    {kErrDisk, "Disk error"},
    {kErrUserCanceled, "User has canceled operation"},
    {kErrInvalidFileType, "Invalid file type"},
    {kErrCannotOpenFile, "Unable to open requested file"},
    {kErrRequiresBlock, "Function '%s' requires a block argument"},
    {kErrTooManyApps, "Too many applications running this function"},
    {kErrNoMatrix, "The data worksheet window specified does not have a matrix"},
    {kErrBadFileType, "Invalid file type"},
    {kErrNoContext, "Internal error: Unable to locate transform context"},
    {kErrLoopInit, "Invalid loop initialization"},
    {kErrLoopLimit, "Invalid loop limit"},
    {kErrLoopIncrement, "Invalid loop increment"},
    {kErrIfCondition, "Invalid if condition"},
    {kErrIfStatement, "Invalid if statement"},
    {kErrLoopList, "Invalid loop list"},
    {kErrLoopSyntax, "Invalid loop syntax"},
    {kErrNoTransform, "No transform to execute"},
    {kErrTooManyContexts, "Unable to open any more transform dialogs."},
    {kErrScratchStore, "Unable to open temporary worksheet for transforms."},
    {kErrUnequalRanges, "Ranges of unequal length given as arguments to '%s'"},
};

// Walks the table once, comparing each entry with the one before it. Neighbours are enough: if
// every step goes up, any earlier id is smaller than any later one. Being constexpr, it is
// evaluated by the static_assert below and needs no check when the library loads.
constexpr bool increasingIds() {
    // Starting at 1 keeps i - 1 inside the table. The test is >= and not >, so an id entered twice
    // fails just as a misplaced one does; otherwise a lookup could reach only the first of the
    // two. Gaps are allowed: 33839 followed by 33841 passes, as does 42 followed by 33792.
    for (std::size_t i = 1; i < std::size(kMessages); ++i)
        if (kMessages[i - 1].id >= kMessages[i].id) return false;
    return true;
}
// The binary search in LibraryMessage gives wrong answers on an unsorted table, so a misplaced
// entry stops the build. A new message goes where the number of its id puts it, whatever its name:
// class names (0 to 5) first, then the tools' texts (10 to 42), then the error codes from 33792
// on.
static_assert(increasingIds(), "message table must be in increasing id order");
} // namespace

// Null is the only sign of a missing message, since id 0 is a real entry ("Warning"). The result
// points to a string literal, so it stays valid for the whole run and must not be freed or written
// to. Texts come back unformatted: one with %s, %d or %u still needs arguments of matching number
// and type from whoever formats it.
const char *LibraryMessage(uint16_t id) {
    // One past the last entry. The search returns this same pointer when the id is larger than all
    // in the table, so it must not be read through.
    const MessageEntry *end = std::end(kMessages);
    // Finds the first entry whose id is not below the wanted one, which is not necessarily a
    // match. For 33794 it stops on "Out of memory"; for 33840, which has no entry, it stops on the
    // next one, 33841. The lambda takes the entry first and the plain id second because
    // lower_bound calls it in that order, which also saves building a dummy MessageEntry to search
    // with.
    const MessageEntry *entry = std::lower_bound(
        std::begin(kMessages), end, id,
        [](const MessageEntry &candidate, uint16_t wanted) { return candidate.id < wanted; });
    // The end test has to come first, as it keeps entry->id from being read past the table: 33845
    // gives end and so null. The id test then rejects near misses: 6 lands on the entry for 10 and
    // 33840 on the one for 33841, and both give null.
    return entry != end && entry->id == id ? entry->text : nullptr;
}

// A view of the table itself, not a copy. It stays valid for the whole run, and its length follows
// the array when entries are added.
std::span<const MessageEntry> LibraryMessageTable() { return kMessages; }
