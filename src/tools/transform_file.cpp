// Transform files (*.xfm): the header check, the reader, the writer and the Open dialog's
// check of a chosen name, and the two exports that give hosts the reader and writer.
#include "tools/transform_file.h"

#include <cstring>

#include "builtins/trig_units.h"
#include "errors/error_record.h"
#include "platform/files.h"
#include "resources/xfrmw.h"
#include "support/heap.h"
#include "support/messagebox.h"

namespace {

// ---- Accepted tags ----

constexpr int kMaxTags = 5;
constexpr int kHeaderBytes = 10;
constexpr char kWrittenTag[] = "qrv5";

// Built the first time a header is checked and kept for the library's lifetime, so a
// language library loaded later does not change which files are accepted.
struct TagList {
    bool built = false;
    int count = 0;
    char storage[128] = {};
    const char *tags[kMaxTags] = {};
};
TagList tagList;

void buildTagList() {
    if (tagList.built) return;
    tagList.built = true;
    if (LoadModuleString(stringModule, kMsgFileTags, tagList.storage,
                         sizeof tagList.storage) == 0)
        std::strcpy(tagList.storage, kWrittenTag);
    // Split in place at each ","; empty pieces are no tags (they would match any file).
    for (char *p = tagList.storage; *p && tagList.count < kMaxTags;) {
        char *end = p + std::strcspn(p, ",");
        bool last = *end == '\0';
        *end = '\0';
        if (end != p) tagList.tags[tagList.count++] = p;
        if (last) break;
        p = end + 1;
    }
}

char unitLetter(uint16_t units) {
    switch (units) {
    case TRIG_GRADS: return 'G';
    case TRIG_RADIANS: return 'R';
    default: return 'D';
    }
}

// Writes all of n bytes or fails.
bool writeAll(FileHandle file, const void *bytes, std::size_t n) {
    return n == 0 || WriteFileHandle(file, bytes, static_cast<uint32_t>(n)) == static_cast<int32_t>(n);
}

} // namespace

// ---- Header check ----

uint16_t CheckTransformHeader(FileHandle file) {
    buildTagList();
    if (SeekFileHandle(file, 0, SeekStart) != 0) return 0;

    char raw[kHeaderBytes + 2] = {};
    int32_t got = ReadFileHandle(file, raw, kHeaderBytes);
    raw[got > 0 ? got : 0] = '\0';
    char line[kHeaderBytes + 1] = {};
    std::memcpy(line, raw, kHeaderBytes);
    line[std::strcspn(line, "\r\n")] = '\0';
    std::size_t lineLength = std::strlen(line);
    // Past the header's line end. A file saved with bare line feeds (or carriage returns)
    // has a one-byte line end; skipping two would eat the transform's first character.
    std::size_t textStart = lineLength + 2;
    if (raw[lineLength] == '\n' || (raw[lineLength] == '\r' && raw[lineLength + 1] != '\n'))
        textStart = lineLength + 1;

    for (int i = 0; i < tagList.count; ++i) {
        std::size_t tagLength = std::strlen(tagList.tags[i]);
        if (std::strncmp(line, tagList.tags[i], tagLength) != 0) continue;
        uint16_t units = TRIG_DEGREES;
        if (line[tagLength] == 'G') units = TRIG_GRADS;
        else if (line[tagLength] == 'R') units = TRIG_RADIANS;
        if (SeekFileHandle(file, static_cast<int32_t>(textStart), SeekStart) < 0) return 0;
        return units;
    }
    return 0;
}

// ---- Reader ----

