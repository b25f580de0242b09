// The statement scanner: words of the parse region and their token codes, and the
// conversion of decimal-comma separators before a program is scanned.
#include "language/statement_scanner.h"

#include <cstring>
#include <iterator>

#include "state/globals.h"
#include "language/parse_buffer.h"
#include "language/statement_records.h"
#include "platform/platform.h"
#include "resources/xfrmw.h"
#include "support/intl.h"
#include "support/messagebox.h"

namespace {

// Turns the parse region into grammar tokens, one per call. NextStatementToken finds where a word
// starts and ends, sets the read position to that end and passes the stretch to ClassifyWord,
// which folds the case, picks the code and notes the location in statementState.token for the
// record builders. Words are split at white space, equals signs and semicolons, the last of which
// open comments running to the end of the line. NormalizeSeparators has to come first, because the
// scanner would take a list semicolon for the start of a comment.
bool isWhiteSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Lower case in the ANSI character set: A-Z and the accented capitals (but not the
// multiplication sign).
char lowerAnsi(char c) {
    // A plain char may be signed, which would make the accented capitals negative and put them
    // outside the second range.
    auto u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
        return static_cast<char>(u + 0x20);
    return c;
}

StringLoc currentPosition() {
    StringLoc p = {};
    EVGetCurrentLineAndOffset(&p.startLine, &p.startOffset);
    return p;
}

// ============================================================================
// Words
// ============================================================================

// ORDER: the keyword rows of the word table; case-folded spellings.
struct Keyword {
    const char *word;
    int token;
};
constexpr Keyword kKeywords[] = {
    {"if", STMT_IF},     {"then", STMT_THEN}, {"else", STMT_ELSE}, {"end", STMT_END},
    {"for", STMT_FOR},   {"to", STMT_TO},     {"in", STMT_IN},     {"step", STMT_STEP},
    {"do", STMT_DO},
};
static_assert(std::size(kKeywords) == 9, "nine keywords");

int classifyFolded(const char *word) {
    // The first character alone decides here, so an unbroken word such as (a+b) gives STMT_LPAREN
    // with a location spanning the whole word.
    switch (word[0]) {
    case '(': return STMT_LPAREN;
    case ')': return STMT_RPAREN;
    case ',': return STMT_COMMA;
    case '=': return STMT_EQ;
    }
    for (const Keyword &keyword : kKeywords)
        if (std::strcmp(word, keyword.word) == 0) return keyword.token;
    return STMT_TEXT;
}

bool storesLocation(int token) {
    return token == STMT_TEXT || token == STMT_LPAREN || token == STMT_RPAREN ||
           token == STMT_COMMA || token == STMT_EQ || token == STMT_IF ||
           token == STMT_TOOLONG;
}

} // namespace

int ClassifyWord(const StringLoc &loc) {
    StrList lines = nullptr;
    GetParseBuff(&lines);
    int token;
    // A word never holds white space, so its length is what the buffer must take.
    if (lines && GetParseBuffSize(lines, &loc) >= kStatementWordSize) {
        token = STMT_TOOLONG;
    } else {
        char word[kStatementWordSize] = {};
        if (lines) AppendStringWithParseStr(word, &loc);
        char *out = word;
        for (const char *in = word; *in; ++in)
            if (!isWhiteSpace(static_cast<unsigned char>(*in))) *out++ = lowerAnsi(*in);
        *out = '\0';
        token = classifyFolded(word);
    }
    StmtRecord *record = statementState.token;
    // For the remaining keywords the record goes on describing an earlier word.
    if (record && storesLocation(token)) {
        record->loc = loc;
        if (token == STMT_TEXT) {
            record->type = STATEMENT_TEXT;
            record->genText = nullptr;
        }
    }
    return token;
}

int NextStatementToken() {
    StringLoc start = currentPosition(); // the start candidate
    StringLoc beforeChar = start;        // where the character just read stood
    int c = ReadRegionChar();
    if (c < 0) return STMT_EOF;
    bool begun = false;
    StringLoc end = {};
    for (;;) {
        if (c == ';') {
            // A comment directly behind a word first ends that word; the next call meets the
            // semicolon again with nothing begun and skips the comment.
            if (begun) {
                end = beforeChar;
                break;
            }
            while (c != '\n') {
                c = ReadRegionChar();
                if (c < 0) return STMT_EOF;
            }
            start = currentPosition();
        } else if (statementState.wordEndedAtEquals) {
            statementState.wordEndedAtEquals = false;
            begun = true;
            end = currentPosition();
            break;
        } else if (isWhiteSpace(c)) {
            if (begun) {
                end = beforeChar;
                break;
            }
            start = currentPosition();
        } else if (c == '=') {
            // For a=b the first call stops before the sign and returns a, the second returns the
            // sign alone, the third b.
            if (begun) {
                statementState.wordEndedAtEquals = true;
                end = beforeChar;
            } else {
                begun = true;
                end = currentPosition();
            }
            break;
        } else {
            begun = true;
        }
        beforeChar = currentPosition();
        c = ReadRegionChar();
        // The region may end within a word, which then counts as complete, or in trailing white
        // space, where nothing has begun and the result is STMT_EOF.
        if (c < 0) {
            end = beforeChar;
            break;
        }
    }
    if (!begun) return STMT_EOF;
    // currentPosition fills only the start fields, so the end of the word is read from the start
    // fields of end.
    StringLoc word = {start.startLine, start.startOffset, end.startLine, end.startOffset};
    // Steps back over a delimiter that was read just to find the end, so the next call sees it
    // again.
    EVSetCurrentLineAndOffset(static_cast<int16_t>(end.startLine),
                              static_cast<int16_t>(end.startOffset));
    return ClassifyWord(word);
}

// ============================================================================
// Separators
// ============================================================================

void NormalizeSeparators() {
    char decimal = DecimalSeparator(nullptr, 0);
    char list = ListSeparator(nullptr, 0);
    if (decimal == '.' && list == ',') return;
    if (decimal != ',' || list != ';') {
        char *caption = LoadText(stringModule, kMsgError, 64);
        char *text = LoadText(stringModule, kMsgSeparators, 512);
        if (caption && text)
            SystemMessageBox(0, text, caption, MB_OK | MB_ICONEXCLAMATION, HELP_KEEP);
        FreeText(caption);
        FreeText(text);
        return;
    }
    StrList lines = nullptr;
    GetParseBuff(&lines);
    if (!lines) return;
    int16_t lastLine = SetParseLine(1, -1);
    // The last line is included, and a null entry stops the loop earlier.
    for (int32_t i = 0; i <= static_cast<uint16_t>(lastLine) && lines[i]; ++i) {
        char *line = lines[i];
        std::size_t length = std::strlen(line);
        // Decimal commas must go before the semicolons are turned into commas. This way 1,5;2
        // becomes 1.5;2 and then 1.5,2; in the reverse order it would pass through 1,5,2 and end
        // as 1.5.2. A digit on either side is enough, so ,5 becomes .5 while the comma in a,b
        // stays.
        for (std::size_t k = 0; k < length; ++k)
            if (line[k] == ',' &&
                ((k > 0 && isDigit(line[k - 1])) || (k + 1 < length && isDigit(line[k + 1]))))
                line[k] = '.';
        for (std::size_t k = 0; k < length; ++k)
            if (line[k] == ';') line[k] = ',';
    }
}
