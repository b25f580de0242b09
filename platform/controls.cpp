// The window classes: the registry of class procedures and the built-in controls (push
// buttons, check boxes and radio buttons, statics, edit controls).
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dialogs.h"

namespace {

// Class names are compared without regard to case, for ASCII letters only. A null name becomes the
// empty string, which RegisterWindowClass refuses as a key.
std::string lowerName(const char *name) {
    std::string lower = name ? name : "";
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

int32_t buttonProc(WindowHandle, uint16_t, uint16_t, int32_t);
int32_t staticProc(WindowHandle, uint16_t, uint16_t, int32_t) { return 0; }
int32_t editProc(WindowHandle, uint16_t, uint16_t, int32_t);

// The table is built on the first call, so the built-in classes are already in it before any
// registration or lookup touches it.
std::map<std::string, WindowProc> &classTable() {
    static std::map<std::string, WindowProc> table = {
        {lowerName(kButtonClass), buttonProc},
        {lowerName(kStaticClass), staticProc},
        {lowerName(kEditClass), editProc},
        {lowerName(kDialogClass), DialogWindowProc},
    };
    return table;
}

// The control's id travels in wParam; lParam packs the control's handle with the notification
// code. Callers update the control's state first, so a parent that queries the control while
// handling the message sees the new state.
void notifyParent(WindowHandle control, uint16_t notification) {
    SendPlatformMessage(GetParentWindow(control), WM_COMMAND,
                        static_cast<uint16_t>(GetDlgCtrlID(control)),
                        MakeLong(control, notification));
}

// ---- Buttons ----

uint32_t buttonKind(WindowHandle button) { return GetWindowStyle(button) & BS_KINDMASK; }

// The siblings of a control's group: from the nearest control at or before it that starts
// a group up to the next one that does.
std::vector<WindowHandle> groupOf(WindowHandle control) {
    WindowHandle parent = GetParentWindow(control);
    // The first call only obtains the count that sizes the vector; the second fills it.
    std::vector<WindowHandle> siblings(GetChildWindows(parent, nullptr, 0));
    GetChildWindows(parent, siblings.data(), siblings.size());
    std::size_t at = 0;
    while (at < siblings.size() && siblings[at] != control) ++at;
    if (at == siblings.size()) return {control};
    // With four siblings of which the first and fourth carry WS_GROUP, a control at index 2 gives
    // first = 0 and end = 3, so the group is the first three. If no earlier sibling starts a
    // group, the walk back stops at index 0.
    std::size_t first = at;
    while (first > 0 && !(GetWindowStyle(siblings[first]) & WS_GROUP)) --first;
    std::size_t end = at + 1;
    while (end < siblings.size() && !(GetWindowStyle(siblings[end]) & WS_GROUP)) ++end;
    return {siblings.begin() + static_cast<std::ptrdiff_t>(first),
            siblings.begin() + static_cast<std::ptrdiff_t>(end)};
}

int32_t buttonProc(WindowHandle button, uint16_t message, uint16_t wParam, int32_t) {
    switch (message) {
    case BM_GETCHECK:
        return GetCheckState(button);
    case BM_SETCHECK:
        SetCheckState(button, wParam);
        return 0;
    case BM_CLICK:
        // A disabled or hidden button neither changes its check state nor notifies its parent.
        if (!AcceptsInput(button) || !IsWindowVisible(button)) return 0;
        if (buttonKind(button) == BS_AUTOCHECKBOX) {
            SetCheckState(button, GetCheckState(button) ? 0 : 1);
        } else if (buttonKind(button) == BS_AUTORADIOBUTTON) {
            // Only automatic radio buttons of the same group are cleared; other controls placed
            // among them keep their state. This is done before the parent is notified, so it finds
            // just the clicked one checked.
            for (WindowHandle other : groupOf(button))
                if (other != button && buttonKind(other) == BS_AUTORADIOBUTTON)
                    SetCheckState(other, 0);
            SetCheckState(button, 1);
        }
        notifyParent(button, BN_CLICKED);
        return 0;
    default:
        return 0;
    }
}

// ---- Edit controls ----

// Lines end at each carriage return; a line feed right after one belongs to it.
std::vector<int> lineStarts(const std::string &text) {
    // The first line starts at 0 even in an empty text, so there is at least one line. For
    // "ab\r\nc" the result is 0 and 4; a text ending in a line break gets a last, empty line.
    std::vector<int> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') continue;
        std::size_t next = i + 1;
        if (next < text.size() && text[next] == '\n') ++next;
        starts.push_back(static_cast<int>(next));
        // The loop's own increment then lands on the first character of the new line.
        i = next - 1;
    }
    return starts;
}

std::string textOf(WindowHandle edit) {
    std::string text(static_cast<std::size_t>(GetWindowTextLength(edit)), '\0');
    // The size passed includes the terminating NUL, which falls on the string's own terminator.
    GetPlatformWindowText(edit, text.data(), static_cast<int>(text.size()) + 1);
    return text;
}

int lineOfChar(const std::vector<int> &starts, int index) {
    int line = 0;
    while (line + 1 < static_cast<int>(starts.size()) && starts[line + 1] <= index) ++line;
    return line;
}

// Replaces the selection with `insert`, or deletes the character before the caret.
void editTyped(WindowHandle edit, uint16_t character) {
    bool multiline = GetWindowStyle(edit) & ES_MULTILINE;
    std::string insert;
    if (character == '\n') {
        if (!multiline) return;
        // Stored as the pair that lineStarts counts as one line break.
        insert = "\r\n";
    } else if (character == '\t') {
        if (!multiline) return;
        insert = "\t";
    } else if (character >= 0x20 && character <= 0xFF && character != 0x7F) {
        insert = std::string(1, static_cast<char>(character));
    } else if (character != '\b') {
        return; // a bare carriage return and other controls are no text
    }
    std::string text = textOf(edit);
    int start = 0, end = 0;
    GetEditSelection(edit, &start, &end);
    // With a selection, backspace skips this step, and the empty insert below simply deletes the
    // selected text.
    if (character == '\b' && start == end) {
        if (start == 0) return;
        // A CR LF pair goes as a whole: in "a\r\n" with the caret at 3, start becomes 1. Removing
        // the line feed alone would leave a carriage return that still ends a line.
        start -= (start >= 2 && text[start - 1] == '\n' && text[start - 2] == '\r') ? 2 : 1;
    }
    text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), insert);
    SetPlatformWindowText(edit, text.c_str());
    int caret = start + static_cast<int>(insert.size());
    // The caret is a position in the new text, so it is set after the text and before the parent
    // hears of the change.
    SetEditSelection(edit, caret, caret);
    notifyParent(edit, EN_CHANGE);
}

