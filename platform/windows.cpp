// Windows: a table of records by 16-bit handle, each with a class name, a caption, the
// procedure that answers its messages, its module and named properties, and for the window
// layer its style, place, parent or owner, control id and control state.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"
#include "platform/dialogs.h"
#include "platform/platform.h"

namespace {

struct WindowProperty {
    std::string name;
    uint16_t value;
};

// A null proc, a parent of 0 and empty rectangles are valid states, so records made by
// CreatePlatformWindow, which leaves the window-layer fields at these defaults, work with the same
// functions as full windows.
struct PlatformWindow {
    std::string className;
    std::string caption;
    WindowProc proc = nullptr; // null = every message answers 0
    ModuleHandle module = 0;
    std::vector<WindowProperty> properties; // few per window; names unique ignoring case
    uint32_t style = 0;
    WindowHandle parent = 0; // WS_CHILD: the parent; otherwise the owner
    int16_t id = 0;
    WindowRect rect{};        // a child's in the parent's client area; others on the screen
    WindowRect restoreRect{}; // the rectangle to go back to from maximised
    int check = 0;
    // Kept so that 0 <= selStart <= selEnd <= caption length; both setting the text and setting
    // the selection restore this.
    int selStart = 0, selEnd = 0;
    // The caller's pointer, stored and handed back as it is; the table does not own or free it.
    const void *data = nullptr;
    unsigned paints = 0;
    // Set by InvalidateWindow and cleared by UpdatePlatformWindow, which paints nothing while it
    // is false.
    bool invalid = false;
    bool erase = false;
    // Holds WS_CHILD windows only. An owned window is linked just by its own parent field, so
    // finding those takes a scan of the whole table.
    std::vector<WindowHandle> children; // creation order
};

// Handle 0 means "none" in every handle field. Destroying a window clears focus and active where
// they name it, so neither is left on a handle that may later be given to another window.
struct WindowTable {
    std::map<WindowHandle, PlatformWindow> windows;
    WindowHandle lastHandle = 0;
    WindowHandle desktop = 0;
    WindowHandle focus = 0;
    WindowHandle active = 0;
};

PlatformWindow makeRecord(const char *className, const char *caption, WindowProc proc,
                          ModuleHandle module) {
    PlatformWindow made;
    made.className = className ? className : "";
    made.caption = caption ? caption : "";
    made.proc = proc;
    made.module = module;
    return made;
}

// Searches upward from the last handle given out, so a freed handle is not reused until the
// numbers come round again. After 0xFFFF the 16-bit sum wraps to 0, which is skipped for 1. The
// 65535 tries visit each nonzero handle once; 0 comes back when all are taken.
WindowHandle allocateHandle(WindowTable &table) {
    WindowHandle candidate = table.lastHandle;
    for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
        candidate = static_cast<WindowHandle>(candidate + 1);
        if (candidate == 0) candidate = 1;
        if (!table.windows.count(candidate)) return table.lastHandle = candidate;
    }
    return 0;
}

// The table, with the desktop window made on first use.
WindowTable &windowTable() {
    static WindowTable table = [] {
        WindowTable made;
        // Works on the local table, since calling windowTable() here would re-enter the static's
        // own initialisation. With lastHandle at 0, the desktop gets handle 1.
        made.desktop = allocateHandle(made);
        made.windows[made.desktop] = makeRecord("Desktop", "", nullptr, 0);
        return made;
    }();
    return table;
}

// The pointer stays good while other windows are added or removed, as map nodes do not move, but
// dies with its own window. Look the handle up again after any backend hook or window procedure
// has run.
PlatformWindow *findWindow(WindowHandle window) {
    auto &windows = windowTable().windows;
    auto found = windows.find(window);
    return found == windows.end() ? nullptr : &found->second;
}

// Folds only the ASCII letters A to Z, whatever the locale; other bytes must match exactly. "Icon"
// equals "ICON", while names of different lengths fail at once.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// The result points into the window's vector, so adding or removing a property makes it invalid.
WindowProperty *findProperty(PlatformWindow &window, const char *name) {
    for (WindowProperty &property : window.properties)
        if (sameName(property.name, name)) return &property;
    return nullptr;
}

// The hook is optional, and a backend without one is simply not told. It runs in the middle of the
// caller's work, so callers store the new state first.
void notifyChanged(WindowHandle window, uint16_t changes) {
    if (auto changed = CurrentBackend().windowChanged) changed(window, changes);
}

