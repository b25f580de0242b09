// The library's version: carried in its own file as a marker that the file reader finds
// again, reported by IDENTIFYDLLVERSION with message 10; and the version question put to
// other libraries.
#include "support/version.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "state/globals.h"
#include "support/diagnostics.h"

#ifndef XFRM_VERSION_MAJOR
// The three defaults apply together: a build that sets the major number must set the other two as
// well, or their macro names end up as text in the record and parseRecord rejects it.
#define XFRM_VERSION_MAJOR 0
#define XFRM_VERSION_MINOR 0
#define XFRM_VERSION_PATCH 0
#endif
// Two steps are needed because # does not expand its operand: XFRM_TEXT expands the version macro
// first, then XFRM_TEXT_OF turns the resulting number into text.
#define XFRM_TEXT_OF(x) #x
#define XFRM_TEXT(x) XFRM_TEXT_OF(x)

namespace {

// The version record of the library file: the marker, major.minor.third, and the
// language of its texts (U.S. English). Kept in a section of its own so that no build
// step drops it.
[[gnu::used, gnu::section(".xfrm_version")]] const char kVersionRecord[] =
    "XFRM-VERSION:" XFRM_TEXT(XFRM_VERSION_MAJOR) "." XFRM_TEXT(XFRM_VERSION_MINOR) "." XFRM_TEXT(
        XFRM_VERSION_PATCH) ";LANG:0409";

// This and kLanguageTag must match the literals in kVersionRecord, or the library's own record can
// no longer be found.
constexpr char kMarker[] = "XFRM-VERSION:";
constexpr char kLanguageTag[] = ";LANG:";

struct LanguageName {
    uint16_t id;
    const char *name;
};
constexpr LanguageName kLanguages[] = {
    {0x0000, "Language Neutral"},        {0x0407, "German (Germany)"},
    {0x0409, "English (United States)"}, {0x0809, "English (United Kingdom)"},
    {0x040A, "Spanish (Spain)"},         {0x040C, "French (France)"},
    {0x0410, "Italian (Italy)"},         {0x0413, "Dutch (Netherlands)"},
    {0x041D, "Swedish (Sweden)"},        {0x0807, "German (Switzerland)"},
};

const char *languageName(uint16_t id) {
    for (const LanguageName &language : kLanguages)
        if (language.id == id) return language.name;
    return "Unknown language";
}

// Zeros and a blank letter until IDENTIFYDLLVERSION has run; each call of it overwrites the value.
ReportedVersion lastReported{0, 0, ' '};

// A decimal number of at most 65535 at p; advances p.
bool readNumber(const char *&p, const char *end, uint16_t *out) {
    // Stopping after six digits keeps value at 999999 or less, so it cannot overflow before the
    // range check: 65535 passes, 65536 is refused.
    unsigned long value = 0;
    const char *start = p;
    while (p < end && *p >= '0' && *p <= '9' && p - start < 6) value = value * 10 + (*p++ - '0');
    if (p == start || value > 0xFFFF) return false;
    *out = static_cast<uint16_t>(value);
    return true;
}

struct FoundVersion {
    uint16_t major = 0, minor = 0, third = 0, language = 0;
};

// A version record starting at p (just past the marker); false when the text that follows
// the marker is not one.
bool parseRecord(const char *p, const char *end, FoundVersion *found) {
    // The end test comes before the dot is read, so p never reads past the buffer. A failure may
    // leave found partly filled; ReadFileVersion clears it when no record is found.
    if (!readNumber(p, end, &found->major) || p == end || *p++ != '.') return false;
    if (!readNumber(p, end, &found->minor) || p == end || *p++ != '.') return false;
    if (!readNumber(p, end, &found->third)) return false;
    std::size_t tagLength = std::strlen(kLanguageTag);
    // The language is optional: without the tag and four more characters the record still counts
    // and language stays 0. "2.1.3;LANG:0409" gives 2, 1, 3 and 0x0409.
    if (static_cast<std::size_t>(end - p) >= tagLength + 4 && std::memcmp(p, kLanguageTag, tagLength) == 0) {
        unsigned language = 0;
        // The four characters are copied into a string because sscanf needs a terminator, which
        // the file buffer does not have.
        if (std::sscanf(std::string(p + tagLength, 4).c_str(), "%4x", &language) == 1)
            found->language = static_cast<uint16_t>(language);
    }
    return true;
}

// Scans the file for the first version record, chunk by chunk.
bool findRecord(const char *path, FoundVersion *found) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    constexpr std::size_t kChunk = 1 << 20;
    // Must exceed the longest text parseRecord takes after the marker: three numbers of up to six
    // digits, two dots, the six-character tag and four hex digits make 30.
    constexpr std::size_t kKeep = 64; // a record cut by a chunk's end is read whole next time
    std::vector<char> buffer;
    std::vector<char> chunk(kChunk);
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(kChunk));
        // A short last read puts the stream in a failed state but still delivers bytes, so the
        // count decides whether there is anything to scan.
        std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        buffer.insert(buffer.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
        const char *begin = buffer.data();
        const char *end = begin + buffer.size();
        std::size_t markerLength = std::strlen(kMarker);
        for (const char *p = begin; end - p >= static_cast<std::ptrdiff_t>(markerLength);) {
            const void *hit = memmem(p, static_cast<std::size_t>(end - p), kMarker, markerLength);
            if (!hit) break;
            const char *after = static_cast<const char *>(hit) + markerLength;
            // Near the end of what was read, wait for the next chunk before deciding.
            if (in && end - after < static_cast<std::ptrdiff_t>(kKeep)) break;
            if (parseRecord(after, end, found)) return true;
            // A marker without a valid record after it, such as a bare copy of the marker text, is
            // skipped and the search goes on behind it.
            p = after;
        }
        // The tail kept is 64 + 13 = 77 bytes. A marker put off above has fewer than 64 bytes
        // after it, so it lies wholly within this tail, as does a marker cut by the chunk's end.
        if (buffer.size() > kKeep + markerLength)
            buffer.erase(buffer.begin(), buffer.end() - static_cast<std::ptrdiff_t>(kKeep + markerLength));
    }
    return false;
}

} // namespace

