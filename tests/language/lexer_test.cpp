// The expression lexer: the token table, longest matches, comments, read-ahead and
// pushback, quoted texts in UTF-8 and over-long lexemes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "language/lexer.h"
#include "language/parse_buffer.h"
#include "language_support.h"
#include "support/heap.h"

namespace {

// Writes control bytes as \x and two hex digits, so a carriage return shows as \x0d in an expected
// string. Bytes above 127 pass through, which keeps UTF-8 letters readable. Without the unsigned
// conversion they could be negative and would be taken for control bytes.
std::string printable(const char *text) {
    std::string out;
    for (const char *p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Two-character operators arrive as a one-byte code, so that "<=" and "=<" compare equal, and are
// turned back into text here. A single "<", ">" or "=" arrives as its own text and is returned as
// it is.
std::string relopText(const char *value) {
    switch (static_cast<unsigned char>(value[0])) {
    case OP_LESS_EQUAL: return "<=";
    case OP_GREATER_EQUAL: return ">=";
    case OP_NOT_EQUAL: return "<>";
    default: return value;
    }
}

// Turns a token into the text used in the tables below. Only numbers, names, relational operators
// and other characters show their value; for the rest the code says it all and value isn't read.
std::string describe(int code, const char *value) {
    switch (code) {
    case TOKEN_NUMBER: return "NUMBER " + printable(value);
    case TOKEN_NAME: return "NAME " + printable(value);
    case TOKEN_RELOP: return "RELOP " + relopText(value);
    case TOKEN_OTHER: return "OTHER " + printable(value);
    case TOKEN_COMMA: return "COMMA";
    case TOKEN_DOTDOT: return "DOTDOT";
    case TOKEN_COLON: return "COLON";
    case TOKEN_LPAREN: return "(";
    case TOKEN_RPAREN: return ")";
    case TOKEN_LBRACKET: return "[";
    case TOKEN_RBRACKET: return "]";
    case TOKEN_LBRACE: return "{";
    case TOKEN_RBRACE: return "}";
    case TOKEN_INTO: return "INTO";
    case TOKEN_END: return "END";
    case TOKEN_PUT: return "PUT";
    case TOKEN_OR: return "OR";
    case TOKEN_AND: return "AND";
    case TOKEN_NOT: return "NOT";
    case TOKEN_PLUS: return "+";
    case TOKEN_MINUS: return "-";
    case TOKEN_TIMES: return "*";
    case TOKEN_DIVIDE: return "/";
    case TOKEN_POWER: return "POWER";
    case TOKEN_TOOLONG: return "TOOLONG";
    case TOKEN_BADTOKEN: return "BADTOKEN";
    default: return "?" + std::to_string(code);
    }
}

class LexerTest : public ContextTest {
protected:
    // Makes `text` (lines split at "\n") the whole parse region, from its start.
    void setRegion(const std::string &text) {
        storage.clear();
        std::size_t start = 0;
        for (;;) {
            std::size_t end = text.find('\n', start);
            // For the last piece end is npos, which substr takes as "to the end". An empty text
            // still gives one empty line, so storage.back() below is valid.
            storage.push_back(text.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        lines.clear();
        // Pointers are taken only once storage is complete. Adding a string could move the others
        // and leave earlier pointers dangling.
        for (std::string &line : storage) lines.push_back(line.data());
        // The line array ends with a null pointer, which is how its length is known.
        lines.push_back(nullptr);
        ASSERT_EQ(EVSetParseBuff(lines.data()), 0);
        StringLoc whole = {0, 0, static_cast<uint16_t>(storage.size() - 1),
                           static_cast<uint16_t>(storage.back().size())};
        EVSetParseStringLoc(&whole);
        EVSetCurrentLineAndOffset(0, 0);
        // Clears what an earlier region left pushed back; otherwise those characters would be read
        // before the new text.
        ResetLexer();
    }

    std::string next() {
        const char *value = nullptr;
        int code = NextToken(currentContext, &value);
        std::string text = describe(code, value);
        // Names and numbers come as heap copies owned by the caller, so they are freed here, after
        // describe has used them. The other tokens hand over nothing to free.
        if (code == TOKEN_NAME || code == TOKEN_NUMBER) LibFree(const_cast<char *>(value));
        return text;
    }

    // Every token up to and including END, joined by " | ".
    std::string lex(const std::string &text) {
        setRegion(text);
        std::string out;
        // The bound keeps a lexer that fails to reach the end from hanging the test; the longest
        // table entry needs far fewer than 100 tokens.
        for (int i = 0; i < 100; ++i) {
            std::string token = next();
            out += (out.empty() ? "" : " | ") + token;
            if (token == "END" || token == "TOOLONG") break;
        }
        return out;
    }

    // The parse buffer still points into storage, which dies with the fixture, so it is detached
    // before the base class tears down.
    void TearDown() override {
        RestoreParseBuff(nullptr);
        ContextTest::TearDown();
    }

    // Owns the characters that lines points to. Both must outlive any reading of the region.
    std::vector<std::string> storage;
    std::vector<char *> lines;
};

struct LexCase {
    const char *input;
    const char *tokens;
};

// Words for operators match in any letter case but only as a whole: "android" is one name, not
// "and" followed by a rest. Several spellings share a token, such as "^" and "**", or "<=", "=<"
// and ".le.".
const LexCase kTokenTable[] = {
    {"x=1", "NAME x | RELOP = | NUMBER 1 | END"},
    {"x = 1", "NAME x | RELOP = | NUMBER 1 | END"},
    {", .. : ( ) [ ] { }", "COMMA | DOTDOT | COLON | ( | ) | [ | ] | { | } | END"},
    {"+ - * / ^ **", "+ | - | * | / | POWER | POWER | END"},
    {"into INTO put Put", "INTO | INTO | PUT | PUT | END"},
    {"or OR |", "OR | OR | OR | END"},
    {"and AND aNd &", "AND | AND | AND | AND | END"},
    {"not NOT ~", "NOT | NOT | NOT | END"},
    {"android notx or1 _1 a_b9", "NAME android | NAME notx | NAME or1 | NAME _1 | NAME a_b9 | END"},
    {"< > = <= =< >= =>", "RELOP < | RELOP > | RELOP = | RELOP <= | RELOP <= | RELOP >= | RELOP >= | END"},
    {"a<>b", "NAME a | RELOP <> | NAME b | END"},
    {"a!=b", "NAME a | RELOP <> | NAME b | END"},
    {"a#b", "NAME a | RELOP <> | NAME b | END"},
    {"a .NE. b", "NAME a | RELOP <> | NAME b | END"},
    {".lt. .GT. .Eq. .le. .GE. .ne.", "RELOP < | RELOP > | RELOP = | RELOP <= | RELOP >= | RELOP <> | END"},
    {"$ ! @", "OTHER $ | OTHER ! | OTHER @ | END"},
    {"x\ry", "NAME x | OTHER \\x0d | NAME y | END"},
    {"", "END"},
};

// Each case has a shorter and a longer reading. In "5e+x" the exponent would need a digit after
// the sign, so the match falls back to 5 and then reads e, + and x again. In "1..2" the number
// takes "1." first, which leaves ".2" as a second number and no range token.
const LexCase kLongestMatch[] = {
    {"1.5e-3 .5 5. 5e5 5E+2", "NUMBER 1.5e-3 | NUMBER .5 | NUMBER 5. | NUMBER 5e5 | NUMBER 5E+2 | END"},
    {"5e", "NUMBER 5 | NAME e | END"},
    {"5e+x", "NUMBER 5 | NAME e | + | NAME x | END"},
    {"1..2", "NUMBER 1. | NUMBER .2 | END"},
    {"a..b", "NAME a | DOTDOT | NAME b | END"},
    {"1.2.3", "NUMBER 1.2 | NUMBER .3 | END"},
    {"9x", "NUMBER 9 | NAME x | END"},
    {"x.y", "NAME x | OTHER . | NAME y | END"},
    {".GE", "OTHER . | NAME GE | END"},
    {".and.", "OTHER . | AND | OTHER . | END"},
    {".LTx", "OTHER . | NAME LTx | END"},
    {"<=>", "RELOP <= | RELOP > | END"},
    {"***", "POWER | * | END"},
    {"!=", "RELOP <> | END"},
    {"\"a b\"", "NUMBER \"a b\" | END"},
    {"\"\"", "NUMBER \"\" | END"},
    {"x = \"a\nb\"", "NAME x | RELOP = | NUMBER \"a\\x0ab\" | END"},
    {"y = 2 ' note", "NAME y | RELOP = | NUMBER 2 | END"},
    {"y = 2 ; note\nz", "NAME y | RELOP = | NUMBER 2 | NAME z | END"},
    // A comment inside quotes swallows the closing quote: the opening one stands alone.
    {"x = \"a;b\"", "NAME x | RELOP = | OTHER \" | NAME a | END"},
    {"x = \"a;b\nc\"", "NAME x | RELOP = | NUMBER \"a\\x0ac\" | END"},
};

TEST_F(LexerTest, TokenTable) {
    for (const LexCase &c : kTokenTable) EXPECT_EQ(lex(c.input), c.tokens) << c.input;
}

TEST_F(LexerTest, LongestMatchAndComments) {
    for (const LexCase &c : kLongestMatch) EXPECT_EQ(lex(c.input), c.tokens) << c.input;
}

TEST_F(LexerTest, EndRepeats) {
    setRegion("x");
    EXPECT_EQ(next(), "NAME x");
    // Asking again after the end must be harmless, since a caller may look for the end more than
    // once.
    EXPECT_EQ(next(), "END");
    EXPECT_EQ(next(), "END");
    EXPECT_EQ(LastParseChar(), 0);
}

// Inside quotes the bytes of the text are delivered unchanged. Outside, every byte above 127
// arrives as 0x7f, so the two accented letters, two bytes each, give four tokens and split the
// word in two.
TEST_F(LexerTest, BytesAbove127StayWholeOnlyInsideQuotes) {
    EXPECT_EQ(lex("t = \"Größe\""), "NAME t | RELOP = | NUMBER \"Größe\" | END");
    // Each byte of the two-byte letters is a character of its own.
    EXPECT_EQ(lex("Größe"), "NAME Gr | OTHER \\x7f | OTHER \\x7f | OTHER \\x7f | OTHER \\x7f | NAME e | END");
    // Unclosed: the quote stands alone and what follows is read again outside quotes.
    EXPECT_EQ(lex("\"ö"), "OTHER \" | OTHER \\x7f | OTHER \\x7f | END");
}

// How far the region reader has gone after the first token: the token and whatever the
// scanner read beyond it to know the match was over.
TEST_F(LexerTest, ReaderStopsWhereNoPatternCanGoOn) {
    struct Case {
        const char *input;
        uint16_t offset;
    } cases[] = {
        {"abc def", 4},  // the blank ended the name
        {", x", 1},      // nothing can follow a comma
        {"<x", 2},       // "<=" or "<>" might have followed
        {"5E x", 3},     // "5E" needed a sign or digit
        {"5E+x", 4},
        {".GEx", 4},
        {"\"ab", 3},     // an open quote reads to the region end
        {"1..2", 3},
    };
    // The offset counts characters taken from the region, including those the lexer pushed back
    // afterwards. For "5E+x" it reads all four, since only the x proves that there is no exponent;
    // the token is just "5" and the offset stays at 4.
    for (const Case &c : cases) {
        setRegion(c.input);
        next();
        // Starting values that no case expects, so a call that wrote nothing would be noticed.
        uint16_t line = 9, offset = 99;
        EVGetCurrentLineAndOffset(&line, &offset);
        EXPECT_EQ(line, 0) << c.input;
        EXPECT_EQ(offset, c.offset) << c.input;
    }
}

TEST_F(LexerTest, PushbackIsReadAgainLastInFirstOut) {
    setRegion("ab");
    EXPECT_EQ(ReadParseChar(), 'a');
    // Pushed back as y and then x, the characters return as x and then y, before the region goes
    // on with b. A pushed-back character also counts as the last one.
    UnreadParseChar('y');
    UnreadParseChar('x');
    EXPECT_EQ(LastParseChar(), 'x');
    EXPECT_EQ(ReadParseChar(), 'x');
    EXPECT_EQ(ReadParseChar(), 'y');
    EXPECT_EQ(ReadParseChar(), 'b');
    EXPECT_EQ(ReadParseChar(), 0);
    // Pushback still works after the end of the region, so only the reset can explain why z isn't
    // read again.
    UnreadParseChar('z');
    ResetLexer();
    EXPECT_EQ(LastParseChar(), ' ');
    EXPECT_EQ(ReadParseChar(), 0); // the reset emptied the pushback
}

TEST_F(LexerTest, CommentReadsAsTheLineEndThatClosesIt) {
    setRegion("a'x\nb;");
    EXPECT_EQ(ReadParseChar(), 'a');
    // The quote and the x after it are skipped and the reader gets just the line end. Statements
    // on both sides of a comment therefore stay separated.
    EXPECT_EQ(ReadParseChar(), '\n');
    EXPECT_EQ(ReadParseChar(), 'b');
    EXPECT_EQ(ReadParseChar(), 0); // the region ended inside the comment
}

TEST_F(LexerTest, LexemesLongerThanTheTokenTextAreRefused) {
    std::string name199(199, 'n');
    // The two quotes count towards the length: 197 + 2 = 199 characters, the longest lexeme
    // accepted. One more, as in 198 + 2 = 200 below, is refused.
    std::string text199 = "\"" + std::string(197, 't') + "\"";
    EXPECT_EQ(lex(name199 + " x"), "NAME " + name199 + " | NAME x | END");
    EXPECT_EQ(lex(text199), "NUMBER " + text199 + " | END");
    EXPECT_EQ(lex(std::string(200, 'n')), "TOOLONG");
    EXPECT_EQ(lex("\"" + std::string(198, 't') + "\""), "TOOLONG");
    // The lexer gives up at the 200th digit instead of reading all 250, which is why the offset
    // checked below is 200.
    EXPECT_EQ(lex(std::string(250, '7')), "TOOLONG");
    // Refused where the lexeme outgrew the token text.
    uint16_t line = 0, offset = 0;
    EVGetCurrentLineAndOffset(&line, &offset);
    EXPECT_EQ(offset, 200);
}

TEST_F(LexerTest, LexemeCopyWithoutMemoryIsBadToken) {
    setRegion("name");
    // Makes the very next allocation fail. It is set after the region is ready, so the failure
    // hits the copy of the name.
    SetAllocationFailure(1);
    // A bad token comes without a copy, so next() has nothing to free. The error is recorded in
    // the context by the lexer itself.
    EXPECT_EQ(next(), "BADTOKEN");
    // Ends the forced failure before anything else allocates.
    SetAllocationFailure(0);
    EXPECT_EQ(lastError().errorClass, 1);
    EXPECT_EQ(lastError().code, 33794);
}

} // namespace