bool isChild(const PlatformWindow &window) { return (window.style & WS_CHILD) != 0; }

FrameMetrics frameOf(const PlatformWindow &window) {
    return CurrentBackend().frameMetrics(window.style);
}

// The screen position of a window's client area's top left corner.
void clientOrigin(WindowHandle window, int *x, int *y);

// Climbs the chain of parents by calling clientOrigin, which calls back here for the parent's own
// position. A child at 10,20 in a parent placed at 100,100 with a border of 4 and a caption of 20
// lands at 114,144. Top-level windows already hold screen coordinates, which ends the climb.
WindowRect screenRectOf(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    if (!found) return {};
    if (!isChild(*found) || !findWindow(found->parent)) return found->rect;
    int x = 0, y = 0;
    clientOrigin(found->parent, &x, &y);
    const WindowRect &r = found->rect;
    return {r.left + x, r.top + y, r.right + x, r.bottom + y};
}

void clientOrigin(WindowHandle window, int *x, int *y) {
    PlatformWindow *found = findWindow(window);
    if (!found) {
        *x = *y = 0;
        return;
    }
    WindowRect outer = screenRectOf(window);
    FrameMetrics frame = frameOf(*found);
    *x = outer.left + frame.borderWidth;
    *y = outer.top + frame.borderWidth + frame.captionHeight;
}

// Reports the client area, not the outer rectangle, with the width in the first word and the
// height in the second. The kind is read from WS_MAXIMIZE, so callers must change that bit before
// they place the window.
void sendSize(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    if (!found) return;
    uint16_t kind = found->style & WS_MAXIMIZE ? SIZE_MAXIMIZED : SIZE_RESTORED;
    WindowRect client = GetClientRect(window);
    SendPlatformMessage(window, WM_SIZE, kind,
                        MakeLong(static_cast<uint16_t>(client.right),
                                 static_cast<uint16_t>(client.bottom)));
}

// Sets a rectangle and tells the window what changed.
bool placeWindow(WindowHandle window, const WindowRect &rect) {
    PlatformWindow *found = findWindow(window);
    if (!found) return false;
    // The old rectangle is copied before it is overwritten, as the comparisons below decide which
    // messages go out. A pure move sends no WM_SIZE, and a pure resize no WM_MOVE.
    WindowRect old = found->rect;
    found->rect = rect;
    notifyChanged(window, ChangeRect);
    if (old.width() != rect.width() || old.height() != rect.height()) sendSize(window);
    // The procedure may have destroyed the window while handling WM_SIZE, hence the new check of
    // the handle.
    if (IsPlatformWindow(window) && (old.left != rect.left || old.top != rect.top))
        SendPlatformMessage(window, WM_MOVE, 0,
                            MakeLong(static_cast<uint16_t>(rect.left),
                                     static_cast<uint16_t>(rect.top)));
    return true;
}

void setStyleBits(WindowHandle window, uint32_t bits, bool on, uint16_t change) {
    PlatformWindow *found = findWindow(window);
    if (!found) return;
    uint32_t style = on ? found->style | bits : found->style & ~bits;
    // Setting a bit that is already set stays silent, so showing a visible window again does not
    // notify the backend.
    if (style == found->style) return;
    found->style = style;
    notifyChanged(window, change);
}

} // namespace

// ---- Windows ----

WindowHandle CreatePlatformWindow(const char *className, const char *caption, WindowProc proc,
                                  ModuleHandle module) {
    WindowTable &table = windowTable();
    WindowHandle handle = allocateHandle(table);
    if (handle == 0) return 0;
    table.windows[handle] = makeRecord(className, caption, proc, module);
    if (auto created = CurrentBackend().windowCreated) created(handle);
    return handle;
}

