// The trace dialog "Transform Evaluation" and the trace callback: the mode, the node being
// evaluated and what it returned or where it is writing, the busy animation, and the
// message pump that lets the user pause, step, run on or cancel.
#include "tools/trace_dialog.h"

#include <cstdio>

#include "resources/templates.h"
#include "resources/xfrmw.h"
#include "support/dialogs.h"
#include "support/number_format.h"

namespace {

constexpr char kContextProperty[] = "hAppInst";
constexpr int kTicksPerTurn = 60;
constexpr int kTicksPerFrame = 5;
constexpr int kTextSize = 100;

// Library-wide, as the old dialog kept them.
unsigned tick = 0;
char returnedNumber[20]; // the formatted number of "Returns %s"

// The trace dialog's context: the one whose id the dialog carries, not the selection,
// which messages of other windows may have changed.
EvalGlobals *contextOf(WindowHandle dialog) {
    uint16_t id = GetWindowProperty(dialog, kContextProperty);
    for (EvalGlobals &slot : contextTable)
        if (id != 0 && slot.contextId == id) return &slot;
    return nullptr;
}

void copyItemText(WindowHandle dialog, int16_t from, int16_t to) {
    char text[64];
    GetDlgItemText(dialog, from, text, sizeof text);
    SetDlgItemText(dialog, to, text);
}

WindowHandle frameIcon(WindowHandle dialog, unsigned frame) {
    return GetDlgItem(dialog, static_cast<int16_t>(kTraceFirstFrame + 2 * frame));
}

void advanceAnimation(WindowHandle dialog) {
    tick = (tick + 1) % kTicksPerTurn;
    if (tick % kTicksPerFrame != 0) return;
    unsigned frame = tick / kTicksPerFrame;
    ShowWindow(frameIcon(dialog, (frame + kAnimationFrames - 1) % kAnimationFrames), SW_HIDE);
    ShowWindow(frameIcon(dialog, frame), SW_SHOW);
    InvalidateWindow(dialog, false);
    UpdatePlatformWindow(dialog);
}

void showMode(WindowHandle dialog, uint16_t mode) {
    char text[kTextSize];
    LoadModuleString(stringModule, mode, text, sizeof text);
    SetDlgItemText(dialog, kTraceMode, text);
}

void hideAnimation(WindowHandle dialog) {
    for (unsigned frame = 0; frame < kAnimationFrames; ++frame)
        ShowWindow(frameIcon(dialog, frame), SW_HIDE);
}

int32_t initTrace(EvalGlobals *g, WindowHandle dialog) {
    WindowHandle owner = GetWindowOwner(dialog);
    CenterWindow(dialog, owner, kCenterBoth);
    EnableWindow(owner, false);
    hideAnimation(dialog);
    tick = 0;
    if (!g->singleStepEnabled) {
        copyItemText(dialog, kTracePauseLabel, kTraceGo);
        EnableWindow(GetDlgItem(dialog, kTraceStep), false);
    }
    showMode(dialog, g->watchEnabled        ? kMsgWatching
                     : g->singleStepEnabled ? kMsgEvaluatingExpression
                                            : kMsgEvaluatingTransform);
    g->traceStepFlag = 1;
    return 1;
}

// Go and Pause both leave the run watched: line 1 says so, and the busy animation, which
// no longer advances, goes.
void goOrPause(EvalGlobals *g, WindowHandle dialog) {
    bool stepping = g->singleStepEnabled == 1;
    showMode(dialog, kMsgWatching);
    hideAnimation(dialog);
    copyItemText(dialog, stepping ? kTracePauseLabel : kTraceGoLabel, kTraceGo);
    g->singleStepEnabled = stepping ? 0 : 1;
    g->watchEnabled = 1;
    g->traceStepFlag = stepping ? 1 : 0;
    InContext(g, [] { return EVSETTRACEFREQ(30); });
    EnableWindow(GetDlgItem(dialog, kTraceStep), !stepping);
}

void closeTrace(EvalGlobals *g, WindowHandle dialog) {
    g->traceCancelFlag = 1;
    EnableWindow(GetWindowOwner(dialog), true);
    DestroyPlatformWindow(dialog);
    g->traceWindow = 0;
}

// ---- What the callback shows ----

bool isNode(const RangeRef *r) {
    switch (r->tag & NODE_KIND_MASK) {
    case NODE_CONSTANT: case NODE_VARIABLE: case NODE_CALL: case NODE_ARG_LIST:
    case NODE_LOGICAL: case NODE_ADD: case NODE_SUBTRACT: case NODE_MULTIPLY:
    case NODE_DIVIDE: case NODE_POWER: case NODE_NEGATE: case NODE_PARAMETER:
    case NODE_INDEX: case NODE_LIST: case NODE_BOUND_COPY:
        return true;
    default:
        return false;
    }
}

void showExpression(WindowHandle dialog, ExprNode *node) {
    char text[kTextSize];
    EVBUILDEXPRSTR(node, text, sizeof text);
    SetDlgItemText(dialog, kTraceExpression, text);
}

// Line 3 for a node left with its value: what kind of value it returned.
void describeValue(const ExprNode *node, char *line, std::size_t size) {
    char message[kTextSize];
    switch (node->valueKind) {
    case VALUE_SCALAR:
        FormatNumber(_DWGETNUMERICREPRESENTATION(node->payload.cell), returnedNumber,
                     sizeof returnedNumber, 10, TinyAsZero);
        LoadModuleString(stringModule, kMsgReturnsValue, message, sizeof message);
        std::snprintf(line, size, message, returnedNumber);
        break;
    case VALUE_WORKSHEET_COLUMN:
    case VALUE_SCRATCH_COLUMN:
        LoadModuleString(stringModule, kMsgReturnsRange, message, sizeof message);
        std::snprintf(line, size, message,
                      static_cast<unsigned>(node->payload.column.endRow - node->payload.column.firstRow));
        break;
    case VALUE_WORKSHEET_BLOCK:
    case VALUE_SCRATCH_BLOCK: {
        const BlockRange &b = node->payload.block;
        LoadModuleString(stringModule, kMsgReturnsBlock, message, sizeof message);
        std::snprintf(line, size, message, static_cast<unsigned>(b.endColumn - b.firstColumn),
                      static_cast<unsigned>(b.endRow - b.firstRow));
        break;
    }
    default:
        break; // an empty value returns nothing worth a line
    }
}

// Line 3 while values are stored: the position about to be written.
void describePosition(const RangeRef *r, char *line, std::size_t size) {
    switch (r->valueKind) {
    case VALUE_WORKSHEET_COLUMN:
    case VALUE_SCRATCH_COLUMN:
        std::snprintf(line, size, "(%5u)", static_cast<unsigned>(r->payload.column.endRow + 1u));
        break;
    case VALUE_WORKSHEET_BLOCK:
    case VALUE_SCRATCH_BLOCK:
        std::snprintf(line, size, "(%5u, %5u)", static_cast<unsigned>(r->payload.block.writeColumn + 1u),
                      static_cast<unsigned>(r->payload.block.writeRow + 1u));
        break;
    default:
        break;
    }
}

void showTrace(WindowHandle dialog, void *traced, int16_t phase) {
    auto *node = static_cast<ExprNode *>(traced);
    char line[kTextSize] = "";
    if (phase != 0) {
        showExpression(dialog, node);
        if (phase < 0) describeValue(node, line, sizeof line);
    } else {
        // A stored argument-list cell stands for the call it belongs to.
        ExprNode *storing = node;
        if ((node->kind & NODE_KIND_MASK) == NODE_ARG_LIST && node->callNode) storing = node->callNode;
        if (isNode(&storing->range)) showExpression(dialog, storing);
        describePosition(&node->range, line, sizeof line);
    }
    SetDlgItemText(dialog, kTraceResult, line);
}

void showProgress(WindowHandle dialog, const ExprNode *node) {
    char line[kTextSize] = "";
    describePosition(&node->range, line, sizeof line);
    if (line[0]) SetDlgItemText(dialog, kTraceResult, line);
}

bool waiting(const EvalGlobals *g) {
    return g->traceStepFlag != 1 && g->traceCancelFlag != 1 && IsPlatformWindow(g->traceWindow);
}

} // namespace

