// The window layer under the library's dialogs: window styles, rectangles and placement,
// controls by id, dialogs from templates (modal and modeless), the message queue, and the
// open and save file dialogs with their hook. A backend (platform/backend.h) realises it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// ---- Messages ----

enum : uint16_t {
    WM_NULL = 0x0000,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,      // wParam: SIZE_*; lParam: client width (low), height (high)
    WM_SETFOCUS = 0x0007,
    WM_CLOSE = 0x0010,
    WM_KEYDOWN = 0x0100,   // wParam: VK_*
    WM_CHAR = 0x0102,      // wParam: the character
    WM_INITDIALOG = 0x0110, // lParam: the start parameter; answer 0 when the focus was set
    WM_COMMAND = 0x0111,   // wParam: id; lParam: control (low), notification (high)
    WM_SYSCOMMAND = 0x0112, // wParam: SC_*
    WM_USER = 0x0400,      // first message number of a window's own
    // Edit controls.
    EM_GETSEL = 0x00B0,    // answer: start (low), end (high)
    EM_SETSEL = 0x00B1,    // lParam: start (low), end (high); -1 end = the text's end
    EM_GETLINECOUNT = 0x00BA,
    EM_LINEINDEX = 0x00BB, // wParam: line (0xFFFF = the caret's); answer: its first
                           // character, or -1 past the last line
    EM_LINEFROMCHAR = 0x00C9,
    // Buttons.
    BM_GETCHECK = 0x00F0,
    BM_SETCHECK = 0x00F1,  // wParam: the new state
    BM_CLICK = 0x00F5,     // a click by the user: auto buttons change, the parent is told
};

// WM_SIZE kinds.
enum : uint16_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };
// WM_SYSCOMMAND commands.
enum : uint16_t { SC_CLOSE = 0xF060 };
// Keys of WM_KEYDOWN.
enum : uint16_t { VK_RETURN = 0x0D, VK_ESCAPE = 0x1B };
// Notifications of WM_COMMAND.
enum : uint16_t { BN_CLICKED = 0, EN_CHANGE = 0x0300 };
// Command ids the dialogs know.
enum : uint16_t { IDOK_COMMAND = 1, IDCANCEL_COMMAND = 2 };

// Packs and unpacks two 16-bit halves of a 32-bit message parameter.
constexpr int32_t MakeLong(uint16_t low, uint16_t high) {
    return static_cast<int32_t>(static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16);
}
constexpr uint16_t LowHalf(int32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }
constexpr uint16_t HighHalf(int32_t value) {
    return static_cast<uint16_t>(static_cast<uint32_t>(value) >> 16);
}

// A message as the queue holds it.
struct QueuedMessage {
    WindowHandle window;
    uint16_t message;
    uint16_t wParam;
    int32_t lParam;
};

// ---- Styles ----

enum : uint32_t {
    WS_POPUP = 0x80000000u,
    WS_CHILD = 0x40000000u,
    WS_MINIMIZE = 0x20000000u,
    WS_VISIBLE = 0x10000000u,
    WS_DISABLED = 0x08000000u,
    WS_MAXIMIZE = 0x01000000u,
    WS_CAPTION = 0x00C00000u, // includes WS_BORDER
    WS_BORDER = 0x00800000u,
    WS_DLGFRAME = 0x00400000u,
    WS_VSCROLL = 0x00200000u,
    WS_HSCROLL = 0x00100000u,
    WS_SYSMENU = 0x00080000u,
    WS_THICKFRAME = 0x00040000u,
    WS_GROUP = 0x00020000u,   // controls: starts a group
    WS_TABSTOP = 0x00010000u, // controls
    WS_MINIMIZEBOX = 0x00020000u, // top-level windows
    WS_MAXIMIZEBOX = 0x00010000u, // top-level windows
    DS_SETFONT = 0x0040u,
    DS_MODALFRAME = 0x0080u,
    // Buttons (the low 4 bits are the kind).
    BS_PUSHBUTTON = 0x0u,
    BS_DEFPUSHBUTTON = 0x1u,
    BS_CHECKBOX = 0x2u,
    BS_AUTOCHECKBOX = 0x3u,
    BS_RADIOBUTTON = 0x4u,
    BS_GROUPBOX = 0x7u,
    BS_AUTORADIOBUTTON = 0x9u,
    BS_KINDMASK = 0xFu,
    // Statics (the low 4 bits are the kind).
    SS_LEFT = 0x0u,
    SS_CENTER = 0x1u,
    SS_ICON = 0x3u,
    SS_BLACKRECT = 0x4u, // a filled rectangle
    SS_KINDMASK = 0xFu,
    // Edit controls.
    ES_MULTILINE = 0x0004u,
    ES_AUTOVSCROLL = 0x0040u,
    ES_AUTOHSCROLL = 0x0080u,
};