WindowHandle CreateWindowOfClass(const char *className, const char *text, uint32_t style,
                                 int x, int y, int width, int height, WindowHandle parent,
                                 int16_t id, ModuleHandle module) {
    // A child needs a living parent, because its rectangle means nothing without one. For other
    // windows an unknown parent is accepted and becomes owner 0.
    if ((style & WS_CHILD) && !findWindow(parent)) return 0;
    WindowTable &table = windowTable();
    WindowHandle handle = allocateHandle(table);
    if (handle == 0) return 0;
    PlatformWindow made = makeRecord(className, text, WindowClassProc(className), module);
    made.style = style;
    made.parent = findWindow(parent) ? parent : 0;
    made.id = id;
    // Negative sizes count as 0, so right is not less than left, nor bottom less than top.
    made.rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    made.restoreRect = made.rect;
    table.windows[handle] = std::move(made);
    // The child is linked before the hook runs, so the backend can already reach it through
    // GetDlgItem or GetChildWindows. No message is sent to the window's procedure here.
    if (style & WS_CHILD) findWindow(parent)->children.push_back(handle);
    if (auto created = CurrentBackend().windowCreated) created(handle);
    return handle;
}

// Works depth first: dependants, then the backend's hook, then the record. The desktop is refused,
// and an unknown handle gives false.
bool DestroyPlatformWindow(WindowHandle window) {
    WindowTable &table = windowTable();
    if (window == table.desktop || !findWindow(window)) return false;
    // Owned windows and children go first, as their owner would leave them stranded.
    std::vector<WindowHandle> dependants;
    // The handles are collected first because each destruction erases from the map being walked.
    // The parent field serves for both relations, so one test finds children and owned windows
    // alike.
    for (const auto &[handle, record] : table.windows)
        if (record.parent == window) dependants.push_back(handle);
    for (WindowHandle dependant : dependants) DestroyPlatformWindow(dependant);
    PlatformWindow *found = findWindow(window);
    if (!found) return true; // a dependant's destruction took it along
    // The hook runs while the record still exists, so the backend can still ask for the window's
    // class, text or rectangle. It may also destroy windows itself, which is why the lookup is
    // repeated after it.
    if (auto destroyed = CurrentBackend().windowDestroyed) destroyed(window);
    found = findWindow(window);
    if (!found) return true;
    WindowHandle parent = found->parent;
    bool child = isChild(*found);
    if (child) {
        if (PlatformWindow *p = findWindow(parent)) std::erase(p->children, window);
    }
    table.windows.erase(window);
    if (table.focus == window) table.focus = 0;
    // Activation passes from an owned window back to its owner if that still exists. Focus, by
    // contrast, just becomes 0, and neither change is announced.
    if (table.active == window) table.active = !child && findWindow(parent) ? parent : 0;
    return true;
}

bool IsPlatformWindow(WindowHandle window) { return findWindow(window) != nullptr; }

ModuleHandle WindowModule(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    return found ? found->module : 0;
}

// Cuts the text to fit and always ends it when there is a usable buffer. With "Options" and a size
// of 5, the buffer gets "Opti" and the result is 4, the bytes copied without the terminator.
int GetPlatformWindowText(WindowHandle window, char *buf, int size) {
    if (!buf || size <= 0) return 0;
    buf[0] = '\0';
    PlatformWindow *found = findWindow(window);
    if (!found) return 0;
    std::size_t length = found->caption.size();
    if (length > static_cast<std::size_t>(size - 1)) length = static_cast<std::size_t>(size - 1);
    std::memcpy(buf, found->caption.data(), length);
    buf[length] = '\0';
    return static_cast<int>(length);
}

bool SetPlatformWindowText(WindowHandle window, const char *text) {
    PlatformWindow *found = findWindow(window);
    if (!found) return false;
    found->caption = text ? text : "";
    int length = static_cast<int>(found->caption.size());
    // A shorter text would leave the selection past its end: 3 to 7 becomes 3 to 4 when the new
    // text is "abcd".
    found->selStart = std::min(found->selStart, length);
    found->selEnd = std::min(found->selEnd, length);
    notifyChanged(window, ChangeText);
    return true;
}

int GetWindowTextLength(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    return found ? static_cast<int>(found->caption.size()) : 0;
}

int32_t SendPlatformMessage(WindowHandle window, uint16_t message, uint16_t wParam,
                            int32_t lParam) {
    PlatformWindow *found = findWindow(window);
    // The procedure may create or destroy windows, so nothing of the table is held across
    // the call.
    WindowProc proc = found ? found->proc : nullptr;
    return proc ? proc(window, message, wParam, lParam) : 0;
}

WindowHandle DesktopWindow() { return windowTable().desktop; }

// ---- Classes, styles and relations ----

const char *GetWindowClassName(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    return found ? found->className.c_str() : "";
}