int ReadFileVersion(const char *path, uint16_t *majorOut, uint16_t *minorOut,
                    uint16_t *thirdOut, char *languageOut, int languageSize) {
    FoundVersion found;
    bool read = path && findRecord(path, &found);
    if (!read) found = FoundVersion{};
    if (majorOut) *majorOut = found.major;
    if (minorOut) *minorOut = found.minor;
    if (thirdOut) *thirdOut = found.third;
    if (languageOut && languageSize > 0) {
        // A name too long for the buffer is cut and terminated. A failed read gives an empty name,
        // while an unlisted language id gives "Unknown language".
        std::snprintf(languageOut, static_cast<std::size_t>(languageSize), "%s",
                      read ? languageName(found.language) : "");
    }
    return read ? 1 : 0;
}

uint16_t FormatModuleVersion(const char *path, ModuleHandle module, uint16_t messageId,
                             uintptr_t target, uint16_t *majorOut, uint16_t *minorOut,
                             uint16_t *thirdOut) {
    if (!path) {
        ReportAssertion("lpszFileName != NULL", "qrversn", __LINE__);
        return 0;
    }
    // Like the null path above, this returns 0 before the target or any output is written.
    if (module == 0) {
        ReportAssertion("hModule != 0", "qrversn", __LINE__);
        return 0;
    }
    uint16_t major = 0, minor = 0, third = 0;
    char language[kLanguageNameSize];
    // The result is not checked: an unreadable file goes on as version 0.0 with an empty language
    // name.
    ReadFileVersion(path, &major, &minor, &third, language, sizeof language);

    char message[kVersionTextSize];
    char text[kVersionTextSize] = "";
    if (LoadModuleString(module, messageId, message, sizeof message) > 0) {
        // The third number is shown as a letter: 1 + 96 is 'a', 3 gives 'c', and 0 gives a blank.
        char letter = third ? static_cast<char>(third + 96) : ' ';
        // The loaded message is the format itself, so its placeholders must take two integers, a
        // character and a string, in that order. If the message is missing, text stays empty but
        // the numbers are still handed out.
        int wanted = std::snprintf(text, sizeof text, message, major, minor, letter, language);
        if (wanted >= static_cast<int>(sizeof text))
            ReportAssertion("version text fits its buffer", "qrversn", __LINE__);
    }

    // target is either a window handle, below 0x10000, or the address of a character buffer; 0
    // means no text is delivered. The copy is not told the buffer's size, so the caller must
    // provide room for up to kVersionTextSize characters.
    if (target != 0 && target < 0x10000) {
        auto window = static_cast<WindowHandle>(target);
        if (IsPlatformWindow(window)) SetPlatformWindowText(window, text);
    } else if (target != 0) {
        std::memcpy(reinterpret_cast<char *>(target), text, std::strlen(text) + 1);
    }
    if (majorOut) *majorOut = major;
    if (minorOut) *minorOut = minor;
    if (thirdOut) *thirdOut = third;
    return static_cast<uint16_t>(std::strlen(text));
}

// Loads the library just long enough to ask it. The answer has the major number in the high word
// and the minor in the low; 0 covers a null name, a failed load and a missing export alike.
uint32_t QueryLibraryVersion(const char *libraryName) {
    if (!libraryName) return 0;
    void *library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) return 0;
    using Identify = uint32_t (*)(uint32_t, uint16_t *);
    auto identify = reinterpret_cast<Identify>(dlsym(library, "IdentifyDLLVersion"));
    // The loader also searches the library's dependencies; only its own export answers.
    Dl_info owner{};
    link_map *map = nullptr;
    // dladdr names the file that holds the function and the link map names the file opened; if
    // they differ, the symbol came from a dependency and is dropped.
    if (identify && (!dladdr(reinterpret_cast<void *>(identify), &owner) ||
                     dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map || !owner.dli_fname ||
                     std::strcmp(owner.dli_fname, map->l_name) != 0))
        identify = nullptr;
    // The call must come before dlclose, which may unmap the function's code. The zero target and
    // null pointer ask for the number alone.
    uint32_t version = identify ? identify(0, nullptr) : 0;
    dlclose(library);
    return version;
}

ReportedVersion LastReportedVersion() { return lastReported; }

extern "C" XFRM_API uint32_t IDENTIFYDLLVERSION(uintptr_t target, uint16_t *lengthOut) {
    ModuleHandle module = stringModule ? stringModule : ownInstance;
    const char *path = ModuleFileName(module);
    // An empty path is reported but does not stop the call.
    if (!*path) ReportAssertion("module file name found", "qrvers2", __LINE__);
    uint16_t major = 0, minor = 0, third = 0;
    uint16_t length = FormatModuleVersion(path, module, 10, target, &major, &minor, &third);
    lastReported = {major, minor, third ? static_cast<char>(third + 96) : ' '};
    if (lengthOut) *lengthOut = length;
    // Version 2.5 returns 0x00020005; the third number is left out and is available through
    // LastReportedVersion.
    return static_cast<uint32_t>(major) << 16 | minor;
}
