// The platform layer: our own stand-in for the desktop system's services that the
// transform library and its hosts use (settings files, modules and their message texts,
// message boxes, windows with properties and messages).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A window of the platform layer; 0 = none. The transform library's public header
// declares the same type for its hosts.
typedef uint16_t WindowHandle;

// ---- Settings (profile) files ----

// The settings folder: $XFRM_SETTINGS_DIR, else $XDG_CONFIG_HOME/xfrm, else ~/.config/xfrm.
std::string SettingsFolder();
// Full path of a file in the settings folder ("win.ini", "VELMOR.INI").
std::string SettingsFile(const char *name);

// `file` is a bare file name in the settings folder (found ignoring case) or a path.
// Lines are "[section]", "key=value" or "; comment"; anything else is skipped. A value is
// taken whole (a ';' inside it is part of it); surrounding quotes are removed.

// A string key of a section (names compare ignoring case) into buf (size bytes, always
// terminated); the default when the file, section or key is missing. Returns the length.
int GetProfileString(const char *file, const char *section, const char *key,
                     const char *defaultValue, char *buf, int size);
// An integer key; the default when missing or not a number.
int GetProfileInt(const char *file, const char *section, const char *key, int defaultValue);
// Writes a key, creating the folder, file or section when needed; a null value removes
// the key. The file is replaced through a temporary file. False on failure or on a name
// or value that the file cannot hold (line ends, "]" in a section, "=" in a key).
bool WriteProfileString(const char *file, const char *section, const char *key,
                        const char *value);
// The same for the two system files, by file name "win.ini" / "VELMOR.INI" in the
// settings folder.
int GetWinIniString(const char *section, const char *key, const char *defaultValue,
                    char *buf, int size);
int GetWinIniInt(const char *section, const char *key, int defaultValue);

// ---- Modules and message texts ----

using ModuleHandle = uint16_t; // 0 = none

// Looks up message `id`; returns the text or null when the module has none.
using MessageLookup = const char *(*)(uint16_t id);

// Registers a module with its file name and message table; returns its handle (never 0).
ModuleHandle RegisterModule(const char *fileName, MessageLookup messages);
// Removes a module; its handle becomes invalid.
void UnregisterModule(ModuleHandle module);
// The module's file name ("" for an unknown handle).
const char *ModuleFileName(ModuleHandle module);
// Copies message `id` of `module` into buf (size bytes, always terminated). Returns the
// length copied, or 0 when the module or message is missing (buf then holds "").
int LoadModuleString(ModuleHandle module, uint16_t id, char *buf, int size);

// ---- Message boxes ----

// Styles: buttons (low 4 bits), icon (bits 0x70), modality.
enum : uint16_t {
    MB_OK = 0x0000,
    MB_OKCANCEL = 0x0001,
    MB_ABORTRETRYIGNORE = 0x0002,
    MB_YESNOCANCEL = 0x0003,
    MB_YESNO = 0x0004,
    MB_RETRYCANCEL = 0x0005,
    MB_ICONHAND = 0x0010, // stop
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONASTERISK = 0x0040, // information
    MB_ICONMASK = 0x0070,
    MB_DEFBUTTON2 = 0x0100,
    MB_DEFBUTTON3 = 0x0200,
    MB_APPLMODAL = 0x0000,
    MB_SYSTEMMODAL = 0x1000,
    MB_TASKMODAL = 0x2000,
};
// Help topics: the topic a box or dialog makes current while it is shown, which the
// desktop host's F1 handling reads from the desktop window's task properties.
constexpr uint32_t HELP_NULL = 0xFFFFFFFEu;          // the box has no help topic
constexpr uint32_t HELP_KEEP = 0xFFFFFFFDu;          // leave the current topic
constexpr uint32_t TransformHelpTopic = 0x0400FFFEu; // the transform language
// Answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// What a host installs to present boxes: returns one of the answers.
struct MessageBoxRequest {
    WindowHandle owner;
    const char *caption; // null = the system's default caption
    const char *text;
    uint16_t style;
    uint32_t helpTopic; // the topic current while the box is shown
};
using MessageBoxPresenter = int (*)(const MessageBoxRequest &request, void *user);

// Installs the presenter (null = the default: print "caption: text" to standard error,
// "Error" standing for a null caption, and answer with the default button). Returns the
// previous one.
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter, void *user);
// The installed presenter (null for the default) and, when user is not null, its user
// value: what a scoped replacement needs to put back.
MessageBoxPresenter CurrentMessageBoxPresenter(void **user);
// Shows a box through the installed presenter.
int SystemMessageBox(WindowHandle owner, const char *text, const char *caption, uint16_t style,
                     uint32_t helpTopic);
// The answer of the default button of a style (MB_DEFBUTTON2/3 respected).
int DefaultAnswer(uint16_t style);
// Sounds the beep of a box icon (a no-op without a sound device; counted for tests).
void MessageBeep(uint16_t iconStyle);
// Beeps sounded so far, and the icon style of the last one.
unsigned MessageBeepCount();
uint16_t LastMessageBeep();

// ---- Windows ----

using WindowProc = int32_t (*)(WindowHandle window, uint16_t message, uint16_t wParam,
                               int32_t lParam);

// A new window with the procedure that answers its messages (null = answers 0).
WindowHandle CreatePlatformWindow(const char *className, const char *caption, WindowProc proc,
                                  ModuleHandle module);
// Destroys a window and its properties; false for no window (the desktop stays).
bool DestroyPlatformWindow(WindowHandle window);
bool IsPlatformWindow(WindowHandle window);
// The module a window belongs to (0 when none).
ModuleHandle WindowModule(WindowHandle window);
// The caption, copied into buf (size bytes, always terminated); returns its length (0 for
// no window). Setting it gives false for no window.
int GetPlatformWindowText(WindowHandle window, char *buf, int size);
bool SetPlatformWindowText(WindowHandle window, const char *text);
// Sends a message to a window's procedure and returns its answer (0 for no window).
int32_t SendPlatformMessage(WindowHandle window, uint16_t message, uint16_t wParam,
                            int32_t lParam);
// The desktop window (always exists).
WindowHandle DesktopWindow();

// Window properties: small integers by name (case-insensitive names).
bool SetWindowProperty(WindowHandle window, const char *name, uint16_t value);
uint16_t GetWindowProperty(WindowHandle window, const char *name); // 0 when missing
uint16_t RemoveWindowProperty(WindowHandle window, const char *name); // the old value

// The current task's handle (for per-task property names).
uint16_t CurrentTask();