uint32_t GetWindowStyle(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    return found ? found->style : 0;
}

// The parent field means two things, and WS_CHILD decides which. This answers 0 for an owned
// window, and GetWindowOwner answers 0 for a child.
WindowHandle GetParentWindow(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    return found && isChild(*found) ? found->parent : 0;
}

WindowHandle GetWindowOwner(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    return found && !isChild(*found) ? found->parent : 0;
}

// Returns the full number of children even when it exceeds count, so a caller can ask with a count
// of 0, make room and ask again. With a count of 0, out is not touched.
std::size_t GetChildWindows(WindowHandle window, WindowHandle *out, std::size_t count) {
    PlatformWindow *found = findWindow(window);
    if (!found) return 0;
    for (std::size_t i = 0; i < count && i < found->children.size(); ++i)
        out[i] = found->children[i];
    return found->children.size();
}

WindowProc GetWindowProc(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    return found ? found->proc : nullptr;
}

// Returns the replaced procedure so that the new one can pass messages on to it through
// CallWindowProc.
WindowProc SetWindowProc(WindowHandle window, WindowProc proc) {
    PlatformWindow *found = findWindow(window);
    if (!found) return nullptr;
    WindowProc previous = found->proc;
    found->proc = proc;
    return previous;
}

// Calls the given procedure directly, without looking at the window's current one. A replacement
// that used SendPlatformMessage to pass a message on would reach itself again.
int32_t CallWindowProc(WindowProc proc, WindowHandle window, uint16_t message, uint16_t wParam,
                       int32_t lParam) {
    return proc ? proc(window, message, wParam, lParam) : 0;
}

void SetWindowData(WindowHandle window, const void *data) {
    if (PlatformWindow *found = findWindow(window)) found->data = data;
}

const void *GetWindowData(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    return found ? found->data : nullptr;
}

// ---- Rectangles, showing and enabling ----

WindowRect GetWindowRect(WindowHandle window) { return screenRectOf(window); }

// Takes the border off both sides and the caption off the top. An outer size of 200 by 100 with a
// border of 4 and a caption of 20 leaves 192 by 72; a window smaller than its frame gives 0, not a
// negative size.
WindowRect GetClientRect(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    if (!found) return {};
    FrameMetrics frame = frameOf(*found);
    int width = found->rect.width() - 2 * frame.borderWidth;
    int height = found->rect.height() - 2 * frame.borderWidth - frame.captionHeight;
    return {0, 0, std::max(width, 0), std::max(height, 0)};
}

// The stored rectangle as it is, thus relative to the parent's client area for a child, where
// GetWindowRect would convert it to the screen.
WindowRect GetChildRect(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    return found ? found->rect : WindowRect{};
}

bool MoveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint) {
    if (!findWindow(window) || window == DesktopWindow()) return false;
    placeWindow(window, {x, y, x + std::max(width, 0), y + std::max(height, 0)});
    // WM_SIZE or WM_MOVE may have led to the window's destruction, so it is checked again before
    // painting.
    if (repaint && IsPlatformWindow(window)) {
        InvalidateWindow(window, true);
        UpdatePlatformWindow(window);
    }
    return true;
}

// The result is whether the window was visible before, not whether the call worked. Hiding leaves
// WS_MAXIMIZE alone, so a maximised window is still maximised when shown again.
bool ShowWindow(WindowHandle window, int command) {
    PlatformWindow *found = findWindow(window);
    if (!found) return false;
    bool wasVisible = (found->style & WS_VISIBLE) != 0;
    if (command == SW_HIDE) {
        setStyleBits(window, WS_VISIBLE, false, ChangeVisible);
        return wasVisible;
    }
    setStyleBits(window, WS_VISIBLE, true, ChangeVisible);
    found = findWindow(window);
    bool maximized = (found->style & WS_MAXIMIZE) != 0;
    if (command == SW_SHOWMAXIMIZED && !maximized) {
        // Saved only on the way from normal to maximised; a second maximise skips this branch and
        // so cannot replace the normal rectangle with the maximised one.
        found->restoreRect = found->rect;
        // The frame goes past the screen's edges, as the desktop shows maximised windows.
        int border = frameOf(*found).borderWidth;
        WindowRect screen = CurrentBackend().screenRect();
        // The bit goes on before the window is placed so that the resulting WM_SIZE says
        // SIZE_MAXIMIZED; the restore branch clears it first for the same reason.
        setStyleBits(window, WS_MAXIMIZE, true, ChangeStyle);
        // On an 800 by 600 screen with a border of 4 the window spans -4,-4 to 804,604, so its
        // client area is exactly 800 wide.
        placeWindow(window, {screen.left - border, screen.top - border, screen.right + border,
                             screen.bottom + border});
    } else if ((command == SW_SHOWNORMAL || command == SW_RESTORE) && maximized) {
        setStyleBits(window, WS_MAXIMIZE, false, ChangeStyle);
        placeWindow(window, found->restoreRect);
    }
    return wasVisible;
}

