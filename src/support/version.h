// Version identification: the version that a library file carries (major, minor, a third
// number shown as a letter, and a language), the version text of message 10, and the
// version question put to another library through its "IdentifyDLLVersion" export.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The longest version text, terminator included; a text buffer given as a target holds
// this many characters.
constexpr int kVersionTextSize = 128;
constexpr int kLanguageNameSize = 40;

// Reads the version a file carries: 1 with the numbers and (when languageOut is given)
// the language's name, at most languageSize - 1 characters; 0 with every output 0 or
// empty when the file cannot be read or carries none.
int ReadFileVersion(const char *path, uint16_t *majorOut, uint16_t *minorOut,
                    uint16_t *thirdOut, char *languageOut, int languageSize);

// Fills message `messageId` of `module` with the version of the file at `path` and
// delivers it to target: 0 none, below 0x10000 a window whose text it becomes, otherwise
// a buffer of kVersionTextSize characters. Each output may be null. The text's length.
uint16_t FormatModuleVersion(const char *path, ModuleHandle module, uint16_t messageId,
                             uintptr_t target, uint16_t *majorOut, uint16_t *minorOut,
                             uint16_t *thirdOut);

// The version number (major << 16 | minor) another library reports; 0 when it cannot be
// loaded or has no "IdentifyDLLVersion". The library is released again.
uint32_t QueryLibraryVersion(const char *libraryName);

// What IDENTIFYDLLVERSION last reported: major, minor and the letter (' ' for none).
struct ReportedVersion {
    uint16_t major;
    uint16_t minor;
    char letter;
};
ReportedVersion LastReportedVersion();
