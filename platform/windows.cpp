// Windows: a table of records by 16-bit handle, each with a class name, a caption, the
// procedure that answers its messages, its module and named properties.
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace {

struct WindowProperty {
    std::string name;
    uint16_t value;
};

struct PlatformWindow {
    std::string className;
    std::string caption;
    WindowProc proc;   // null = every message answers 0
    ModuleHandle module;
    std::vector<WindowProperty> properties; // few per window; names unique ignoring case
};

struct WindowTable {
    std::map<WindowHandle, PlatformWindow> windows;
    WindowHandle lastHandle = 0;
    WindowHandle desktop = 0;
};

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
        made.desktop = allocateHandle(made);
        made.windows[made.desktop] = PlatformWindow{"Desktop", "", nullptr, 0, {}};
        return made;
    }();
    return table;
}

PlatformWindow *findWindow(WindowHandle window) {
    auto &windows = windowTable().windows;
    auto found = windows.find(window);
    return found == windows.end() ? nullptr : &found->second;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

WindowProperty *findProperty(PlatformWindow &window, const char *name) {
    for (WindowProperty &property : window.properties)
        if (sameName(property.name, name)) return &property;
    return nullptr;
}

} // namespace

// ---- Windows ----

WindowHandle CreatePlatformWindow(const char *className, const char *caption, WindowProc proc,
                                  ModuleHandle module) {
    WindowTable &table = windowTable();
    WindowHandle handle = allocateHandle(table);
    if (handle != 0)
        table.windows[handle] =
            PlatformWindow{className ? className : "", caption ? caption : "", proc, module, {}};
    return handle;
}

bool DestroyPlatformWindow(WindowHandle window) {
    WindowTable &table = windowTable();
    if (window == table.desktop) return false;
    return table.windows.erase(window) != 0;
}

bool IsPlatformWindow(WindowHandle window) { return findWindow(window) != nullptr; }

ModuleHandle WindowModule(WindowHandle window) {
    PlatformWindow *found = findWindow(window);
    return found ? found->module : 0;
}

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
    return true;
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

// ---- Properties ----

bool SetWindowProperty(WindowHandle window, const char *name, uint16_t value) {
    PlatformWindow *found = findWindow(window);
    if (!found || !name || !*name) return false;
    if (WindowProperty *property = findProperty(*found, name))
        property->value = value;
    else
        found->properties.push_back(WindowProperty{name, value});
    return true;
}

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
        uint16_t low = static_cast<uint16_t>(::getpid() & 0xFFFF);
        return low != 0 ? low : static_cast<uint16_t>(1);
    }();
    return task;
}