// Looks at the window's own bit only; a child counts as visible even inside a hidden parent.
bool IsWindowVisible(WindowHandle window) { return GetWindowStyle(window) & WS_VISIBLE; }

bool EnableWindow(WindowHandle window, bool enable) {
    PlatformWindow *found = findWindow(window);
    if (!found) return false;
    bool wasDisabled = (found->style & WS_DISABLED) != 0;
    setStyleBits(window, WS_DISABLED, !enable, ChangeEnabled);
    // A disabled window may not keep the focus. It is dropped without a ChangeFocus notice or a
    // message.
    if (!enable && windowTable().focus == window) windowTable().focus = 0;
    return wasDisabled;
}

bool IsWindowEnabled(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    return found && !(found->style & WS_DISABLED);
}

// Unlike IsWindowEnabled, this also requires every parent up the WS_CHILD chain to be enabled. The
// walk stops at the first non-child, so a disabled owner does not block the windows it owns.
bool AcceptsInput(WindowHandle window) {
    for (PlatformWindow *w = findWindow(window); w; w = isChild(*w) ? findWindow(w->parent) : nullptr)
        if (w->style & WS_DISABLED) return false;
    // The loop also ends without a verdict for an unknown handle, which must give false.
    return findWindow(window) != nullptr;
}

void InvalidateWindow(WindowHandle window, bool erase) {
    PlatformWindow *found = findWindow(window);
    if (!found) return;
    found->invalid = true;
    // Once an erase has been asked for it stays until the next paint, even if later calls do not
    // want one.
    found->erase = found->erase || erase;
}

void UpdatePlatformWindow(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    if (!found || !found->invalid) return;
    bool erase = found->erase;
    // The flags are cleared before the hook runs, so an invalidation made while painting is kept
    // for the next update instead of being wiped.
    found->invalid = false;
    found->erase = false;
    ++found->paints;
    if (auto painted = CurrentBackend().windowPainted) painted(window, erase);
}

unsigned WindowPaintCount(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    return found ? found->paints : 0;
}

// ---- Focus and activation ----

WindowHandle SetFocus(WindowHandle window) {
    WindowTable &table = windowTable();
    WindowHandle previous = table.focus;
    // A handle of 0 is allowed and takes the focus away from all windows; an unknown handle
    // changes nothing.
    if (window != 0 && !findWindow(window)) return previous;
    // Stored before anyone is told, so GetFocus already gives the new window inside the hook and
    // the procedure. Setting the same focus again sends nothing.
    table.focus = window;
    if (window != previous) {
        if (previous) notifyChanged(previous, ChangeFocus);
        if (window) {
            notifyChanged(window, ChangeFocus);
            SendPlatformMessage(window, WM_SETFOCUS, previous, 0);
        }
    }
    return previous;
}

WindowHandle GetFocus() { return windowTable().focus; }

WindowHandle GetActiveWindow() {
    WindowTable &table = windowTable();
    return findWindow(table.active) ? table.active : 0;
}

void SetActiveWindow(WindowHandle window) {
    if (window == 0 || findWindow(window)) windowTable().active = window;
}

// ---- Controls ----

WindowHandle GetDlgItem(WindowHandle dialog, int16_t id) {
    PlatformWindow *found = findWindow(dialog);
    if (!found) return 0;
    for (WindowHandle child : found->children)
        if (PlatformWindow *c = findWindow(child); c && c->id == id) return child;
    return 0;
}

int16_t GetDlgCtrlID(WindowHandle control) {
    PlatformWindow *found = findWindow(control);
    return found ? found->id : 0;
}

bool SetDlgItemText(WindowHandle dialog, int16_t id, const char *text) {
    WindowHandle control = GetDlgItem(dialog, id);
    return control && SetPlatformWindowText(control, text);
}

