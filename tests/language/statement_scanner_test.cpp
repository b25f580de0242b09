// The statement scanner: words, keywords, comments, equals signs, word places, over-long
// words, and the separator conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "language/parse_buffer.h"
#include "language/statement_records.h"
#include "language/statement_scanner.h"
#include "statement_fixture.h"
#include "support_files/recorded_boxes.h"

namespace {

// Feeds lines to the statement scanner and compares its tokens, their source text and their places
// with expected lists; a second fixture checks how decimal and list separators are converted in
// the same kind of buffer. Input travels through global state: first the lines, then the region to
// read, then, for scanning, the current position. NextStatementToken returns a code and leaves the
// place of a word in the record that statementState.token points to.
class StatementScanner : public StatementTest {
protected:
    // The words of a text as "TOKEN" or "TOKEN:word" for tokens that carry their place.
    std::vector<std::string> scan(std::vector<std::string> lines) {
        TransformLines transform(std::move(lines));
        StrList list = transform.list();
        EVSetParseBuff(list);
        // The list ends with a null pointer. The loop looks one line ahead without testing the
        // first, so at least one line must be given.
        uint16_t last = 0;
        while (list[last + 1]) ++last;
        // The end offset is the length of the last line, one behind its last character.
        StringLoc region = {0, 0, last, static_cast<uint16_t>(std::strlen(list[last]))};
        EVSetParseStringLoc(&region);
        EVSetCurrentLineAndOffset(0, 0);
        StmtRecord token = {};
        statementState.token = &token;
        // This flag is kept between calls of the scanner, so a fresh scan must not inherit it.
        statementState.wordEndedAtEquals = false;
        std::vector<std::string> words;
        places.clear();
        // The limit turns a scanner that never reports the end into a failed comparison instead of
        // a hang. Texts must therefore have fewer than 100 tokens.
        for (int guard = 0; guard < 100; ++guard) {
            int code = NextStatementToken();
            if (code == STMT_EOF) break;
            std::string word = name(code);
            // Other tokens leave token.loc as it was, so reading it for them would give the text
            // of an earlier word.
            if (carriesPlace(code)) {
                // The buffer size is not passed on, so a word has to stay below 512 characters.
                // This also bounds kStatementWordSize, since the over-long word of that length is
                // read here.
                char text[512] = {};
                AppendStringWithParseStr(text, &token.loc);
                word += ":" + std::string(text);
            }
            words.push_back(word);
            // Stored for keywords as well, so that places[i] belongs to words[i].
            places.push_back(token.loc);
        }
        // The record is a local variable, so the global pointer must not outlast it.
        statementState.token = nullptr;
        RestoreParseBuff(nullptr); // the lines go with this call
        return words;
    }
    std::vector<StringLoc> places;