int32_t editProc(WindowHandle edit, uint16_t message, uint16_t wParam, int32_t lParam) {
    switch (message) {
    case WM_CHAR:
        if (AcceptsInput(edit)) editTyped(edit, wParam);
        return 0;
    case EM_GETSEL: {
        int start = 0, end = 0;
        GetEditSelection(edit, &start, &end);
        return MakeLong(static_cast<uint16_t>(start), static_cast<uint16_t>(end));
    }
    case EM_SETSEL: {
        int length = GetWindowTextLength(edit);
        // 0xFFFF in either half stands for the end of the text, so a start of 0 with an end of
        // 0xFFFF selects everything.
        int start = LowHalf(lParam) == 0xFFFF ? length : LowHalf(lParam);
        int end = HighHalf(lParam) == 0xFFFF ? length : HighHalf(lParam);
        SetEditSelection(edit, start, end);
        return 0;
    }
    case EM_GETLINECOUNT:
        return static_cast<int32_t>(lineStarts(textOf(edit)).size());
    case EM_LINEINDEX: {
        std::vector<int> starts = lineStarts(textOf(edit));
        int line = wParam;
        // 0xFFFF asks for the line holding the start of the selection; a line number past the last
        // one answers -1.
        if (wParam == 0xFFFF) {
            int start = 0;
            GetEditSelection(edit, &start, nullptr);
            line = lineOfChar(starts, start);
        }
        return line < static_cast<int>(starts.size()) ? starts[line] : -1;
    }
    case EM_LINEFROMCHAR: {
        int index = wParam;
        if (wParam == 0xFFFF) GetEditSelection(edit, &index, nullptr);
        return lineOfChar(lineStarts(textOf(edit)), index);
    }
    default:
        return 0;
    }
}

} // namespace

bool RegisterWindowClass(const char *className, WindowProc proc) {
    if (!className || !*className) return false;
    // Registering a name again replaces its procedure, built-in classes included.
    classTable()[lowerName(className)] = proc;
    return true;
}

WindowProc WindowClassProc(const char *className) {
    auto &table = classTable();
    // Uses find, not the index operator, so asking for an unknown class adds no entry to the
    // table.
    auto found = table.find(lowerName(className));
    return found == table.end() ? nullptr : found->second;
}

// Replaces the whole text as user input would: the caret goes to the end and the parent gets
// EN_CHANGE. Unlike WM_CHAR, it does not ask AcceptsInput first.
void UserEditText(WindowHandle edit, const char *text) {
    if (!IsPlatformWindow(edit)) return;
    SetPlatformWindowText(edit, text);
    int length = GetWindowTextLength(edit);
    SetEditSelection(edit, length, length);
    notifyParent(edit, EN_CHANGE);
}