int GetDlgItemText(WindowHandle dialog, int16_t id, char *buf, int size) {
    // Emptied here as well, because without a matching control GetPlatformWindowText is not
    // reached and the buffer would keep its old content.
    if (buf && size > 0) buf[0] = '\0';
    WindowHandle control = GetDlgItem(dialog, id);
    return control ? GetPlatformWindowText(control, buf, size) : 0;
}

int GetCheckState(WindowHandle control) {
    PlatformWindow *found = findWindow(control);
    return found ? found->check : 0;
}

void SetCheckState(WindowHandle control, int state) {
    PlatformWindow *found = findWindow(control);
    if (!found || found->check == state) return;
    found->check = state;
    notifyChanged(control, ChangeCheck);
}

bool CheckDlgButton(WindowHandle dialog, int16_t id, int state) {
    WindowHandle control = GetDlgItem(dialog, id);
    if (!control) return false;
    SetCheckState(control, state);
    return true;
}

// A missing dialog or control gives 0, the same as an unchecked one.
int IsDlgButtonChecked(WindowHandle dialog, int16_t id) {
    return GetCheckState(GetDlgItem(dialog, id));
}

// Ids in first to last form the group. With 10, 12 and 11, control 11 gets state 1 while 10 and 12
// get 0; a check outside the range clears them all. The result tells only that the dialog exists.
bool CheckRadioButton(WindowHandle dialog, int16_t first, int16_t last, int16_t check) {
    PlatformWindow *found = findWindow(dialog);
    if (!found) return false;
    // A copy, since SetCheckState runs the backend's hook, which could change the list during the
    // loop.
    std::vector<WindowHandle> children = found->children;
    for (WindowHandle child : children) {
        int16_t id = GetDlgCtrlID(child);
        if (id >= first && id <= last) SetCheckState(child, id == check ? 1 : 0);
    }
    return true;
}

void GetEditSelection(WindowHandle edit, int *start, int *end) {
    PlatformWindow *found = findWindow(edit);
    if (start) *start = found ? found->selStart : 0;
    if (end) *end = found ? found->selEnd : 0;
}

// Limits both ends to the text and then puts them in order. For a text of 5 bytes, 9 and 2 become
// 5 and 2, then 2 and 5.
void SetEditSelection(WindowHandle edit, int start, int end) {
    PlatformWindow *found = findWindow(edit);
    if (!found) return;
    int length = static_cast<int>(found->caption.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (start > end) std::swap(start, end);
    found->selStart = start;
    found->selEnd = end;
    notifyChanged(edit, ChangeSelection);
}

// ---- Properties ----

bool SetWindowProperty(WindowHandle window, const char *name, uint16_t value) {
    PlatformWindow *found = findWindow(window);
    if (!found || !name || !*name) return false;
    // Replacing the value in place keeps names unique; the spelling of the first call stays.
    if (WindowProperty *property = findProperty(*found, name))
        property->value = value;
    else
        found->properties.push_back(WindowProperty{name, value});
    return true;
}

// A result of 0 can mean no such window, no such property, or a stored 0.
uint16_t GetWindowProperty(WindowHandle window, const char *name) {
    PlatformWindow *found = findWindow(window);
    if (!found || !name) return 0;
    WindowProperty *property = findProperty(*found, name);
    return property ? property->value : 0;
}

uint16_t RemoveWindowProperty(WindowHandle window, const char *name) {
    PlatformWindow *found = findWindow(window);
    if (!found || !name) return 0;
    for (auto it = found->properties.begin(); it != found->properties.end(); ++it) {
        if (sameName(it->name, name)) {
            // Read before the erase, which destroys the entry. Returning at once is enough, as a
            // name occurs at most once.
            uint16_t value = it->value;
            found->properties.erase(it);
            return value;
        }
    }
    return 0;
}

// ---- Tasks ----

uint16_t CurrentTask() {
    // One task per process; the low bits of the process id keep the property names of
    // two processes apart, and 0 is not a handle.
    static const uint16_t task = [] {
        // A process id of 70000 gives 4464; one of 65536 has only zero low bits and becomes 1.
        uint16_t low = static_cast<uint16_t>(::getpid() & 0xFFFF);
        return low != 0 ? low : static_cast<uint16_t>(1);
    }();
    return task;
}
