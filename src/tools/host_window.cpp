// The host's worksheet window for hosts without the editor: the window that answers the
// private worksheet queries for the current context.
#include "errors/error_record.h"
#include "state/globals.h"

extern "C" XFRM_API uint16_t EVSETWORKSHEETWINDOW(WindowHandle window) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    g->worksheetWindow = window;
    return 0;
}
