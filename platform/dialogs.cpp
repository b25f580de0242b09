// Dialogs: windows made from templates (dialog units to pixels with the font's average
// character size), modal loops and modeless dialogs, the default dialog handling and the
// dialog keyboard, and the templates and icons that modules offer.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/backend.h"
#include "platform/dialogs.h"

namespace {

// Turns dialog templates into windows with controls, runs them modally or hands them back
// modeless, and gives them default commands and keys. createDialog records a state per dialog
// handle, and DialogWindowProc reads the dialog's own procedure from it before falling back to
// DefDialogProc. EndDialog only marks that state; the loop in DialogBoxFromTemplate sees the mark,
// then enables the owner and destroys the window. A separate table maps modules to their template
// and icon lookups.
struct DialogState {
    WindowProc proc = nullptr;
    bool modal = false;
    bool ended = false;
    int result = 0;
};

// By window handle; an entry is made afresh whenever a dialog gets the handle.
std::map<WindowHandle, DialogState> &dialogStates() {
    static std::map<WindowHandle, DialogState> states;
    return states;
}

// An entry can outlast its window, so the handle must still be a live window of the dialog class.
// Do not keep the pointer across code that may erase the entry.
DialogState *stateOf(WindowHandle dialog) {
    if (!IsPlatformWindow(dialog) || std::strcmp(GetWindowClassName(dialog), kDialogClass) != 0)
        return nullptr;
    auto &states = dialogStates();
    auto found = states.find(dialog);
    return found == states.end() ? nullptr : &found->second;
}

std::map<ModuleHandle, const ModuleResources *> &moduleResources() {
    static std::map<ModuleHandle, const ModuleResources *> table;
    return table;
}

bool isWithin(WindowHandle window, WindowHandle ancestor) {
    for (WindowHandle w = window; w; w = GetParentWindow(w))
        if (w == ancestor) return true;
    return false;
}

// Rounds half away from zero, as the old system's scaling did.
int scaleRounded(int value, int multiplier, int divisor) {
    long product = static_cast<long>(value) * multiplier;
    // Half the divisor, added or subtracted before the truncating division, does the rounding: 7
    // units at width 6 give 42 and (42 + 2) / 4 = 11, while -7 units give -11.
    long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

// The first enabled, visible control that takes the focus by tab.
WindowHandle firstTabStop(WindowHandle dialog) {
    WindowHandle children[256];
    std::size_t count = GetChildWindows(dialog, children, 256);
    // GetChildWindows answers how many children exist, not how many it wrote, so the index must
    // also stay below the array size.
    for (std::size_t i = 0; i < count && i < 256; ++i) {
        uint32_t style = GetWindowStyle(children[i]);
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED))
            return children[i];
    }
    return 0;
}

WindowHandle defaultButton(WindowHandle dialog) {
    WindowHandle children[256];
    std::size_t count = GetChildWindows(dialog, children, 256);
    // The kind must be compared as a whole: BS_AUTOCHECKBOX (3) and BS_AUTORADIOBUTTON (9) also
    // contain the bit of BS_DEFPUSHBUTTON (1).
    for (std::size_t i = 0; i < count && i < 256; ++i)
        if (std::strcmp(GetWindowClassName(children[i]), kButtonClass) == 0 &&
            (GetWindowStyle(children[i]) & BS_KINDMASK) == BS_DEFPUSHBUTTON)
            return children[i];
    return 0;
}

// The command goes out even when the dialog has no control with that id; the low half of lParam is
// then 0.
void sendCommand(WindowHandle dialog, uint16_t id) {
    SendPlatformMessage(dialog, WM_COMMAND, id, MakeLong(GetDlgItem(dialog, static_cast<int16_t>(id)),
                                                         BN_CLICKED));
}