    // Of the keywords, if is the one listed here; the others are compared by their token name
    // alone.
    static bool carriesPlace(int code) {
        return code == STMT_TEXT || code == STMT_LPAREN || code == STMT_RPAREN ||
               code == STMT_COMMA || code == STMT_EQ || code == STMT_IF || code == STMT_TOOLONG;
    }
    // An unlisted code comes out as "?" with its number, which makes it visible in a failed
    // comparison.
    static std::string name(int code) {
        switch (code) {
        case STMT_IF: return "IF";
        case STMT_THEN: return "THEN";
        case STMT_ELSE: return "ELSE";
        case STMT_END: return "END";
        case STMT_FOR: return "FOR";
        case STMT_EQ: return "EQ";
        case STMT_TO: return "TO";
        case STMT_IN: return "IN";
        case STMT_STEP: return "STEP";
        case STMT_DO: return "DO";
        case STMT_TEXT: return "TEXT";
        case STMT_COMMA: return "COMMA";
        case STMT_LPAREN: return "LPAREN";
        case STMT_RPAREN: return "RPAREN";
        case STMT_TOOLONG: return "TOOLONG";
        }
        return "?" + std::to_string(code);
    }
};

using Words = std::vector<std::string>;

struct ScanCase {
    const char *title;
    std::vector<std::string> lines;
    Words words;
};

// Blanks and '=' end a word, other operators do not: "x>0" is one word, while "a<=b" gives "a<",
// "=" and "b". A bracket or comma at the front sets the token, yet the letters behind it stay in
// the word, as in "(a". A semicolon cuts off even in the middle of a word, so "y;if" leaves y.
const ScanCase kScanCases[] = {
    {"if statement", {"if x>0 then y=1 end if"},
     {"IF:if", "TEXT:x>0", "THEN", "TEXT:y", "EQ:=", "TEXT:1", "END", "IF:if"}},
    {"keywords in any case", {"IF Then ELSE End FOR To In Step Do"},
     {"IF:IF", "THEN", "ELSE", "END", "FOR", "TO", "IN", "STEP", "DO"}},
    {"keywords only as whole words", {"endif if(x>0) fort x.then"},
     {"TEXT:endif", "TEXT:if(x>0)", "TEXT:fort", "TEXT:x.then"}},
    {"first character decides", {"(a )x ,b =c"},
     {"LPAREN:(a", "RPAREN:)x", "COMMA:,b", "EQ:=", "TEXT:c"}},
    {"equals splits a word", {"a<=b x==1"},
     {"TEXT:a<", "EQ:=", "TEXT:b", "TEXT:x", "EQ:=", "EQ:=", "TEXT:1"}},
    {"semicolon comment to the line end", {"x = 1 ; then else", "y;if", "; end"},
     {"TEXT:x", "EQ:=", "TEXT:1", "TEXT:y"}},
    {"apostrophe is an ordinary character", {"x = 1 ' then"},
     {"TEXT:x", "EQ:=", "TEXT:1", "TEXT:'", "THEN"}},
    {"quotes are not known", {"s = \"a then b\""},
     {"TEXT:s", "EQ:=", "TEXT:\"a", "THEN", "TEXT:b\""}},
    {"end and if on two lines", {"end", "   if"}, {"END", "IF:if"}},
    {"only white space and comments", {"  ", "\t; if", ""}, {}},
};

TEST_F(StatementScanner, WordsAndTokens) {
    for (const ScanCase &c : kScanCases) EXPECT_EQ(scan(c.lines), c.words) << c.title;
}

TEST_F(StatementScanner, WordPlacesRunToJustBehindTheWord) {
    ASSERT_EQ(scan({"ab", "  cd=e"}), (Words{"TEXT:ab", "TEXT:cd", "EQ:=", "TEXT:e"}));
    // Start line, start offset, end line, end offset. In "  cd=e" the word cd runs from 2 to 4,
    // the equals sign from 4 to 5 and e from 5 to 6: ends are exclusive, so adjoining words share
    // a border.
    const uint16_t expected[][4] = {{0, 0, 0, 2}, {1, 2, 1, 4}, {1, 4, 1, 5}, {1, 5, 1, 6}};
    ASSERT_EQ(places.size(), std::size(expected));
    for (std::size_t i = 0; i < places.size(); ++i) {
        const StringLoc &p = places[i];
        EXPECT_EQ((std::vector<uint16_t>{p.startLine, p.startOffset, p.endLine, p.endOffset}),
                  (std::vector<uint16_t>(std::begin(expected[i]), std::end(expected[i]))))
            << "word " << i;
    }
}

TEST_F(StatementScanner, KeywordsLeaveTheLastTextPlace) {
    ASSERT_EQ(scan({"x  then", " else"}), (Words{"TEXT:x", "THEN", "ELSE"}));
    // The token record still names x: errors at a keyword point at the last text.
    for (const StringLoc &p : places) {
        EXPECT_EQ(p.startLine, 0);
        EXPECT_EQ(p.startOffset, 0);
        EXPECT_EQ(p.endOffset, 1);
    }
}

// One character less than kStatementWordSize is the longest word accepted. A longer one is
// reported as a single token whose place covers all of it, and scanning goes on behind it with y.
TEST_F(StatementScanner, WordsBeyondTheBufferAreRefused) {
    std::string longest(kStatementWordSize - 1, 'a');
    std::string tooLong(kStatementWordSize, 'a');
    EXPECT_EQ(scan({longest}), (Words{"TEXT:" + longest}));
    EXPECT_EQ(scan({"x " + tooLong + " y"}), (Words{"TEXT:x", "TOOLONG:" + tooLong, "TEXT:y"}));
    EXPECT_EQ(places[1].startOffset, 2);
}

// ---- Separators ----

struct SeparatorCase {
    const char *before;
    const char *after;
};
// A comma becomes a point if a digit stands on either side of it: "1,5" and "a ,1" change, the
// comma in "g(a,b)" stays. In "1,,2" the first comma has its digit before it and the second behind
// it. Semicolons become commas.
const SeparatorCase kDecimalComma[] = {
    {"x = f(1,5; 2,5)", "x = f(1.5, 2.5)"},
    {"y = 10,0", "y = 10.0"},
    {"z = g(a,b);c", "z = g(a,b),c"},
    {"w = h(a ,1)", "w = h(a .1)"},
    {"v = 1,,2", "v = 1..2"},
};

class Separators : public StatementScanner {
protected:
    // The lines after the conversion, over the whole text as a program run sets it.
    std::vector<std::string> normalize(std::vector<std::string> lines) {
        TransformLines transform(std::move(lines));
        StrList list = transform.list();
        EVSetParseBuff(list);
        uint16_t last = 0;
        while (list[last + 1]) ++last;
        StringLoc region = {0, 0, last, static_cast<uint16_t>(std::strlen(list[last]))};
        EVSetParseStringLoc(&region);
        NormalizeSeparators();
        std::vector<std::string> out;
        // NormalizeSeparators edits the lines in place, so the result is read from the same list,
        // and copied while transform still owns it.
        for (uint16_t i = 0; list[i]; ++i) out.push_back(list[i]);
        RestoreParseBuff(nullptr);
        return out;
    }
};

TEST_F(Separators, DecimalCommaAndListSemicolonBecomePointAndComma) {
    setSeparators(",", ";");
    for (const SeparatorCase &c : kDecimalComma)
        EXPECT_EQ(normalize({c.before}), std::vector<std::string>{c.after}) << c.before;
}

// Sets no separators itself, so it relies on the fixture starting with the English pair. That pair
// must not raise a box either.
TEST_F(Separators, EnglishSeparatorsChangeNothing) {
    BoxRecorder boxes;
    for (const SeparatorCase &c : kDecimalComma)
        EXPECT_EQ(normalize({c.before}), std::vector<std::string>{c.before}) << c.before;
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Separators, OtherPairsWarnAndLeaveTheText) {
    // A point with a semicolon, the same character twice, a separator of two characters, and an
    // apostrophe as the decimal sign.
    const char *pairs[][2] = {{".", ";"}, {",", ","}, {",,", ";"}, {"'", ","}};
    for (auto &pair : pairs) {
        setSeparators(pair[0], pair[1]);
        // Created anew for each pair, so that exactly one box per conversion can be demanded.
        BoxRecorder boxes;
        EXPECT_EQ(normalize({"x = f(1,5; 2,5)"}), std::vector<std::string>{"x = f(1,5; 2,5)"});
        ASSERT_EQ(boxes.boxes.size(), 1u) << pair[0] << " " << pair[1];
        const RecordedBox &box = boxes.boxes[0];
        EXPECT_EQ(box.owner, 0);
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.text, "Decimal and list separator characters must be '.' and ',' "
                            "respectively for the English language version or ',' and ';' "
                            "for other languages.\n\n  Please change these from Control Panel.");
        EXPECT_EQ(box.style, MB_OK | MB_ICONEXCLAMATION);
    }
}

TEST_F(Separators, OnlyLinesUpToTheRegionEndChange) {
    setSeparators(",", ";");
    TransformLines transform({"a = 1,5", "b = 2,5", "c = 3;4"});
    EVSetParseBuff(transform.list());
    StringLoc region = {0, 0, 1, 3};
    EVSetParseStringLoc(&region);
    NormalizeSeparators();
    EXPECT_EQ(transform.line(0), "a = 1.5");
    EXPECT_EQ(transform.line(1), "b = 2.5"); // the whole end line
    EXPECT_EQ(transform.line(2), "c = 3;4");
    RestoreParseBuff(nullptr);
}

} // namespace
