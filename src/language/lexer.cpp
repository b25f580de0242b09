// The expression lexer: the character reader with comment removal and pushback, and a
// longest-match scanner that reads exactly as far as some pattern can still go.
#include "language/lexer.h"

#include "language/parse_buffer.h"
#include "language/tree.h"

namespace {

// The reader's state: library-wide, as parsing is never nested.
struct LexerState {
    // TOKEN_OTHER hands out a pointer to this buffer, so its value lasts only until a later token
    // is stored here.
    char tokenText[kTokenTextSize];  // the token being scanned
    // A scan reads from here before it reads the region, so giving back what it took cannot
    // overfill an array as long as Scan::chars.
    int16_t pushback[kTokenTextSize]; // characters given back, read again last first
    int pushCount = 0;
    int16_t lastChar = ' ';           // the character read last
};
LexerState lexer;

// Operator codes of RELOP as constant one-character texts.
constexpr char kLess[] = "<";
constexpr char kGreater[] = ">";
constexpr char kEqual[] = "=";
// Each relation has one code however it is spelled: "<=", "=<" and ".le." all give this text.
constexpr char kLessEqual[] = "\xF3";
constexpr char kGreaterEqual[] = "\xF2";
constexpr char kNotEqual[] = "#";

enum CharClass : uint8_t {
    CC_OTHER, CC_END, CC_SPACE, CC_DIGIT, CC_LETTER, CC_DOT, CC_QUOTE, CC_LESS, CC_GREATER,
    CC_EQUAL, CC_BANG, CC_STAR, CC_SINGLE, // a one-character token of its own
};

// Scan::kStop falls to CC_OTHER, which is what ends the name loop in NextToken when the buffer is
// full.
constexpr CharClass classOf(int c) {
    if (c == 0) return CC_END;
    if (c == ' ' || c == '\t' || c == '\n') return CC_SPACE;
    if (c >= '0' && c <= '9') return CC_DIGIT;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') return CC_LETTER;
    switch (c) {
    case '.': return CC_DOT;
    case '"': return CC_QUOTE;
    case '<': return CC_LESS;
    case '>': return CC_GREATER;
    case '=': return CC_EQUAL;
    case '!': return CC_BANG;
    case '*': return CC_STAR;
    case ',': case ':': case '(': case ')': case '[': case ']': case '{': case '}':
    case '+': case '-': case '/': case '^': case '|': case '&': case '~': case '#':
        return CC_SINGLE;
    default: return CC_OTHER;
    }
}

// Called only for characters of class CC_SINGLE, so the default can be nothing but '#'.
constexpr int singleToken(int c) {
    switch (c) {
    case ',': return TOKEN_COMMA;
    case ':': return TOKEN_COLON;
    case '(': return TOKEN_LPAREN;
    case ')': return TOKEN_RPAREN;
    case '[': return TOKEN_LBRACKET;
    case ']': return TOKEN_RBRACKET;
    case '{': return TOKEN_LBRACE;
    case '}': return TOKEN_RBRACE;
    case '+': return TOKEN_PLUS;
    case '-': return TOKEN_MINUS;
    case '/': return TOKEN_DIVIDE;
    case '^': return TOKEN_POWER;
    case '|': return TOKEN_OR;
    case '&': return TOKEN_AND;
    case '~': return TOKEN_NOT;
    default: return TOKEN_RELOP; // '#'
    }
}

int lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isNameChar(int c) { int k = classOf(c); return k == CC_LETTER || k == CC_DIGIT; }

struct Keyword {
    const char *text;
    int token;
};
// Written in lower case, because keywordToken lowers only the scanned side before comparing.
constexpr Keyword kKeywords[] = {
    {"into", TOKEN_INTO}, {"put", TOKEN_PUT}, {"or", TOKEN_OR}, {"and", TOKEN_AND},
    {"not", TOKEN_NOT},
};

struct DottedOperator {
    char first, second;
    const char *code;
};
constexpr DottedOperator kDotted[] = {
    {'l', 't', kLess}, {'g', 't', kGreater}, {'e', 'q', kEqual},
    {'l', 'e', kLessEqual}, {'g', 'e', kGreaterEqual}, {'n', 'e', kNotEqual},
};

int keywordToken(int length) {
    for (const Keyword &k : kKeywords) {
        int i = 0;
        while (i < length && k.text[i] &&
               lower(static_cast<unsigned char>(lexer.tokenText[i])) == k.text[i])
            ++i;
        // Both texts must end together: "order" does not match "or", and "in" does not match
        // "into".
        if (i == length && !k.text[i]) return k.token;
    }
    return TOKEN_NAME;
}

// One scan: the characters read, the longest accepted prefix and its token. take() is
// called only while some pattern can still continue, so the reader stops exactly where a
// table-driven scanner would.
struct Scan {
    // Holds all that was read, including lookahead beyond the accepted prefix; accepted never
    // exceeds count.
    int16_t chars[kTokenTextSize];
    int count = 0;
    int accepted = 0;
    int token = TOKEN_OTHER;
    const char *value = nullptr;
    bool tooLong = false;