WindowHandle createDialog(const DialogTemplate *t, ModuleHandle module, WindowHandle owner,
                          WindowProc proc, int32_t startParam, bool modal) {
    const PlatformBackend &backend = CurrentBackend();
    int averageWidth = 0, height = 0;
    backend.fontMetrics(t->fontFace ? t->fontFace : "", t->fontPoints, &averageWidth, &height);
    FrameMetrics frame = backend.frameMetrics(t->style);

    int clientWidth = DialogUnitsToPixelsX(t->width, averageWidth);
    int clientHeight = DialogUnitsToPixelsY(t->height, height);
    // The template's place is relative to the owner's client area.
    int originX = 0, originY = 0;
    // Finds the owner's client corner on the screen: left 100, top 50 with border 1 and caption 20
    // gives 101, 71. Without a live owner the place counts from the screen's origin.
    if (IsPlatformWindow(owner)) {
        WindowRect outer = GetWindowRect(owner);
        FrameMetrics ownerFrame = backend.frameMetrics(GetWindowStyle(owner));
        originX = outer.left + ownerFrame.borderWidth;
        originY = outer.top + ownerFrame.borderWidth + ownerFrame.captionHeight;
    }
    // Created hidden, so the controls can be added and WM_INITDIALOG answered before anything
    // appears; without WS_CHILD its coordinates are taken as the screen's.
    uint32_t style = (t->style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    WindowHandle dialog = CreateWindowOfClass(
        kDialogClass, t->caption, style, originX + DialogUnitsToPixelsX(t->x, averageWidth),
        originY + DialogUnitsToPixelsY(t->y, height), clientWidth + 2 * frame.borderWidth,
        clientHeight + 2 * frame.borderWidth + frame.captionHeight,
        IsPlatformWindow(owner) ? owner : 0, 0, module);
    if (dialog == 0) return 0;
    // Must precede WM_INITDIALOG, since DialogWindowProc finds the procedure here. Assigning the
    // whole entry also clears an ended mark left by an earlier dialog with the same handle.
    dialogStates()[dialog] = DialogState{proc, modal, false, 0};

    for (std::size_t i = 0; i < t->controlCount; ++i) {
        const ControlTemplate &c = t->controls[i];
        WindowHandle control = CreateWindowOfClass(
            c.className, c.text, c.style | WS_CHILD, DialogUnitsToPixelsX(c.x, averageWidth),
            DialogUnitsToPixelsY(c.y, height), DialogUnitsToPixelsX(c.width, averageWidth),
            DialogUnitsToPixelsY(c.height, height), dialog, c.id, module);
        if (control == 0) {
            DestroyPlatformWindow(dialog);
            dialogStates().erase(dialog);
            return 0;
        }
    }

    SetActiveWindow(dialog);
    // The procedure may destroy the dialog or show it itself during this message, so the steps
    // from here on check the window again.
    if (SendPlatformMessage(dialog, WM_INITDIALOG, 0, startParam) != 0 && IsPlatformWindow(dialog))
        SetFocus(firstTabStop(dialog));
    if (IsPlatformWindow(dialog) && (modal || (t->style & WS_VISIBLE)) && !IsWindowVisible(dialog))
        ShowWindow(dialog, SW_SHOW);
    return IsPlatformWindow(dialog) ? dialog : 0;
}

} // namespace

int DialogUnitsToPixelsX(int units, int averageWidth) { return scaleRounded(units, averageWidth, 4); }

int DialogUnitsToPixelsY(int units, int height) { return scaleRounded(units, height, 8); }

// ---- Module resources ----

void SetModuleResources(ModuleHandle module, const ModuleResources *resources) {
    // Keeps the pointer, not a copy, so the resources must stay alive until they are replaced or
    // removed.
    if (resources)
        moduleResources()[module] = resources;
    else
        moduleResources().erase(module);
}

const DialogTemplate *FindDialogTemplate(ModuleHandle module, const char *name) {
    auto found = moduleResources().find(module);
    if (found == moduleResources().end() || !name || !found->second->findTemplate) return nullptr;
    return found->second->findTemplate(name);
}

const IconImage *FindModuleIcon(ModuleHandle module, uint16_t id) {
    auto found = moduleResources().find(module);
    if (found == moduleResources().end() || !found->second->findIcon) return nullptr;
    return found->second->findIcon(id);
}

const IconImage *ControlIcon(WindowHandle control) {
    if (std::strcmp(GetWindowClassName(control), kStaticClass) != 0 ||
        (GetWindowStyle(control) & SS_KINDMASK) != SS_ICON)
        return nullptr;
    char name[16];
    GetPlatformWindowText(control, name, sizeof name);
    // The text "#12" gives icon 12; atoi yields 0 when no digits follow the mark.
    if (name[0] != '#') return nullptr;
    return FindModuleIcon(WindowModule(control), static_cast<uint16_t>(std::atoi(name + 1)));
}

// ---- Dialogs ----

