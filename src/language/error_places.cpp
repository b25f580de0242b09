// Placing analyzer errors at the use of the symbol they name: a search of the parse
// buffer from the statement the error belongs to, past the analysed symbol's definition.
#include "language/error_places.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "errors/error_record.h"
#include "language/parse_buffer.h"

namespace {

bool placing = false; // library-wide: a statement run or check owns the parse buffer

// The parse buffer from a line on, as one text with its positions, so that a search can
// look across line ends. Comments and quoted texts are blanked out.
struct Flat {
    std::string text;
    std::vector<uint16_t> lines, offsets; // the position of each character
};

Flat flatten(StrList lines, uint16_t firstLine, uint16_t firstOffset) {
    Flat flat;
    for (uint32_t line = firstLine; line < kMaxParseLines && lines[line]; ++line) {
        const char *text = lines[line];
        bool quoted = false, comment = false;
        for (uint32_t i = 0; text[i] && i < kMaxParseLineLength; ++i) {
            char c = text[i];
            if (!quoted && (c == '\'' || c == ';')) comment = true;
            bool blank = comment || quoted || c == '"';
            if (c == '"') quoted = !quoted;
            if (line == firstLine && i < firstOffset) continue;
            flat.text.push_back(blank ? ' ' : c);
            flat.lines.push_back(static_cast<uint16_t>(line));
            flat.offsets.push_back(static_cast<uint16_t>(i));
        }
        flat.text.push_back('\n');
        flat.lines.push_back(static_cast<uint16_t>(line));
        flat.offsets.push_back(static_cast<uint16_t>(std::strlen(text)));
    }
    return flat;
}

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool sameLetters(const char *a, const char *b, std::size_t n, bool anyCase) {
    if (!anyCase) return std::strncmp(a, b, n) == 0;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The first whole word `word` at or after from; npos when there is none.
std::size_t findWord(const std::string &text, const std::string &word, std::size_t from,
                     bool anyCase) {
    if (word.empty()) return std::string::npos;
    for (std::size_t at = from; at + word.size() <= text.size(); ++at) {
        if (at > 0 && isWordChar(text[at - 1])) continue;
        if (!sameLetters(text.data() + at, word.c_str(), word.size(), anyCase)) continue;
        if (at + word.size() < text.size() && isWordChar(text[at + word.size()])) continue;
        return at;
    }
    return std::string::npos;
}

std::size_t skipBlanks(const std::string &text, std::size_t at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at;
}

// Past the "=" of the definition that begins at `at`: name, optional "(...)", "=".
std::size_t pastDefinition(const std::string &text, std::size_t at) {
    at = skipBlanks(text, at);
    if (at < text.size() && text[at] == '(') {
        int depth = 0;
        for (; at < text.size(); ++at) {
            if (text[at] == '(') ++depth;
            else if (text[at] == ')' && --depth == 0) break;
        }
        at = skipBlanks(text, at + 1);
    }
    if (at < text.size() && text[at] == '=' && (at + 1 >= text.size() || text[at + 1] != '='))
        return at + 1;
    return std::string::npos;
}

// The end of a match of pattern at `at`, blanks in the text skipped; npos if none.
std::size_t matchIgnoringBlanks(const std::string &text, std::size_t at,
                                const std::string &pattern) {
    for (char wanted : pattern) {
        at = skipBlanks(text, at);
        if (at >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[at])) !=
                std::tolower(static_cast<unsigned char>(wanted)))
            return std::string::npos;
        ++at;
    }
    return at;
}

// Where analysed's own text begins: past the "=" of its definition, found by its name or,
// for an assignment to the worksheet, by its left side; from when neither is found.
std::size_t definitionEnd(const std::string &text, const SymbolEntry *analysed,
                          std::size_t from) {
    if (!analysed || !analysed->name) return from;
    const std::string name = analysed->name;
    for (std::size_t at = findWord(text, name, from, false); at != std::string::npos;
         at = findWord(text, name, at + 1, false)) {
        std::size_t past = pastDefinition(text, at + name.size());
        if (past != std::string::npos) return past;
    }
    if (analysed->kind != SYMBOL_VARIABLE || !analysed->lval) return from;
    char written[128];
    EVBUILDEXPRSTR(analysed->lval, written, sizeof written);
    const std::string side = written;
    if (side.empty()) return from;
    for (std::size_t at = from; at < text.size(); ++at) {
        if (at > 0 && isWordChar(text[at - 1])) continue;
        std::size_t end = matchIgnoringBlanks(text, at, side);
        if (end == std::string::npos) continue;
        std::size_t past = pastDefinition(text, end);
        if (past != std::string::npos) return past;
    }
    return from;
}

} // namespace

SymbolPlacingScope::SymbolPlacingScope() : saved(placing) { placing = true; }
SymbolPlacingScope::~SymbolPlacingScope() { placing = saved; }

void PlaceSymbolUse(const SymbolEntry *analysed, const char *name) {
    if (!placing || !name || !*name) return;
    StrList lines = nullptr;
    GetParseBuff(&lines);
    if (!lines) return;
    const uint16_t offset = GetParseLineOffset();
    if (parseErrorLocation.line < offset) return;
    const auto line = static_cast<uint16_t>(parseErrorLocation.line - offset);
    for (uint32_t i = 0; i <= line; ++i)
        if (!lines[i]) return;
    Flat flat = flatten(lines, line, parseErrorLocation.column);
    std::size_t from = definitionEnd(flat.text, analysed, 0);
    std::size_t at = findWord(flat.text, name, from, false);
    if (at == std::string::npos) at = findWord(flat.text, name, from, true);
    if (at == std::string::npos) return;
    RecordParseErrorLocation(flat.lines[at], flat.offsets[at]);
}

void PlaceInStretch(const StringLoc &stretch, std::size_t prefixLength) {
    StrList lines = nullptr;
    GetParseBuff(&lines);
    if (!lines) return;
    std::size_t index = parseErrorLocation.column > prefixLength
                            ? parseErrorLocation.column - prefixLength
                            : 0;
    uint16_t line = stretch.startLine, offset = stretch.startOffset;
    for (;;) {
        const char *text = lines[line];
        if (!text) return;
        const std::size_t length = std::strlen(text);
        const bool last = line >= stretch.endLine;
        const std::size_t end = last ? std::min<std::size_t>(stretch.endOffset, length) : length;
        if (offset + index < end || last) {
            RecordParseErrorLocation(line, static_cast<uint16_t>(std::min(offset + index, end)));
            return;
        }
        index -= end > offset ? end - offset : 0;
        ++line;
        offset = 0;
    }
}