// The built-in control classes: buttons, statics and edit controls.
constexpr char kButtonClass[] = "Button";
constexpr char kStaticClass[] = "Static";
constexpr char kEditClass[] = "Edit";
constexpr char kDialogClass[] = "Dialog";

// ---- Rectangles and placement ----

struct WindowRect {
    int left, top, right, bottom;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// ShowWindow commands.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMAXIMIZED = 3, SW_SHOW = 5, SW_RESTORE = 9 };

// Creates a window of a class: the built-in classes above or one registered with
// RegisterWindowClass (any other name answers no message). A WS_CHILD window is placed in
// the parent's client area; any other window is a top-level window owned by `parent` and
// placed on the screen. 0 when no handle is left or a child has no parent.
WindowHandle CreateWindowOfClass(const char *className, const char *text, uint32_t style,
                                 int x, int y, int width, int height, WindowHandle parent,
                                 int16_t id, ModuleHandle module);
// Registers the procedure of a class name (names ignore case); false for an empty name.
bool RegisterWindowClass(const char *className, WindowProc proc);
// The procedure of a class; null for a class nobody registered.
WindowProc WindowClassProc(const char *className);

// The window's rectangle on the screen, and its client area (0, 0, width, height). Both
// are empty for no window.
WindowRect GetWindowRect(WindowHandle window);
WindowRect GetClientRect(WindowHandle window);
// A child's rectangle in its parent's client area (a top-level window's on the screen).
WindowRect GetChildRect(WindowHandle window);
// Moves a window (a child within its parent's client area); a change of size sends
// WM_SIZE, a move WM_MOVE. Repaints when asked. False for no window.
bool MoveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint);
// Shows, hides, maximises or restores a window; the answer is whether it was visible.
bool ShowWindow(WindowHandle window, int command);
bool IsWindowVisible(WindowHandle window);
// Enables or disables input to a window; the answer is whether it was disabled.
bool EnableWindow(WindowHandle window, bool enable);
bool IsWindowEnabled(WindowHandle window);
// Enabled itself and every parent up to its top-level window: whether the user can reach
// it (an owned window stays reachable while its owner is disabled).
bool AcceptsInput(WindowHandle window);
uint32_t GetWindowStyle(WindowHandle window);
const char *GetWindowClassName(WindowHandle window); // "" for no window
int GetWindowTextLength(WindowHandle window);
// Marks the window for repainting (erasing first when asked) and paints what is marked.
void InvalidateWindow(WindowHandle window, bool erase);
void UpdatePlatformWindow(WindowHandle window);
// Paints done so far on a window (a count for tests; 0 for no window).
unsigned WindowPaintCount(WindowHandle window);

// The parent of a child, the owner of a top-level window (0 when none).
WindowHandle GetParentWindow(WindowHandle window);
WindowHandle GetWindowOwner(WindowHandle window);
// The children of a window in creation order (tab order); writes at most `count` and
// answers how many there are.
std::size_t GetChildWindows(WindowHandle window, WindowHandle *out, std::size_t count);

