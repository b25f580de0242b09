// The parse buffer: the library-wide array of lines with its region and current position,
// the character reader of both lexers, parse error locations and stretch copies.
#include "language/parse_buffer.h"

#include <cstdio>
#include <cstring>

#include "errors/error_record.h"
#include "support/heap.h"
#include "support/messagebox.h"

namespace {

// Keeps the one shared parse state and turns it into characters for the lexers. A caller installs
// a line array, sets region and position, and ReadRegionChar then advances the position, with a
// cache sparing it a fresh line search and length count per character. The stretch routines
// instead walk a given range with their own position, so they leave the reader where it was. Line
// arrays are borrowed, never copied or freed here, and must outlive their use as the buffer.
struct Position {
    uint16_t line;
    uint16_t offset;
};

// The line under the current position, found again whenever the buffer or the position is
// set from outside; a line array only says where it ends by its null entry.
struct LineCache {
    // False forces a new search; true with a null text is a remembered answer too, namely that the
    // line lies past the end.
    bool valid;
    uint16_t index;
    const char *text; // null past the last line
    uint32_t length;
};

// The parse buffer: library-wide, as parsing is never nested.
struct ParseBufferState {
    StrList parseBuffer = nullptr; // the lines being parsed
    Position regionStart = {0, 0}; // the region the reader may read ...
    Position regionEnd = {0, 0};   // ... up to, not including, this place
    Position current = {0, 0};     // the reader's place
    uint16_t parseLineOffset = 0;  // added to line numbers of reported places
    LineCache cache = {};
};
ParseBufferState parse;

// Checks every entry on the way, so an index beyond the terminator gives null: with three lines,
// index 5 stops at entry 3.
const char *lineAt(StrList lines, uint16_t index) {
    if (!lines) return nullptr;
    for (uint16_t i = 0; i < index; ++i)
        if (!lines[i]) return nullptr;
    return lines[index];
}

const LineCache &currentLine() {
    if (!parse.cache.valid || parse.cache.index != parse.current.line) {
        const char *text;
        if (parse.cache.valid && parse.cache.text && parse.cache.index + 1 == parse.current.line)
            text = parse.parseBuffer[parse.current.line]; // the entry after a line always exists
        else
            text = lineAt(parse.parseBuffer, parse.current.line);
        const auto length = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
        parse.cache = {true, parse.current.line, text, length};
    }
    return parse.cache;
}

// Orders by line first, then offset, and is false at the end itself, so stretches are half-open.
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
        // With lines "ab" and "cd", the stretch (0,1) to (1,1) visits b and c. The UINT16_MAX test
        // keeps the offset from wrapping to 0 and walking the same line forever.
        if (p.offset < length && p.offset != UINT16_MAX) {
            visit(text[p.offset]);
            ++p.offset;
        } else {
            // An end offset beyond its line's length simply stops at that line's end, because the
            // next line is no longer before the end.
            text = lines[++p.line];
            length = text ? std::strlen(text) : 0;
            p.offset = 0;
        }
    }
}

// A fixed set, unlike isspace, which depends on the locale and needs an unsigned char value.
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
    parse.parseBuffer = lines;
    // The same line number in another array is another text, so the cached pointer and length
    // cannot be kept.
    parse.cache.valid = false;
}

int16_t GetParseBuff(StrList *out) {
    if (!out) return ReportBadParameters("GetParseBuff");
    *out = parse.parseBuffer;
    return 0;
}

int16_t EVGetCurrentLineAndOffset(uint16_t *lineOut, uint16_t *offsetOut) {
    if (!lineOut || !offsetOut) return ReportBadParameters("EVGetCurrentLineAndOffset");
    *lineOut = parse.current.line;
    *offsetOut = parse.current.offset;
    return 0;
}

// The line is not checked against the buffer; if it lies past the last line, the reader returns
// -1.
int16_t EVSetCurrentLineAndOffset(int16_t line, int16_t offset) {
    if (line < 0 || offset < 0) return ReportBadParameters("EVSetCurrentLineAndOffset");
    parse.current = {static_cast<uint16_t>(line), static_cast<uint16_t>(offset)};
    parse.cache.valid = false;
    return 0;
}

int16_t SetParseLine(int16_t which, int16_t line) {
    if (which != 0 && which != 1) return ReportBadParameters("SetParseLine");
    Position &p = which == 0 ? parse.regionStart : parse.regionEnd;
    int16_t previous = static_cast<int16_t>(p.line);
    // SetParseLine(1, 7) returns the old end line, which the caller can pass back later to restore
    // it; SetParseLine(1, -1) then returns 7.
    if (line != -1) p.line = static_cast<uint16_t>(line);
    return previous;
}

int16_t SetParseOffset(int16_t which, int16_t offset) {
    if (which != 0 && which != 1) return ReportBadParameters("SetParseOffset");
    Position &p = which == 0 ? parse.regionStart : parse.regionEnd;
    int16_t previous = static_cast<int16_t>(p.offset);
    if (offset != -1) p.offset = static_cast<uint16_t>(offset);
    return previous;
}

