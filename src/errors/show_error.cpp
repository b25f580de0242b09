// Showing the current error of the selected context in the library's message box.
#include <cstdio>
#include <cstring>

#include "errors/error_record.h"
#include "support/messagebox.h"

extern "C" XFRM_API uint16_t EVSHOWERROR(void) {
    EvalGlobals *g = currentContext;
    if (!g || (g->errorClass == 0 && g->errorCode == 0)) return 0;

    const char *className = nullptr, *message = nullptr, *arg = nullptr;
    EVERRORMESSAGE(&className, &message, &arg);

    char text[150];
    int used = std::snprintf(text, sizeof text, "%s\n", className);
    if (used < 0) used = 0;
    if (used > static_cast<int>(sizeof text) - 1) used = sizeof text - 1;
    char *rest = text + used;
    std::size_t room = sizeof text - used;
    if (std::strchr(message, '%'))
        FormatMessageText(rest, room, message, arg);
    else if (!arg || !*arg)
        std::snprintf(rest, room, "%s.", message);
    else
        std::snprintf(rest, room, "%s:\n\n%s.", message, arg);

    EvalGlobals *saved = currentContext;
    SetStringModuleOnce(stringModule);
    QRMessageBox(0, MessageIdText(15), kAlwaysShow, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK,
                 HELP_NULL, "%s", text);
    currentContext = saved;
    return 0;
}