int DialogBoxFromTemplate(const DialogTemplate *dialogTemplate, ModuleHandle module,
                          WindowHandle owner, WindowProc dialogProc, int32_t startParam) {
    if (!dialogTemplate) return -1;
    WindowHandle dialog = createDialog(dialogTemplate, module, owner, dialogProc, startParam, true);
    if (dialog == 0) return -1;
    // Remembered so that an owner that was already disabled, say by another dialog, is not enabled
    // at the end.
    bool disabledOwner = IsPlatformWindow(owner) && IsWindowEnabled(owner);
    if (disabledOwner) EnableWindow(owner, false);

    bool cancelled = false;
    // The state is looked up on each pass because a dispatched message can end or destroy the
    // dialog. If WM_INITDIALOG already called EndDialog, the loop body never runs.
    for (DialogState *state = stateOf(dialog); state && !state->ended; state = stateOf(dialog)) {
        QueuedMessage message{};
        if (!GetPlatformMessage(&message)) {
            // Nobody is left to answer the dialog: it is cancelled, by force if need be.
            if (!cancelled) sendCommand(dialog, IDCANCEL_COMMAND);
            cancelled = true;
            // A result the procedure gave through EndDialog while answering the command stands;
            // otherwise the dialog is ended here, as no further message would do it.
            if ((state = stateOf(dialog)) && !state->ended) EndDialog(dialog, IDCANCEL_COMMAND);
            continue;
        }
        if (!IsDialogMessage(dialog, message)) {
            TranslatePlatformMessage(message);
            DispatchPlatformMessage(message);
        }
    }

    DialogState *state = stateOf(dialog);
    int result = state ? state->result : IDCANCEL_COMMAND;
    // The owner is enabled and activated while the dialog still exists, so it is ready for input
    // when the dialog goes.
    if (disabledOwner && IsPlatformWindow(owner)) EnableWindow(owner, true);
    if (IsPlatformWindow(owner)) SetActiveWindow(owner);
    DestroyPlatformWindow(dialog);
    dialogStates().erase(dialog);
    return result;
}

WindowHandle CreateDialogFromTemplate(const DialogTemplate *dialogTemplate, ModuleHandle module,
                                      WindowHandle owner, WindowProc dialogProc,
                                      int32_t startParam) {
    if (!dialogTemplate) return 0;
    return createDialog(dialogTemplate, module, owner, dialogProc, startParam, false);
}

bool EndDialog(WindowHandle dialog, int result) {
    DialogState *state = stateOf(dialog);
    if (!state) return false;
    // The window lives on, so the calling procedure can finish its work; a second call before the
    // loop looks again replaces the result.
    state->ended = true;
    state->result = result;
    return true;
}

bool IsDialogWindow(WindowHandle window) { return stateOf(window) != nullptr; }

int32_t DialogWindowProc(WindowHandle dialog, uint16_t message, uint16_t wParam, int32_t lParam) {
    DialogState *state = stateOf(dialog);
    WindowProc proc = state ? state->proc : nullptr;
    int32_t answer = proc ? proc(dialog, message, wParam, lParam) : 0;
    // For WM_INITDIALOG 0 is an answer about the focus and goes back as it is; for other messages
    // it means not handled. The window is checked because the procedure may have destroyed it.
    if (message == WM_INITDIALOG || answer != 0 || !IsPlatformWindow(dialog)) return answer;
    return DefDialogProc(dialog, message, wParam, lParam);
}

int32_t DefDialogProc(WindowHandle dialog, uint16_t message, uint16_t wParam, int32_t) {
    switch (message) {
    case WM_CLOSE:
        sendCommand(dialog, IDCANCEL_COMMAND);
        return 0;
    case WM_SYSCOMMAND:
        // Sent as a message of its own, so the dialog's procedure sees WM_CLOSE before the default
        // turns it into a command.
        if (wParam == SC_CLOSE) SendPlatformMessage(dialog, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

bool IsDialogMessage(WindowHandle dialog, const QueuedMessage &message) {
    if (!IsPlatformWindow(dialog) || !isWithin(message.window, dialog)) return false;
    if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
        sendCommand(dialog, IDCANCEL_COMMAND);
        return true;
    }
    if (message.message == WM_KEYDOWN && message.wParam == VK_RETURN) {
        WindowHandle button = defaultButton(dialog);
        // A disabled default button swallows Return: no command is sent, yet the message counts as
        // handled. With no default button, IDOK goes out instead.
        if (!button || AcceptsInput(button))
            sendCommand(dialog, button ? static_cast<uint16_t>(GetDlgCtrlID(button))
                                       : static_cast<uint16_t>(IDOK_COMMAND));
        return true;
    }
    DispatchPlatformMessage(message);
    return true;
}