// The window procedure, and replacing it (subclassing); the answer is the previous one.
WindowProc GetWindowProc(WindowHandle window);
WindowProc SetWindowProc(WindowHandle window, WindowProc proc);
int32_t CallWindowProc(WindowProc proc, WindowHandle window, uint16_t message, uint16_t wParam,
                       int32_t lParam);

// A pointer that belongs to the window (what it was created for); null when none.
void SetWindowData(WindowHandle window, const void *data);
const void *GetWindowData(WindowHandle window);

// Keyboard focus and the active top-level window.
WindowHandle SetFocus(WindowHandle window); // the previous focus
WindowHandle GetFocus();
WindowHandle GetActiveWindow();
void SetActiveWindow(WindowHandle window);

// ---- Controls ----

WindowHandle GetDlgItem(WindowHandle dialog, int16_t id); // 0 when none
int16_t GetDlgCtrlID(WindowHandle control);
bool SetDlgItemText(WindowHandle dialog, int16_t id, const char *text);
int GetDlgItemText(WindowHandle dialog, int16_t id, char *buf, int size);
// Check state of a button: 0 off, 1 on. Setting it tells nobody.
bool CheckDlgButton(WindowHandle dialog, int16_t id, int state);
int IsDlgButtonChecked(WindowHandle dialog, int16_t id);
// Checks `check` and clears every other button from `first` to `last`.
bool CheckRadioButton(WindowHandle dialog, int16_t first, int16_t last, int16_t check);
int GetCheckState(WindowHandle control);
void SetCheckState(WindowHandle control, int state);
// An edit control's selection (start <= end).
void GetEditSelection(WindowHandle edit, int *start, int *end);
void SetEditSelection(WindowHandle edit, int start, int end);
// Replaces an edit control's text as the user does (selection to its end, EN_CHANGE to
// the parent); a toolkit's own edit widget reports its changes this way.
void UserEditText(WindowHandle edit, const char *text);

// ---- Dialogs ----

// One control of a dialog template; rectangles in dialog units.
struct ControlTemplate {
    int16_t id; // -1 for controls nobody addresses
    const char *className;
    const char *text; // an icon static: "#<icon id>"
    uint32_t style;
    int16_t x, y, width, height;
};

// A dialog template; the rectangle in dialog units, the client area's size.
struct DialogTemplate {
    const char *name;
    const char *caption;
    uint32_t style;
    int16_t x, y, width, height;
    const char *fontFace;
    uint16_t fontPoints;
    const ControlTemplate *controls;
    std::size_t controlCount;
};

// Dialog units to pixels with the font's average character width and height: a quarter
// of the width and an eighth of the height per unit, rounded.
int DialogUnitsToPixelsX(int units, int averageWidth);
int DialogUnitsToPixelsY(int units, int height);

// An icon: its size and its picture as XPM lines.
struct IconImage {
    uint16_t id;
    int width, height;
    const char *const *xpm;
};

// What a module offers besides its message texts.
struct ModuleResources {
    const DialogTemplate *(*findTemplate)(const char *name); // names ignore case
    const IconImage *(*findIcon)(uint16_t id);
};
// Gives a module its dialog templates and icons (null: none).
void SetModuleResources(ModuleHandle module, const ModuleResources *resources);
const DialogTemplate *FindDialogTemplate(ModuleHandle module, const char *name);
const IconImage *FindModuleIcon(ModuleHandle module, uint16_t id);
// The icon an icon static shows; null when it shows none.
const IconImage *ControlIcon(WindowHandle control);

// Runs a modal dialog: creates it from the template (owned by owner, WM_INITDIALOG with
// the start parameter), disables the owner, and pumps the queue until EndDialog; then
// enables the owner, destroys the dialog and answers the EndDialog result. -1 when the
// dialog cannot be created. When no input can come any more, the dialog gets IDCANCEL.
int DialogBoxFromTemplate(const DialogTemplate *dialogTemplate, ModuleHandle module,
                          WindowHandle owner, WindowProc dialogProc, int32_t startParam);
