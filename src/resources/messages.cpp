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
    {33792, "Unspecified error"},
    {33793, "Expression associated with '%s' too complex"},
    {33794, "Out of memory"},
    {33795, "Symbol '%s' cannot be found"},
    {33796, "Symbol '%s' has already been defined"},
    {33797, "Domain error occurred in '%s' function"},
    {33798, "Internal error occurred [%s]"},
    {33799, "Symbol '%s' has not been defined"},
    {33800, "Symbol '%s' refers to itself illegally"},
    {33801, "Incorrect number of parameters in '%s' function"},
    {33802, "Function declaration must use only variables"},
    {33803, "Syntax error occurred while parsing"},
    {33804, "Symbol '%s' is defined but never used"},
    {33805, "Function '%s' is invalid"},
    {33806, "Invalid lval '%s' specified"},
    {33807, "Function '%s' must be scalar"},
    {33808, "VAP reports Error Condition:"},
    {33809, "Symbol '%s' already has an lval defined"},
    {33810, "Evaluation terminated at user request"},
    {33811, "Bad value given as argument to function '%s'"},
    {33812, "Bad range given as argument to function '%s'"},
    {33813, "Missing Data Worksheet procedure addresses"},
    {33814, "Division by zero occurred"},
    {33815, "Floating point overflow: number too large"},
    {33816, "Floating point underflow: number too small"},
    {33817, "Attempt to take the square root of negative number"},
    {33818, "Floating point stack error"},
    {33819, "Unspecified floating point error"},
    {33820, "Unable to open temporary worksheet"},
    {33821, "Invalid data worksheet handle"},
    {33822, "No legal variable on the left size of an equals sign."},
    {33823, "Transform file too large"},
    {33824, "Disk error"},
    {33825, "User has canceled operation"},
    {33826, "Invalid file type"},
    {33827, "Unable to open requested file"},
    {33828, "Function '%s' requires a block argument"},
    {33829, "Too many applications running this function"},
    {33830, "The data worksheet window specified does not have a matrix"},
    {33831, "Invalid file type"},
    {33832, "Internal error: Unable to locate transform context"},
    {33833, "Invalid loop initialization"},
    {33834, "Invalid loop limit"},
    {33835, "Invalid loop increment"},
    {33836, "Invalid if condition"},
    {33837, "Invalid if statement"},
    {33838, "Invalid loop list"},
    {33839, "Invalid loop syntax"},
    {33841, "No transform to execute"},
    {33842, "Unable to open any more transform dialogs."},
    {33843, "Unable to open temporary worksheet for transforms."},
    {33844, "Ranges of unequal length given as arguments to '%s'"},
};

constexpr bool increasingIds() {
    for (std::size_t i = 1; i < std::size(kMessages); ++i)
        if (kMessages[i - 1].id >= kMessages[i].id) return false;
    return true;
}
static_assert(increasingIds(), "message table must be in increasing id order");
} // namespace

const char *LibraryMessage(uint16_t id) {
    const MessageEntry *end = std::end(kMessages);
    const MessageEntry *entry = std::lower_bound(
        std::begin(kMessages), end, id,
        [](const MessageEntry &candidate, uint16_t wanted) { return candidate.id < wanted; });
    return entry != end && entry->id == id ? entry->text : nullptr;
}

std::span<const MessageEntry> LibraryMessageTable() { return kMessages; }