unsigned AnimationTick() { return tick; }

uint16_t OpenTraceDialog(EvalGlobals *g, WindowHandle owner) {
    RegisterLibraryResources(ownInstance);
    char name[32];
    LoadModuleString(stringModule, kMsgTraceTemplate, name, sizeof name);
    const DialogTemplate *trace = FindDialogTemplate(ownInstance, name);
    if (!trace) trace = FindDialogTemplate(ownInstance, "TRACE");
    g->traceDialogProc = reinterpret_cast<void *>(&TRACEDLGPROC);
    g->traceWindow = CreateDialogFromTemplate(trace, ownInstance, owner, TRACEDLGPROC, g->contextId);
    return 0;
}

void CloseTraceDialog(EvalGlobals *g) {
    if (g->traceWindow) SendPlatformMessage(g->traceWindow, WM_CLOSE, 0, 0);
    g->traceDialogProc = nullptr; // a plain function pointer: nothing to release
}

int16_t TraceDialogCallback(void *traced, int16_t phase) {
    EvalGlobals *g = currentContext;
    if (!g) return 0;
    g->traceCancelFlag = 0;
    if (!IsPlatformWindow(g->traceWindow)) {
        QueuedMessage message{};
        if (PeekPlatformMessage(&message, 0, true)) {
            TranslatePlatformMessage(message);
            DispatchPlatformMessage(message);
        }
        return static_cast<int16_t>(g->traceCancelFlag);
    }

    if (g->watchEnabled || g->singleStepEnabled) {
        showTrace(g->traceWindow, traced, phase);
    } else {
        SendPlatformMessage(g->traceWindow, kAnimationMessage, 0, 0);
        // The animation alone says nothing of how far the run got: line 3 shows the
        // position being written, as it does when watching.
        if (phase == 0) showProgress(g->traceWindow, static_cast<ExprNode *>(traced));
    }

    if (!g->singleStepEnabled)
        g->traceStepFlag = 1;
    else if (phase != 0)
        g->traceStepFlag = 0; // single steps stop at node entries and exits

    do {
        ContextScope keep;
        QueuedMessage message{};
        if (PeekPlatformMessage(&message, 0, true)) {
            if (!IsDialogMessage(g->traceWindow, message)) {
                TranslatePlatformMessage(message);
                DispatchPlatformMessage(message);
            }
        } else if (waiting(g)) {
            WaitPlatformMessage();
        }
    } while (waiting(g));
    return static_cast<int16_t>(g->traceCancelFlag);
}

extern "C" XFRM_API int32_t TRACEDLGPROC(WindowHandle dialog, uint16_t message, uint16_t wParam,
                                         int32_t lParam) {
    if (message == WM_INITDIALOG) SetWindowProperty(dialog, kContextProperty, LowHalf(lParam));
    EvalGlobals *g = contextOf(dialog);
    if (!g) return 0;
    switch (message) {
    case WM_INITDIALOG:
        return initTrace(g, dialog);
    case WM_COMMAND:
        switch (wParam) {
        case kTraceGo: goOrPause(g, dialog); return 1;
        case kTraceStep: g->traceStepFlag = g->traceStepFlag ? 0 : 1; return 1;
        case kTraceCancel: g->traceCancelFlag = 1; return 1;
        default: return 0;
        }
    case kAnimationMessage:
        advanceAnimation(dialog);
        return 1;
    case WM_CLOSE:
        closeTrace(g, dialog);
        return 1;
    default:
        return 0;
    }
}
