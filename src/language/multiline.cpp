// Multi-line input: splitting a text into lines and back, and the parse entry points that
// run the expression parser over a stretch of lines.
#include <cstring>

#include "errors/error_record.h"
#include "language/lexer.h"
#include "language/parse_buffer.h"
#include "language/parse_nodes.h"
#include "language/parser.h"
#include "support/heap.h"

// Cuts a text at its carriage returns into lines that all sit in one heap block, and runs
// ParseStatements over such lines. ParseText is the full path: split, check limits, install the
// lines, hand the whole region to EVParseLines, then put back the caller's state and free the
// block. Parsing works on shared buffer, region and position state, so each parse routine saves
// what it changes and restores it before returning.
int16_t CreateStrList(EvalGlobals *g, const char *text, StrList *lines, void **handle) {
    if (!text || !lines || !handle) return ReportBadParameters("CreateStrList");
    std::size_t length = std::strlen(text);
    std::size_t returns = 0;
    for (const char *p = text; *p; ++p) returns += *p == '\r';
    // One block: the line array, then the copy of the text that the lines point into.
    std::size_t arrayBytes = (returns + 2) * sizeof(char *);
    auto *block = LibNew<char>(arrayBytes + length + 1);
    if (!block) {
        Fail(g, ErrorClass::ParseFailure, kErrOutOfMemory, nullptr);
        return 1;
    }
    auto *array = reinterpret_cast<char **>(block);
    char *copy = block + arrayBytes;
    std::memcpy(copy, text, length + 1);
    std::size_t n = 0;
    array[n++] = copy;
    for (char *p = copy; *p; ++p) {
        if (*p != '\r') continue;
        *p = '\0';
        // Stepping onto the line feed makes CR LF count as one break: "a\r\nb" gives "a" and "b",
        // while a text ending in a break gives a last empty line.
        if (p[1] == '\n') *++p = '\0';
        array[n++] = p + 1;
    }
    array[n] = nullptr;
    *lines = array;
    *handle = block;
    return 0;
}

int16_t DestroyStrList(const char *text, uint16_t, void **handle) {
    if (!text || !handle) return ReportBadParameters("DestroyStrList");
    LibFree(*handle);
    *handle = nullptr;
    return 0;
}

int16_t EVParseLines(EvalGlobals *g, const StringLoc *loc) {
    // The fields are unsigned but must fit a signed 16-bit position, so 32768 or more turns
    // negative here and is refused before any state changes.
    if (!loc || static_cast<int16_t>(loc->startLine) < 0 ||
        static_cast<int16_t>(loc->startOffset) < 0 || static_cast<int16_t>(loc->endLine) < 0 ||
        static_cast<int16_t>(loc->endOffset) < 0)
        return ReportBadParameters("EVParseLines");
    StrList savedBuffer = nullptr;
    uint16_t savedLine = 0, savedOffset = 0;
    GetParseBuff(&savedBuffer);
    EVGetCurrentLineAndOffset(&savedLine, &savedOffset);

    EVSetParseStringLoc(loc);
    EVSetCurrentLineAndOffset(static_cast<int16_t>(loc->startLine),
                              static_cast<int16_t>(loc->startOffset));
    ClearError(g);
    ClearPendingNodes();
    ResetLexer();
    uint16_t result = ParseStatements(g);

    RestoreParseBuff(savedBuffer);
    EVSetCurrentLineAndOffset(static_cast<int16_t>(savedLine), static_cast<int16_t>(savedOffset));
    return static_cast<int16_t>(result);
}

int16_t ParseText(EvalGlobals *g, const char *text) {
    if (!text) return ReportBadParameters("CreateStrList");
    // DestroyStrList ignores this length, so its narrowing to 16 bits has no effect.
    uint16_t length = static_cast<uint16_t>(std::strlen(text));
    StrList lines = nullptr;
    void *handle = nullptr;
    if (int16_t status = CreateStrList(g, text, &lines, &handle)) return status;
    // This must precede the region setup: within the limits, the last line number and its length
    // fit the 16-bit fields and pass the sign test in EVParseLines.
    if (CheckParseLimits(g, lines)) {
        DestroyStrList(text, length, &handle);
        return 1;
    }

    StrList savedBuffer = nullptr;
    StringLoc savedRegion = {};
    GetParseBuff(&savedBuffer);
    // EVParseLines leaves its region set, so the caller's region has to be remembered here.
    EVGetParseStringLoc(&savedRegion);

    uint16_t last = 0;
    while (lines[last + 1]) ++last;
    // For "a\rbc" the region is {0, 0, 1, 2}, ending just after the c.
    StringLoc whole = {0, 0, last, static_cast<uint16_t>(std::strlen(lines[last]))};
    RestoreParseBuff(lines);
    ClearError(g);
    int16_t result = EVParseLines(g, &whole);

    // The caller's buffer goes back before the block is freed, or the parse buffer would point at
    // released lines.
    RestoreParseBuff(savedBuffer);
    EVSetParseStringLoc(&savedRegion);
    DestroyStrList(text, length, &handle);
    return result;
}

int16_t ParseLineArray(EvalGlobals *g, StrList lines) {
    StrList savedBuffer = nullptr;
    uint16_t savedLine = 0, savedOffset = 0;
    GetParseBuff(&savedBuffer);
    EVGetCurrentLineAndOffset(&savedLine, &savedOffset);

    if (EVSetParseBuff(lines) != 0) return 1;
    if (CheckParseLimits(g, lines)) {
        RestoreParseBuff(savedBuffer);
        return 1;
    }
    // Only the position is reset; reading still stops at the region end already in force.
    EVSetCurrentLineAndOffset(0, 0);
    ClearError(g);
    ResetLexer();
    uint16_t result = ParseStatements(g);

    RestoreParseBuff(savedBuffer);
    EVSetCurrentLineAndOffset(static_cast<int16_t>(savedLine), static_cast<int16_t>(savedOffset));
    return static_cast<int16_t>(result);
}
