// The parse buffer: the library-wide array of lines with its region and current position,
// the character reader of both lexers, parse error locations and stretch copies.
#include "language/parse_buffer.h"

#include <cstdio>
#include <cstring>

#include "errors/error_record.h"
#include "support/heap.h"
#include "support/messagebox.h"

namespace {

struct Position {
    uint16_t line;
    uint16_t offset;
};

StrList parseBuffer = nullptr;
Position regionStart = {0, 0};
Position regionEnd = {0, 0};
Position current = {0, 0};
uint16_t parseLineOffset = 0;

// The line under the current position, found again whenever the buffer or the position is
// set from outside; a line array only says where it ends by its null entry.
struct LineCache {
    bool valid;
    uint16_t index;
    const char *text; // null past the last line
    uint32_t length;
} cache = {};

const char *lineAt(StrList lines, uint16_t index) {
    if (!lines) return nullptr;
    for (uint16_t i = 0; i < index; ++i)
        if (!lines[i]) return nullptr;
    return lines[index];
}

const LineCache &currentLine() {
    if (!cache.valid || cache.index != current.line) {
        const char *text;
        if (cache.valid && cache.text && cache.index + 1 == current.line)
            text = parseBuffer[current.line]; // the entry after a line always exists
        else
            text = lineAt(parseBuffer, current.line);
        cache = {true, current.line, text, text ? static_cast<uint32_t>(std::strlen(text)) : 0};
    }
    return cache;
}

bool before(Position p, Position end) {
    return p.line < end.line || (p.line == end.line && p.offset < end.offset);
}

// Walks a stretch of `lines` character by character, line ends skipped.
template <typename Visit> void walkStretch(StrList lines, const StringLoc *loc, Visit visit) {
    Position p = {loc->startLine, loc->startOffset};
    Position end = {loc->endLine, loc->endOffset};
    const char *text = lineAt(lines, p.line);
    std::size_t length = text ? std::strlen(text) : 0;
    while (text && before(p, end)) {
        if (p.offset < length && p.offset != UINT16_MAX) {
            visit(text[p.offset]);
            ++p.offset;
        } else {
            text = lines[++p.line];
            length = text ? std::strlen(text) : 0;
            p.offset = 0;
        }
    }
}

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

int16_t ReportBadParameters(const char *routine) {
    QRMessageBox(0, "MSGBOX", kAlwaysShow, MB_OK, HELP_NULL, "BAD PARAMETER(S) PASSED TO %s",
                 routine);
    return -1;
}

int16_t EVSetParseBuff(StrList lines) {
    if (!lines) return ReportBadParameters("EVSetParseBuff");
    RestoreParseBuff(lines);
    return 0;
}

void RestoreParseBuff(StrList lines) {
    parseBuffer = lines;
    cache.valid = false;
}

int16_t GetParseBuff(StrList *out) {
    if (!out) return ReportBadParameters("GetParseBuff");
    *out = parseBuffer;
    return 0;
}

int16_t EVGetCurrentLineAndOffset(uint16_t *lineOut, uint16_t *offsetOut) {
    if (!lineOut || !offsetOut) return ReportBadParameters("EVGetCurrentLineAndOffset");
    *lineOut = current.line;
    *offsetOut = current.offset;
    return 0;
}

int16_t EVSetCurrentLineAndOffset(int16_t line, int16_t offset) {
    if (line < 0 || offset < 0) return ReportBadParameters("EVSetCurrentLineAndOffset");
    current = {static_cast<uint16_t>(line), static_cast<uint16_t>(offset)};
    cache.valid = false;
    return 0;
}

int16_t SetParseLine(int16_t which, int16_t line) {
    if (which != 0 && which != 1) return ReportBadParameters("SetParseLine");
    Position &p = which == 0 ? regionStart : regionEnd;
    int16_t previous = static_cast<int16_t>(p.line);
    if (line != -1) p.line = static_cast<uint16_t>(line);
    return previous;
}

int16_t SetParseOffset(int16_t which, int16_t offset) {
    if (which != 0 && which != 1) return ReportBadParameters("SetParseOffset");
    Position &p = which == 0 ? regionStart : regionEnd;
    int16_t previous = static_cast<int16_t>(p.offset);
    if (offset != -1) p.offset = static_cast<uint16_t>(offset);
    return previous;
}

int16_t EVGetParseStringLoc(StringLoc *out) {
    if (!out) return ReportBadParameters("EVGetParseStringLoc");
    *out = {regionStart.line, regionStart.offset, regionEnd.line, regionEnd.offset};
    return 0;
}

int16_t EVSetParseStringLoc(const StringLoc *loc) {
    if (!loc) return ReportBadParameters("EVSetParseStringLoc");
    regionStart = {loc->startLine, loc->startOffset};
    regionEnd = {loc->endLine, loc->endOffset};
    return 0;
}

uint16_t GetParseLineOffset() { return parseLineOffset; }

uint16_t SetParseLineOffset(uint16_t offset) {
    uint16_t previous = parseLineOffset;
    parseLineOffset = offset;
    return previous;
}

int16_t ReadRegionChar() {
    if (current.line == regionEnd.line && current.offset == regionEnd.offset) return -1;
    const LineCache &line = currentLine();
    if (!line.text) return -1;
    // Offsets are 16-bit: the rest of a longer line reads as its end.
    if (current.offset < line.length && current.offset != UINT16_MAX)
        return static_cast<unsigned char>(line.text[current.offset++]);
    ++current.line;
    current.offset = 0;
    return '\n';
}

void RecordParseErrorLocation(uint16_t line, uint16_t offset) {
    EVSetCurrentLineAndOffset(static_cast<int16_t>(line), static_cast<int16_t>(offset));
    parseErrorLocation.line = static_cast<uint16_t>(parseLineOffset + current.line);
    parseErrorLocation.column = current.offset;
}

const char *CurrentParseLineText() { return currentLine().text; }

int32_t GetParseBuffSize(StrList lines, const StringLoc *loc) {
    if (!lines || !loc) return ReportBadParameters("GetParseBuffSize");
    int32_t count = 0;
    walkStretch(lines, loc, [&](char) { ++count; });
    return count;
}

int16_t AppendStringWithParseStr(char *buffer, const StringLoc *loc) {
    if (!buffer || !loc) return ReportBadParameters("AppendStringWithParseStr");
    char *end = buffer + std::strlen(buffer);
    walkStretch(parseBuffer, loc, [&](char c) { *end++ = c; });
    *end = '\0';
    return 0;
}

char *EVCreateStrFromStringLoc(const StringLoc *loc) {
    if (!loc) {
        ReportBadParameters("EVCreateStrFromStringLoc");
        return nullptr;
    }
    int32_t size = parseBuffer ? GetParseBuffSize(parseBuffer, loc) : 0;
    auto *text = LibNew<char>(static_cast<std::size_t>(size) + 1);
    if (!text) return nullptr;
    if (parseBuffer) AppendStringWithParseStr(text, loc);
    char *out = text;
    for (const char *in = text; *in; ++in)
        if (!isWhiteSpace(*in)) *out++ = *in;
    *out = '\0';
    return text;
}

void FreeParseStr(char *text) { LibFree(text); }

int16_t CheckParseLimits(EvalGlobals *g, StrList lines) {
    if (!lines) return 0;
    for (uint32_t line = 0; lines[line]; ++line) {
        std::size_t length = std::strlen(lines[line]);
        if (line < kMaxParseLines && length <= kMaxParseLineLength) continue;
        uint16_t column = static_cast<uint16_t>(line < kMaxParseLines ? kMaxParseLineLength : 0);
        uint16_t at = static_cast<uint16_t>(line < kMaxParseLines ? line : kMaxParseLines);
        parseErrorLocation.line = static_cast<uint16_t>(at + GetParseLineOffset());
        parseErrorLocation.column = column;
        char text[80];
        std::snprintf(text, sizeof text, "%.*s", 79, line < kMaxParseLines ? lines[line] : "");
        Fail(g, ErrorClass::ParseFailure, kErrSyntax, text);
        return 1;
    }
    return 0;
}
