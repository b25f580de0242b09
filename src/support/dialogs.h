// The support library's dialog boxes and window helpers: modal dialogs with a help topic,
// placing a window against another or the screen, and captions with a suffix.
#pragma once

#include <cstdint>

#include "platform/dialogs.h"

// Runs the modal dialog `templateName` of `module` with the start parameter, with
// helpTopic current while it runs (a topic of 0 is warned about first). A dialog that
// cannot be made is reported in a box and gives -1. Returns the dialog's result.
int QRDialogBox(ModuleHandle module, const char *templateName, WindowHandle owner,
                WindowProc dialogProc, int32_t startParam, uint32_t helpTopic);

// CenterWindow flags: the high nibble of the low byte places horizontally, the low nibble
// vertically, against the reference (see CenterWindow); 0x100 lets the window leave the
// screen.
constexpr uint16_t kCenterBoth = 0x44;
constexpr uint16_t kCenterMayLeaveScreen = 0x100;

// Places window against the rectangle of `reference` (the screen when 0) as flags say,
// keeps it on the screen unless told otherwise, and moves and repaints it. 1, or 0 when
// the window or the reference is no window.
int CenterWindow(WindowHandle window, WindowHandle reference, uint16_t flags);

// SetTitleSuffix flags.
enum : uint16_t {
    kSuffixIsWindow = 0x0001,   // suffix: a window (MessageIdText-style handle) whose text is used
    kSuffixIsMessage = 0x0002,  // suffix: a message id (MessageIdText) of the window's module
    kSuffixNoDrive = 0x2000,    // drop "X:" from the front of the appended part
    kSuffixNoDirectory = 0x4000, // drop everything up to the last directory separator
    kSuffixEmptyCaption = 0x8000, // start from an empty caption
};

// The caption up to its first " - ", then " - " and the suffix (when one is given).
void SetTitleSuffix(WindowHandle window, const char *suffix, uint16_t flags);