    // Distinct from every character and from 0, the end of input, so each pattern's test fails on
    // it.
    static constexpr int kStop = -2; // continues no pattern

    int take() {
        if (tooLong || count == kTokenTextSize) {
            tooLong = true;
            return kStop;
        }
        int c = ReadParseChar();
        chars[count++] = static_cast<int16_t>(c);
        return c;
    }
    // Marks all characters read so far as the token. A lexeme of 200 is refused because tokenText
    // needs room for the terminator: a name of 199 letters and a following blank still fits, as
    // the blank is read but not accepted.
    void accept(int tokenCode, const char *tokenValue = nullptr) {
        if (count >= kTokenTextSize) {
            tooLong = true;
            return;
        }
        accepted = count;
        token = tokenCode;
        value = tokenValue;
    }
    // Returns the lookahead last character first, so that the pushback stack yields it in its
    // original order. For "1e+x" only "1" is accepted; x, + and e are pushed, and the next token
    // starts at e.
    void giveBack() {
        while (count > accepted) UnreadParseChar(chars[--count]);
    }
};

// Called after the first digit or after a dot and its first digit; c tells which. A dot passed in
// means the fraction has begun, so a second dot ends the number: ".5.2" reads as ".5" and ".2".
void scanNumber(Scan &s, int c) {
    // digits [. digits] or . digits, then [e [+|-] digits]
    bool fraction = c == '.';
    for (;;) {
        c = s.take();
        if (isDigit(c)) {
            s.accept(TOKEN_NUMBER);
        } else if (c == '.' && !fraction) {
            fraction = true;
            s.accept(TOKEN_NUMBER);
        } else {
            break;
        }
    }
    // The exponent counts only once a digit of it is seen. "2em" therefore gives the number 2, and
    // "em" is given back to become a name.
    if (c != 'e' && c != 'E') return;
    c = s.take();
    if (c == '+' || c == '-') c = s.take();
    while (isDigit(c)) {
        s.accept(TOKEN_NUMBER);
        c = s.take();
    }
}

void scanDot(Scan &s) {
    // The fallback if nothing longer matches. The pointer is stored before the buffer is filled;
    // NextToken writes the text there after the scan.
    s.accept(TOKEN_OTHER, lexer.tokenText);
    int c = s.take();
    if (isDigit(c)) {
        s.accept(TOKEN_NUMBER);
        scanNumber(s, '.');
        return;
    }
    if (c == '.') {
        s.accept(TOKEN_DOTDOT);
        return;
    }
    int first = lower(c);
    // Reads on only if the letter begins some dotted operator; otherwise the dot stands alone and
    // the letter is given back.
    bool any = false;
    for (const DottedOperator &op : kDotted) any = any || op.first == first;
    if (!any) return;
    int second = lower(s.take());
    const DottedOperator *match = nullptr;
    for (const DottedOperator &op : kDotted)
        if (op.first == first && op.second == second) match = &op;
    // The closing dot is read only after a matching pair. ".LT." gives the code "<", while ".lx"
    // leaves a lone dot and gives back both letters.
    if (match && s.take() == '.') s.accept(TOKEN_RELOP, match->code);
}

void scanText(Scan &s) {
    s.accept(TOKEN_OTHER, lexer.tokenText); // the quote alone, if no closing quote follows
    for (;;) {
        // A line end does not stop the text. Without a closing quote, the scan runs to the end of
        // input, leaving the quote alone as the token, or fills the buffer, giving TOKEN_TOOLONG.
        int c = s.take();
        if (c == '"') {
            s.accept(TOKEN_NUMBER);
            return;
        }
        if (c == 0 || c == Scan::kStop) return;
    }
}

// After the first character of a relational operator or the asterisk.
void scanOperator(Scan &s, int c) {
    switch (classOf(c)) {
    case CC_LESS:
        // The one-character operator is accepted first, so a following character that forms no
        // pair is simply given back: "<5" yields "<" and then 5.
        s.accept(TOKEN_RELOP, kLess);
        c = s.take();
        if (c == '=') s.accept(TOKEN_RELOP, kLessEqual);
        if (c == '>') s.accept(TOKEN_RELOP, kNotEqual);
        break;
    case CC_GREATER:
        s.accept(TOKEN_RELOP, kGreater);
        if (s.take() == '=') s.accept(TOKEN_RELOP, kGreaterEqual);
        break;
    case CC_EQUAL:
        s.accept(TOKEN_RELOP, kEqual);
        c = s.take();
        if (c == '<') s.accept(TOKEN_RELOP, kLessEqual);
        if (c == '>') s.accept(TOKEN_RELOP, kGreaterEqual);
        break;
    case CC_BANG:
        s.accept(TOKEN_OTHER, lexer.tokenText);
        if (s.take() == '=') s.accept(TOKEN_RELOP, kNotEqual);
        break;
    default: // '*'
        s.accept(TOKEN_TIMES);
        // "**" gives the same token as "^".
        if (s.take() == '*') s.accept(TOKEN_POWER);
        break;
    }
}

} // namespace