uint16_t ReadTransformFile(EvalGlobals *g, const char *fileName, char **textOut,
                           uint32_t *lengthOut) {
    if (textOut) *textOut = nullptr;
    if (lengthOut) *lengthOut = 0;
    if (!fileName || !textOut) return kErrCannotOpenFile;

    FileHandle file = OpenFileHandle(fileName, FileRead);
    if (!file) return kErrCannotOpenFile;

    uint16_t result = 0;
    char *buffer = nullptr;
    int32_t length = SeekFileHandle(file, 0, SeekEnd);
    if (length < 0) {
        result = kErrDisk;
    } else if (length >= kTransformFileLimit) {
        result = kErrFileTooLarge;
    } else if (!(buffer = LibNew<char>(static_cast<std::size_t>(length) + 1))) {
        result = kErrOutOfMemory;
    } else if (uint16_t units = CheckTransformHeader(file); units == 0) {
        result = kErrBadFileType;
    } else {
        // The unit goes through the export, as the editor's own unit changes do.
        InContext(g, [&] { return EVSETTRIGUNITS(units); });
        int32_t position = SeekFileHandle(file, 0, SeekCurrent);
        // A header without its line end leaves the position beyond the end: no text.
        int32_t wanted = position < length ? length - position : 0;
        int32_t got = wanted ? ReadFileHandle(file, buffer, static_cast<uint32_t>(wanted)) : 0;
        if (position < 0 || got != wanted) {
            result = kErrDisk;
        } else {
            buffer[got] = '\0';
            *textOut = buffer;
            if (lengthOut) *lengthOut = static_cast<uint32_t>(got);
            buffer = nullptr;
        }
    }
    LibFree(buffer);
    CloseFileHandle(file);
    return result;
}

// ---- Writer ----

uint16_t WriteTransformFile(EvalGlobals *g, WindowHandle owner, const char *text,
                            const char *fileName) {
    FileHandle file = fileName ? OpenFileHandle(fileName, FileWrite | FileCreate) : 0;
    if (!file) {
        ShowLibraryBox(owner, MessageIdText(kMsgError), kAlwaysShow, MB_ICONASTERISK | MB_OK,
                       HELP_NULL, MessageIdText(kMsgCannotSave), fileName ? fileName : "");
        return kErrDisk;
    }

    if (!text) text = "";
    std::size_t length = std::strlen(text);
    // An empty text gets no line end: reading the file back gives the empty text again.
    bool needsLineEnd = length > 0 && text[length - 1] != '\n' && text[length - 1] != '\r';
    const char header[] = {kWrittenTag[0], kWrittenTag[1], kWrittenTag[2], kWrittenTag[3],
                           unitLetter(GetTrigUnits(g)), '\r', '\n'};

    bool ok = writeAll(file, header, sizeof header) && writeAll(file, text, length) &&
              (!needsLineEnd || writeAll(file, "\r\n", 2));
    if (!CloseFileHandle(file)) ok = false;
    return ok ? 0 : kErrDisk;
}

// ---- Open dialog's check ----

uint16_t ValidateTransformFile(WindowHandle, const char *fileName) {
    FileHandle file = fileName ? OpenFileHandle(fileName, FileRead) : 0;
    if (file && CheckTransformHeader(file) != 0) {
        CloseFileHandle(file);
        return 1;
    }
    ShowLibraryBox(0, MessageIdText(kMsgFileSelectionError), kAlwaysShow,
                   MB_ICONEXCLAMATION | MB_OK | MB_TASKMODAL, HELP_NULL,
                   MessageIdText(file ? kMsgNotTransformFile : kMsgFileNotFound),
                   fileName ? fileName : "");
    if (file) CloseFileHandle(file);
    return 0;
}

// ---- Exports for hosts without the editor ----

extern "C" {

XFRM_API uint16_t EVREADTRANSFORMFILE(const char *fileName, char *textOut, uint32_t textSize,
                                      uint32_t *lengthOut) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    if (lengthOut) *lengthOut = 0;
    char *text = nullptr;
    uint32_t length = 0;
    uint16_t result = ReadTransformFile(g, fileName, &text, &length);
    if (result == 0) {
        if (!textOut || length >= textSize) {
            result = kErrFileTooLarge;
        } else {
            std::memcpy(textOut, text, length + 1);
            if (lengthOut) *lengthOut = length;
        }
    }
    LibFree(text);
    return result;
}

XFRM_API uint16_t EVWRITETRANSFORMFILE(WindowHandle owner, const char *text,
                                       const char *fileName) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    return WriteTransformFile(g, owner, text, fileName);
}

} // extern "C"
