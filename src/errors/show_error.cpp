// Showing the current error of the selected context in the library's message box, and
// the box for a symbol that was never parsed.
#include "errors/show_error.h"

#include <cstdio>
#include <cstring>

#include "errors/error_record.h"
#include "support/messagebox.h"

extern "C" XFRM_API uint16_t EVSHOWERROR(void) {
    EvalGlobals *g = currentContext;
    // Either field being nonzero counts as an error; with no context or both zero, no box appears.
    if (!g || (g->errorClass == 0 && g->errorCode == 0)) return 0;

    const char *className = nullptr, *message = nullptr, *arg = nullptr;
    EVERRORMESSAGE(&className, &message, &arg);

    char text[150];
    int used = std::snprintf(text, sizeof text, "%s\n", className);
    if (used < 0) used = 0;
    // snprintf returns the length it wanted: a 200-character class name gives 201, cut to 149, so
    // rest points at the terminator and room is 1.
    if (used > static_cast<int>(sizeof text) - 1) used = sizeof text - 1;
    char *rest = text + used;
    std::size_t room = sizeof text - used;
    // A message with a percent sign places arg itself; otherwise arg, if not empty, follows after
    // a colon.
    if (std::strchr(message, '%'))
        FormatMessageText(rest, room, message, arg);
    else if (!arg || !*arg)
        std::snprintf(rest, room, "%s.", message);
    else
        std::snprintf(rest, room, "%s:\n\n%s.", message, arg);

    // Passing text through "%s" keeps percent signs inside it from being read as formats.
    ShowLibraryBox(0, MessageIdText(kMsgTransformError), kAlwaysShow,
                   MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK, HELP_NULL, "%s", text);
    return 0;
}

// Reads neither the context nor its error record, so it works without either.
void ShowParseFailure() {
    ShowLibraryBox(0, MessageIdText(kMsgParseFailure), kAlwaysShow, MB_OK | MB_ICONEXCLAMATION,
                   HELP_NULL, MessageIdText(kMsgCannotParse));
}