// Creates a modeless dialog (shown when its template says WS_VISIBLE); 0 when it cannot.
WindowHandle CreateDialogFromTemplate(const DialogTemplate *dialogTemplate, ModuleHandle module,
                                      WindowHandle owner, WindowProc dialogProc,
                                      int32_t startParam);
// Ends a modal dialog with a result once its procedure returns; false for no dialog.
bool EndDialog(WindowHandle dialog, int result);
bool IsDialogWindow(WindowHandle window);
// The procedure of the Dialog class: the dialog's own procedure first, then the default
// handling for what it did not handle.
int32_t DialogWindowProc(WindowHandle dialog, uint16_t message, uint16_t wParam, int32_t lParam);
// The default handling of a dialog's messages (WM_CLOSE becomes the command IDCANCEL).
int32_t DefDialogProc(WindowHandle dialog, uint16_t message, uint16_t wParam, int32_t lParam);
// A dialog's keyboard handling: a message for the dialog or one of its controls is
// dispatched (Return pressing the default button, Escape giving IDCANCEL) and the answer
// is true; any other message is left alone.
bool IsDialogMessage(WindowHandle dialog, const QueuedMessage &message);

// ---- The message queue ----

// Appends a message for a window; false for no window.
bool PostPlatformMessage(WindowHandle window, uint16_t message, uint16_t wParam, int32_t lParam);
// Takes the first message (for any window when `window` is 0) if there is one, removing
// it when asked. Lets the backend deliver waiting input first, without waiting.
bool PeekPlatformMessage(QueuedMessage *out, WindowHandle window, bool remove);
// Takes the first message, waiting for input when the queue is empty; false when no input
// can come any more.
bool GetPlatformMessage(QueuedMessage *out);
// Waits until a message is in the queue (or no input can come any more).
void WaitPlatformMessage();
// Turns a key press into its character message.
bool TranslatePlatformMessage(const QueuedMessage &message);
// Hands a message to its window's procedure; 0 for a window that is gone.
int32_t DispatchPlatformMessage(const QueuedMessage &message);
// Messages waiting; dropping them all.
std::size_t QueuedMessageCount();
void ClearMessageQueue();
// A message number shared by everyone who registers the same name (names ignore case),
// from 0xC000 on; 0 for an empty name.
uint16_t RegisterWindowMessage(const char *name);

// ---- File dialogs ----

enum : uint32_t {
    OFN_READONLY = 0x0001u,
    OFN_OVERWRITEPROMPT = 0x0002u,
    OFN_HIDEREADONLY = 0x0004u,
    OFN_ENABLEHOOK = 0x0020u,
    OFN_PATHMUSTEXIST = 0x0800u,
    OFN_FILEMUSTEXIST = 0x1000u,
};

// The name of the message a file dialog sends its hook for every chosen name; a hook that
// answers non-zero refuses the name and the dialog stays open.
constexpr char kFileNameOkMessage[] = "commdlg_FileNameOK";

struct OpenFileName {
    WindowHandle owner;
    ModuleHandle instance;
    const char *filter;     // pairs of description and pattern, each ended by a NUL, then a NUL
    uint16_t filterIndex;   // 1-based
    char *file;             // in: the proposed name; out: the chosen one
    uint16_t fileSize;
    const char *title;
    uint32_t flags;
    const char *defaultExtension; // added to a chosen name without one
    WindowProc hook;        // with OFN_ENABLEHOOK
};

// The open and save dialogs: true with the chosen name in `file`, false when the user
// cancelled (the buffer is then as it was).
bool GetOpenFileName(OpenFileName *request);
bool GetSaveFileName(OpenFileName *request);
// The request a file dialog window was made for (its hook asks); null for other windows.
const OpenFileName *FileDialogRequest(WindowHandle dialog);
