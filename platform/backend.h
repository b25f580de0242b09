// The backend beneath the window layer: a table of functions through which a desktop
// toolkit realises the layer's windows and feeds it the user's input. The layer keeps
// every window's state itself (platform/dialogs.h); the backend is told what changed and
// answers geometry, input and the file dialogs. Without one the headless backend runs,
// whose user is a script (the second half of this header).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

// What changed on a window (windowChanged).
enum WindowChange : uint16_t {
    ChangeText = 0x0001,
    ChangeRect = 0x0002,
    ChangeVisible = 0x0004,
    ChangeEnabled = 0x0008,
    ChangeCheck = 0x0010,
    ChangeStyle = 0x0020,
    ChangeSelection = 0x0040,
    ChangeFocus = 0x0080,
};

// The frame around a window's client area.
struct FrameMetrics {
    int captionHeight; // 0 without a caption
    int borderWidth;   // on each side
};

// One run of a file dialog, as the layer hands it to the backend.
struct FileDialogSession {
    const OpenFileName *request;
    bool save;
    WindowHandle dialog; // the layer's window for the dialog (the one its hook is given)
    // Offers a name the user chose; true when it is taken, and the dialog then closes.
    // A refused name (the hook said no, or it does not fit) leaves the dialog open.
    bool (*offer)(FileDialogSession *session, const char *name);
};

struct PlatformBackend {
    const char *name;
    // Geometry: the screen, a font's average character size, a window style's frame.
    WindowRect (*screenRect)();
    void (*fontMetrics)(const char *face, uint16_t points, int *averageWidth, int *height);
    FrameMetrics (*frameMetrics)(uint32_t style);
    // Mirroring: called after a window exists (its parent already does), before it is
    // removed, when its state changed (WindowChange bits) and when it is to be painted.
    void (*windowCreated)(WindowHandle window);
    void (*windowDestroyed)(WindowHandle window);
    void (*windowChanged)(WindowHandle window, uint16_t changes);
    void (*windowPainted)(WindowHandle window, bool erase);
    // Input: deliver the user's waiting input into the queue (posting messages, moving
    // windows, UserEditText) without blocking, true when there was some; or block until
    // some was delivered, false when none can come any more.
    bool (*pollInput)();
    bool (*waitInput)();
    // Runs a file dialog: offers the user's choices until one is taken (true) or the user
    // cancels (false).
    bool (*runFileDialog)(FileDialogSession *session);
};

// Installs a backend (null: the headless one) and returns the previous one. A backend
// must stay valid while installed.
const PlatformBackend *SetPlatformBackend(const PlatformBackend *backend);
// The backend in force.
const PlatformBackend &CurrentBackend();
const PlatformBackend &HeadlessBackend();

// ---- The headless backend's scripted user ----
//
// The script is a queue of steps. Whenever the program looks for input without waiting
// (a peek) and has taken in all input given so far, the first step runs if it is due;
// when the program waits, the first step runs at once. A step usually posts input (a click, typed characters) or looks at windows.
// When the program waits and the script is empty, the user closes the active window
// (WM_CLOSE); when there is none, no input can come any more.

using ScriptAction = std::function<void()>;

// Empties the script and the file dialog answers and records; the screen is 1024 x 768.
void HeadlessReset();
// A step that is due at once.
void HeadlessScript(ScriptAction action);
// A step that lets `polls` such peeks pass before it is due.
void HeadlessScriptAfter(unsigned polls, ScriptAction action);
// A step that is due at the first peek at which ready() holds.
void HeadlessScriptWhen(std::function<bool()> ready, ScriptAction action);
// Steps not yet run.
std::size_t HeadlessScriptLength();
// Times the user had nothing left to do while the program waited.
unsigned HeadlessStalls();

// Answers for the next file dialogs, in order: a name the user chooses, or a cancel. An
// empty queue cancels.
void HeadlessQueueFileName(const char *name);
void HeadlessQueueFileCancel();

// What each file dialog asked and was given.
struct HeadlessFileDialog {
    bool save;
    WindowHandle owner;
    std::string title;
    std::string proposed; // the buffer's content when the dialog opened
    std::string filter;   // with "|" for each NUL
    uint16_t filterIndex;
    uint32_t flags;
    std::string defaultExtension;
    std::vector<std::string> offered; // names offered, refused ones included
    bool chosen;
};
const std::vector<HeadlessFileDialog> &HeadlessFileDialogs();
