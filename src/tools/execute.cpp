// Execute: the editor's command and the run behind it, from the worksheet window's
// private queries to the trace dialog, the statement language and the caret placed at
// the place of a failure.
#include "tools/execute.h"

#include <cstring>

#include "errors/error_record.h"
#include "language/parser.h"
#include "resources/templates.h"
#include "resources/xfrmw.h"
#include "support/heap.h"
#include "support/messagebox.h"
#include "tools/trace_dialog.h"

namespace {

// The caret at the recorded parse location: the start of its line plus its column.
void placeCaret(WindowHandle edit) {
    uint16_t line = 0, column = 0;
    EVPARSEERRORLOC(&line, &column);
    int32_t start = SendPlatformMessage(edit, EM_LINEINDEX, line, 0);
    if (start < 0) start = GetWindowTextLength(edit);
    int32_t caret = start + column;
    if (caret > 0xFFFE) caret = 0xFFFE; // 0xFFFF would mean the end of the text
    auto at = static_cast<uint16_t>(caret);
    SendPlatformMessage(edit, EM_SETSEL, 0, MakeLong(at, at));
}

} // namespace

uint16_t ExecuteCommand(EvalGlobals *g, WindowHandle dialog) {
    int32_t size = SendPlatformMessage(g->worksheetWindow, kWorksheetQuery, kQueryLastCell, 0);
    int length = GetWindowTextLength(g->editWindow);
    char *text = LibNew<char>(static_cast<std::size_t>(length) + 5);
    if (!text) {
        ShowLibraryBox(dialog, MessageIdText(kMsgTransformError), kAlwaysShow, MB_ICONHAND | MB_OK,
                       HELP_NULL, MessageIdText(kErrOutOfMemory));
        return kErrOutOfMemory;
    }
    GetPlatformWindowText(g->editWindow, text, length + 5);
    g->watchEnabled = IsDlgButtonChecked(dialog, kEditorWatch) ? 1 : 0;
    g->singleStepEnabled = IsDlgButtonChecked(dialog, kEditorSingleStep) ? 1 : 0;
    // A window of a longer worksheet gives its rows whole; others only in the high half.
    auto rows = static_cast<uint32_t>(
        SendPlatformMessage(g->worksheetWindow, kWorksheetQuery, XFRM_QUERY_ROWS, 0));
    if (rows == 0) rows = HighHalf(size) + 1u;
    uint16_t result = ExecuteTransform(g, g->worksheetWindow, dialog, text, g->trigUnits,
                                       g->watchEnabled, g->singleStepEnabled,
                                       static_cast<uint16_t>(LowHalf(size) + 1), rows);
    LibFree(text);
    if (result != 0) SetFocus(g->editWindow);
    return result;
}

uint16_t ExecuteTransform(EvalGlobals *g, WindowHandle worksheetWindow, WindowHandle dialog,
                          const char *text, uint16_t trigUnits, uint16_t watchEnabled,
                          uint16_t singleStepEnabled, uint16_t columns, uint32_t rows) {
    auto worksheet = static_cast<DwHandle>(
        LowHalf(SendPlatformMessage(worksheetWindow, kWorksheetQuery, kQueryDataHandle, 0)));
    if (worksheet == 0) return kErrNoMatrix;
    // The run goes through the exports, which act on the selection.
    currentContext = g;
    if (uint16_t status = EVSETUPFORDW32(columns, rows, worksheet)) return status;
    EVSETTRIGUNITS(trigUnits);
    g->watchEnabled = watchEnabled;
    g->singleStepEnabled = singleStepEnabled;

    OpenTraceDialog(g, dialog);
    EVSETTRACEFUNC(TraceDialogCallback);
    EVSETTRACEFREQ(30);

    StrList lines = nullptr;
    void *linesHandle = nullptr;
    if (int16_t status = CreateStrList(g, text, &lines, &linesHandle)) {
        CloseTraceDialog(g);
        EVSETTRACEFUNC(nullptr);
        return static_cast<uint16_t>(status);
    }
    uint16_t result = ExecuteTransformText(lines);
    currentContext = g;
    CloseTraceDialog(g);

    if (result != 0) {
        EVSHOWERROR();
        currentContext = g;
        placeCaret(g->editWindow);
    }
    DestroyStrList(text, static_cast<uint16_t>(std::strlen(text)), &linesHandle);
    EVCLEANUP();
    EVSETTRACEFUNC(nullptr);
    return result;
}
