// Dialog boxes with help topics, window placement and caption suffixes.
#include "support/dialogs.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "support/messagebox.h"

namespace {

// Runs modal dialogs with a help topic in force, positions windows and rewrites captions. The
// three entry points do not depend on one another and share no variables here. CenterWindow gets
// screen coordinates from the two placement helpers, clamps them, and converts them last if the
// window has a parent. SetTitleSuffix trims the old caption, resolves the suffix through
// suffixText and shortens it before setting the result.
constexpr char kDevelopmentCaption[] = "QRDialogBox (Development)";

// The horizontal place of a w-wide window against [left, right).
int placeAcross(int nibble, int w, int left, int right, int current) {
    switch (nibble) {
    case 0x10: return left - w;         // right edge on the reference's left edge
    case 0x20: return left - w / 2;     // centre on the left edge
    case 0x30: return left;             // left edges aligned
    case 0x50: return right - w;        // right edges aligned
    case 0x80: return current;          // unchanged
    default:
        // Both 0 and 0x40 end here: a window 300 wide against [0, 800) gets 0 + (800 - 0 - 300) /
        // 2 = 250.
        if (nibble <= 0x40) return left + (right - left - w) / 2; // centred
        return right - w / 2;           // centre on the right edge
    }
}

// The vertical counterpart, taking the low nibble; 0, 4 and values above 8 centre the window.
int placeDown(int nibble, int h, int top, int bottom, int current) {
    switch (nibble) {
    case 1: return top - h;          // bottom edge on the reference's top edge
    case 2: return top - h / 2;      // centre on the top edge
    case 3: return top;              // top edges aligned
    case 5: return bottom - h;       // bottom edges aligned
    case 6: return bottom - h / 2;   // centre on the bottom edge
    case 7: return bottom;           // top edge on the bottom edge
    case 8: return current;          // unchanged
    default: return top + (bottom - top - h) / 2; // centred
    }
}

// The flags decide what the pointer means: with either of the first two it carries a number and
// must not be dereferenced. The window flag wins when both are set.
std::string suffixText(WindowHandle window, const char *suffix, uint16_t flags) {
    if (flags & kSuffixIsWindow) {
        auto handle = static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(suffix));
        char text[512];
        GetPlatformWindowText(handle, text, sizeof text);
        return text;
    }
    if (flags & kSuffixIsMessage) {
        auto id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(suffix));
        char text[512];
        LoadModuleString(WindowModule(window), id, text, sizeof text);
        return text;
    }
    return suffix;
}

} // namespace

int QRDialogBox(ModuleHandle module, const char *templateName, WindowHandle owner,
                WindowProc dialogProc, int32_t startParam, uint32_t helpTopic) {
    const char *name = templateName ? templateName : "";
    if (helpTopic == 0)
        QRMessageBox(owner, kDevelopmentCaption, kAlwaysShow, MB_OK, HELP_NULL,
                     "NULL is not an advised lHelpTopic value; use HELP_NULL in dialog %s.  "
                     "Continuing.",
                     name);
    // The former topic is put back after the modal run, so a dialog opened from within another
    // leaves the outer one's topic in place.
    uint32_t previous = SetHelpTopic(helpTopic);
    int result = DialogBoxFromTemplate(FindDialogTemplate(module, name), module, owner,
                                       dialogProc, startParam);
    SetHelpTopic(previous);
    if (result == -1)
        QRMessageBox(owner, kDevelopmentCaption, kAlwaysShow, MB_OK, HELP_NULL,
                     "Dialog %s wouldn't load (not in .RES?)", name);
    return result;
}

int CenterWindow(WindowHandle window, WindowHandle reference, uint16_t flags) {
    if (!IsPlatformWindow(window) || (reference != 0 && !IsPlatformWindow(reference))) return 0;
    WindowRect screen = CurrentBackend().screenRect();
    WindowRect ref = reference ? GetWindowRect(reference) : screen;
    WindowRect rect = GetWindowRect(window);
    int w = rect.width(), h = rect.height();
    int x = placeAcross(flags & 0xF0, w, ref.left, ref.right, rect.left);
    int y = placeDown(flags & 0x0F, h, ref.top, ref.bottom, rect.top);
    if (!(flags & kCenterMayLeaveScreen)) {
        // The right and bottom limits are applied first so that the left and top ones win for an
        // oversized window: 1000 wide on [0, 800) gives -200, then 0.
        if (x + w > screen.right) x = screen.right - w;
        if (x < screen.left) x = screen.left;
        if (y + h > screen.bottom) y = screen.bottom - h;
        if (y < screen.top) y = screen.top;
    }
    // A child is placed in its parent's client area.
    if (WindowHandle parent = GetParentWindow(window)) {
        WindowRect outer = GetWindowRect(parent);
        WindowRect client = GetClientRect(parent);
        // Takes the bottom border to be as thick as each side and leaves the remaining height to
        // the top. With an outer width of 400, a client area of 390 by 270 and outer.bottom 400,
        // the border is 5 and the client top 400 - 5 - 270 = 125.
        int border = (outer.width() - client.width()) / 2;
        x -= outer.left + border;
        y -= outer.bottom - border - client.height();
    }
    MoveWindow(window, x, y, w, h, true);
    return 1;
}

void SetTitleSuffix(WindowHandle window, const char *suffix, uint16_t flags) {
    std::string caption;
    if (!(flags & kSuffixEmptyCaption)) {
        char text[513];
        GetPlatformWindowText(window, text, sizeof text);
        caption = text;
        // Cutting here lets repeated calls replace the suffix: "Editor - a.txt" given "b.txt"
        // becomes "Editor - b.txt". A null suffix just removes the old one.
        std::size_t cut = caption.find(" - ");
        if (cut != std::string::npos) caption.erase(cut);
    }
    if (suffix) {
        caption += " - ";
        std::string part = suffixText(window, suffix, flags);
        // "C:\docs\a.txt" becomes "\docs\a.txt" here, and "a.txt" if the directory is dropped as
        // well.
        if ((flags & kSuffixNoDrive) && part.size() >= 2 && part[1] == ':' &&
            ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z')))
            part.erase(0, 2);
        if (flags & kSuffixNoDirectory) {
            std::size_t separator = part.find_last_of("\\/");
            if (separator != std::string::npos) part.erase(0, separator + 1);
        }
        caption += part;
    }
    SetPlatformWindowText(window, caption.c_str());
}