int16_t ReadParseChar() {
    int c;
    if (lexer.pushCount > 0) {
        // Characters given back have already passed comment removal and are returned without
        // another test.
        c = lexer.pushback[--lexer.pushCount];
    } else {
        c = ReadRegionChar();
        if (c == -1) c = 0;
        if (c == '\'' || c == ';') {
            // The closing line end is returned as the character itself, so the tokens on either
            // side of a comment stay separated. A comment that ends the region reads as 0.
            do c = ReadRegionChar();
            while (c != '\n' && c != -1);
            if (c == -1) c = 0;
        }
    }
    lexer.lastChar = static_cast<int16_t>(c);
    return lexer.lastChar;
}

void UnreadParseChar(int16_t c) {
    if (lexer.pushCount < kTokenTextSize) lexer.pushback[lexer.pushCount++] = c;
    // After a scan with lookahead this is the first character beyond the token, since that one is
    // given back last.
    lexer.lastChar = c;
}

int16_t LastParseChar() { return lexer.lastChar; }

// Needed before a new text is read: characters left in the pushback buffer would otherwise come
// ahead of it.
void ResetLexer() {
    lexer.pushCount = 0;
    lexer.lastChar = ' ';
}

// Names and numbers come as heap copies that the caller receives; other values point to constants
// or to the shared token text and must not be freed.
int NextToken(EvalGlobals *g, const char **value) {
    for (;;) {
        // Each round starts a new scan, so skipped blanks do not count towards the token's length.
        Scan s;
        int c = s.take();
        switch (classOf(c)) {
        case CC_END:
            *value = nullptr;
            return TOKEN_END;
        case CC_SPACE:
            continue;
        case CC_DIGIT:
            s.accept(TOKEN_NUMBER);
            scanNumber(s, c);
            break;
        case CC_LETTER:
            s.accept(TOKEN_NAME);
            while (isNameChar(c = s.take())) s.accept(TOKEN_NAME);
            break;
        case CC_DOT:
            scanDot(s);
            break;
        case CC_QUOTE:
            scanText(s);
            break;
        case CC_LESS:
        case CC_GREATER:
        case CC_EQUAL:
        case CC_BANG:
        case CC_STAR:
            scanOperator(s, c);
            break;
        case CC_SINGLE:
            s.accept(singleToken(c), c == '#' ? kNotEqual : nullptr);
            break;
        default:
            s.accept(TOKEN_OTHER, lexer.tokenText);
            break;
        }
        // Tested before giveBack, so the characters of an overlong lexeme are consumed and not
        // read again.
        if (s.tooLong) {
            *value = nullptr;
            return TOKEN_TOOLONG;
        }
        s.giveBack();

        // Quoted texts share TOKEN_NUMBER with numbers, so the first character tells them apart.
        bool quoted = s.token == TOKEN_NUMBER && s.chars[0] == '"';
        for (int i = 0; i < s.accepted; ++i) {
            int ch = s.chars[i];
            // Outside quotes, bytes above 127 are stored as 127, so the copy or the TOKEN_OTHER
            // text does not show the original byte.
            lexer.tokenText[i] = static_cast<char>(ch > 127 && !quoted ? 127 : ch);
        }
        lexer.tokenText[s.accepted] = '\0';

        int token = s.token;
        // Keywords are recognised only after the whole word is scanned, so they need no heap copy
        // and no longer name is cut short.
        if (token == TOKEN_NAME) token = keywordToken(s.accepted);
        if (token == TOKEN_NAME || token == TOKEN_NUMBER) {
            char *copy = CopyText(g, lexer.tokenText, static_cast<uint16_t>(s.accepted));
            *value = copy;
            return copy ? token : TOKEN_BADTOKEN;
        }
        *value = s.value;
        return token;
    }
}