int16_t EVGetParseStringLoc(StringLoc *out) {
    if (!out) return ReportBadParameters("EVGetParseStringLoc");
    const Position &start = parse.regionStart, &end = parse.regionEnd;
    *out = {start.line, start.offset, end.line, end.offset};
    return 0;
}

// Neither the current position nor the cache moves, so a caller that wants to read from the region
// start must set the position as well.
int16_t EVSetParseStringLoc(const StringLoc *loc) {
    if (!loc) return ReportBadParameters("EVSetParseStringLoc");
    parse.regionStart = {loc->startLine, loc->startOffset};
    parse.regionEnd = {loc->endLine, loc->endOffset};
    return 0;
}

uint16_t GetParseLineOffset() { return parse.parseLineOffset; }

uint16_t SetParseLineOffset(uint16_t offset) {
    uint16_t previous = parse.parseLineOffset;
    parse.parseLineOffset = offset;
    return previous;
}

int16_t ReadRegionChar() {
    Position &current = parse.current;
    // The end is matched exactly, so it must be a place the reader actually reaches; a position
    // already beyond it reads on until the buffer ends.
    if (current.line == parse.regionEnd.line && current.offset == parse.regionEnd.offset)
        return -1;
    const LineCache &line = currentLine();
    if (!line.text) return -1;
    // Offsets are 16-bit: the rest of a longer line reads as its end.
    if (current.offset < line.length && current.offset != UINT16_MAX)
        return static_cast<unsigned char>(line.text[current.offset++]);
    // The cache is left one line behind on purpose: the next currentLine call sees the difference
    // and takes its one-step path.
    ++current.line;
    current.offset = 0;
    return '\n';
}

void RecordParseErrorLocation(uint16_t line, uint16_t offset) {
    EVSetCurrentLineAndOffset(static_cast<int16_t>(line), static_cast<int16_t>(offset));
    parseErrorLocation.line = static_cast<uint16_t>(parse.parseLineOffset + parse.current.line);
    parseErrorLocation.column = parse.current.offset;
}

const char *CurrentParseLineText() { return currentLine().text; }

// Shares its walk with AppendStringWithParseStr, so the count is exactly the number of characters
// that one appends.
int32_t GetParseBuffSize(StrList lines, const StringLoc *loc) {
    if (!lines || !loc) return ReportBadParameters("GetParseBuffSize");
    int32_t count = 0;
    walkStretch(lines, loc, [&](char) { ++count; });
    return count;
}

// The caller provides room for the existing text, the stretch and a terminator. With no parse
// buffer the text stays as it is.
int16_t AppendStringWithParseStr(char *buffer, const StringLoc *loc) {
    if (!buffer || !loc) return ReportBadParameters("AppendStringWithParseStr");
    char *end = buffer + std::strlen(buffer);
    walkStretch(parse.parseBuffer, loc, [&](char c) { *end++ = c; });
    *end = '\0';
    return 0;
}

char *EVCreateStrFromStringLoc(const StringLoc *loc) {
    if (!loc) {
        ReportBadParameters("EVCreateStrFromStringLoc");
        return nullptr;
    }
    // Testing for a missing buffer here avoids the parameter box and its -1 size; the result is
    // then an empty text.
    int32_t size = parse.parseBuffer ? GetParseBuffSize(parse.parseBuffer, loc) : 0;
    // The append looks for a terminator in this new block, so it relies on LibNew returning zeroed
    // memory.
    auto *text = LibNew<char>(static_cast<std::size_t>(size) + 1);
    if (!text) return nullptr;
    if (parse.parseBuffer) AppendStringWithParseStr(text, loc);
    char *out = text;
    // Compacts in place, as out never overtakes in: "a + b" becomes "a+b". White space inside
    // quoted text goes too.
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
        // Line indexes count from 0, so index 32767 is the first one too many, while a length of
        // exactly 32767 still passes.
        if (line < kMaxParseLines && length <= kMaxParseLineLength) continue;
        uint16_t column = static_cast<uint16_t>(line < kMaxParseLines ? kMaxParseLineLength : 0);
        uint16_t at = static_cast<uint16_t>(line < kMaxParseLines ? line : kMaxParseLines);
        // Written directly instead of through RecordParseErrorLocation, so the reader's current
        // position is not moved.
        parseErrorLocation.line = static_cast<uint16_t>(at + GetParseLineOffset());
        parseErrorLocation.column = column;
        char text[80];
        // Keeps at most 79 characters plus the terminator; when there are too many lines the text
        // is empty.
        std::snprintf(text, sizeof text, "%.*s", 79, line < kMaxParseLines ? lines[line] : "");
        Fail(g, ErrorClass::ParseFailure, kErrSyntax, text);
        return 1;
    }
    return 0;
}
