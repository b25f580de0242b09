// The library's message boxes and message texts: every text given directly or as a
// message id of a module, a help topic for the host's F1 handling, and importance.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "state/globals.h"

// A text argument that is a message id rather than a text (its pointer value is below
// 0x10000, like the old system's resource ids).
inline const char *MessageIdText(uint16_t id) {
    return reinterpret_cast<const char *>(static_cast<uintptr_t>(id));
}
inline bool IsMessageIdText(const char *text) {
    return reinterpret_cast<uintptr_t>(text) < 0x10000;
}


// Importance words: low byte the importance (255 always shown), high byte the answer
// when suppressed.
constexpr uint16_t kAlwaysShow = 255;
constexpr uint16_t kAlwaysShowAnswer1 = 511;

// Shows a box; caption and text may be message ids (MessageIdText). The text is a printf
// format for the arguments. Returns the answer, or the suppressed answer.
int QRMessageBox(WindowHandle owner, const char *caption, uint16_t importance, uint16_t style,
                 uint32_t helpTopic, const char *text, ...);

// The module for the message ids of the next box only.
void SetStringModuleOnce(ModuleHandle module);

// QRMessageBox with the message ids taken from the library's string module (stringModule)
// and the current context kept across the box's message loop: how the library shows its
// own boxes.
template <typename... Arguments>
int ShowLibraryBox(WindowHandle owner, const char *caption, uint16_t importance,
                   uint16_t style, uint32_t helpTopic, const char *text, Arguments... arguments) {
    ContextScope keep;
    SetStringModuleOnce(stringModule);
    return QRMessageBox(owner, caption, importance, style, helpTopic, text, arguments...);
}

// The module used when no one-shot module is set (this library never sets it).
void SetDefaultStringModule(ModuleHandle module);
// Boxes whose importance is below the threshold are suppressed (this library keeps 0).
void SetMessageThreshold(uint16_t threshold);

// Makes topic current (unless HELP_KEEP) in the desktop window's task properties;
// returns the previous topic.
uint32_t SetHelpTopic(uint32_t topic);

// A new zero-filled buffer of `size` characters holding message id of module ("" when
// the message is missing), or null when no memory is left. FreeText accepts null.
char *LoadText(ModuleHandle module, uint16_t id, uint16_t size);
void FreeText(char *text);
