// The statement grammar: the records a program becomes (texts merged into stretches,
// sequences, generated range assignments, numbering) and its syntax errors with their
// recorded places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/globals.h"
#include "language/parse_buffer.h"
#include "language/statement_program.h"
#include "language/statement_records.h"
#include "statement_fixture.h"
#include "support/heap.h"

namespace {

// Runs small statement programs and compares the outcome with written-out expectations. Programs
// that parse have their record tree turned into one line of text, which shows merged texts,
// branches, loops and generated ranges at once; programs that must fail are run, and the recorded
// error and its place are checked. The tests share the parser's global state in currentContext and
// statementState, so parsed() frees the records, resets the counter and detaches the parse buffer
// before its lines go away.
class StatementGrammar : public StatementTest {
protected:
    // Works only while the parsed lines are still set as the parse buffer. The lines of a stretch
    // are joined with nothing between them: "y = 2" and "z = 3" read "y = 2z = 3". No size is
    // passed on, so a stretch must stay below 1024 characters.
    static std::string stretch(const StringLoc &loc) {
        char text[1024] = {};
        AppendStringWithParseStr(text, &loc);
        return text;
    }
    static std::string sequence(const StmtRecord *s) {
        std::string out;
        for (; s; s = s->next) out += (out.empty() ? "" : " ; ") + describe(s);
        return out;
    }
    // Recurses together with sequence(): bodies are chains and go back there, while a condition is
    // a single record. Both loop types print alike, so only the range text tells them apart.
    static std::string describe(const StmtRecord *s) {
        switch (s->type) {
        case STATEMENT_TEXT: return "'" + stretch(s->loc) + "'";
        case STATEMENT_IF:
            return "if(" + describe(s->condStmt) + "){" + sequence(s->bodyStmt) + "}";
        case STATEMENT_IF_ELSE:
            return "if(" + describe(s->condStmt) + "){" + sequence(s->bodyStmt) + "}else{" +
                   sequence(s->elseStmt) + "}";
        case STATEMENT_COUNTED_LOOP:
        case STATEMENT_LIST_LOOP: {
            // What stands before the first '=' is not compared. Without an '=', find gives npos,
            // and npos + 1 wraps to 0, so the whole text, such as "(null)", is kept.
            std::string range = s->genText ? s->genText : "(null)";
            return "for " + stretch(s->loc) + " [" + range.substr(range.find('=') + 1) + "]{" +
                   sequence(s->bodyStmt) + "}";
        }
        }
        return "?";
    }
    // The program's top-level statements, parsed but not run; the records are freed.
    std::string parsed(std::vector<std::string> lines) {
        TransformLines transform(std::move(lines));
        EvalGlobals *g = currentContext;
        if (ParseStatementText(g, transform.list()) != 0) {
            RestoreParseBuff(nullptr);
            return "failed";
        }
        std::string out;
        // allNext links nested records too, so inner ones are skipped or they would be printed
        // twice. An expected text without " | " thus also checks that one chain holds the whole
        // program.
        for (StmtRecord *r = g->stmtListHead; r; r = r->allNext)
            if (!r->isInner) out += (out.empty() ? "" : " | ") + sequence(r);
        numbers.clear();
        // Has to come before the records are freed. Words merged into a stretch are still on this
        // list, so it can be longer than the printed records suggest.
        for (StmtRecord *r = g->stmtListHead; r; r = r->allNext) {
            numbers.push_back(r->number);
            EXPECT_EQ(r->parsedNumber, 0);
        }
        FreeStatementRecords(g);
        // Lets the next parse number its statements from one again.
        statementState.counter = 1;
        RestoreParseBuff(nullptr); // the lines go with this call
        return out;
    }
    std::vector<uint16_t> numbers;
};

// The expected text uses the notation of sequence(): " ; " between statements, braces around
// bodies, and an empty string for no records.
struct ProgramCase {
    std::vector<std::string> lines;
    const char *records;
};

// Blanks and line breaks drop out of a range: "a + 1" and "b * 2" on two lines give data(a+1,b*2).
// A step becomes a third argument, and a list is put in braces. An if after else is nested in the
// else branch and needs its own end if.
const ProgramCase kPrograms[] = {
    {{"x = 1 y = 2", "z = 3"}, "'x = 1 y = 2z = 3'"},
    {{"x = 1", "if a > 0 then y = 1 else y = 2 end if", "z = 3"},
     "'x = 1' ; if('a > 0'){'y = 1'}else{'y = 2'} ; 'z = 3'"},
    {{"x = 1 if a=1 then b=1 end if y = 2 z = 3"}, "'x = 1' ; if('a=1'){'b=1'} ; 'y = 2 z = 3'"},
    {{"if a=1 then b=1 end if", "c = 1", "d = 2"}, "if('a=1'){'b=1'} ; 'c = 1d = 2'"},
    {{"for i = 1 to 5 do col(1) = i end for"}, "for i [data(1,5)]{'col(1) = i'}"},
    {{"FOR i = 1 TO 10 STEP 3 DO y = i END FOR"}, "for i [data(1,10,3)]{'y = i'}"},
    {{"for v in 2, 4, 8 do y = v end for"}, "for v [{2,4,8}]{'y = v'}"},
    {{"for k = a + 1", "  to b * 2 do y = k end for"}, "for k [data(a+1,b*2)]{'y = k'}"},
    {{"if a = 1 then for i = 1 to 2 do if i > 1 then y = i end if end for end if"},
     "if('a = 1'){for i [data(1,2)]{if('i > 1'){'y = i'}}}"},
    {{"if a = 1 then x = 1 else", "if b = 1 then y = 1 end if z = 1 end", "if"},
     "if('a = 1'){'x = 1'}else{if('b = 1'){'y = 1'} ; 'z = 1'}"},
    {{"; nothing but a comment"}, ""},
    {{"x = (1, 2) = 3"}, "'x = (1, 2) = 3'"},
};

TEST_F(StatementGrammar, ProgramsBecomeRecords) {
    for (const ProgramCase &c : kPrograms) EXPECT_EQ(parsed(c.lines), c.records) << c.lines[0];
}

// Only the numbers left behind by parsed() matter here. Then, else and end take none: twelve words
// and one if make 13.
TEST_F(StatementGrammar, StatementNumbersFollowCreationFromOne) {
    parsed({"x = 1", "if a > 0 then y = 1 else y = 2 end if"});
    // x, =, 1, a, >, 0, y, =, 1, y, =, 2 and the if: one number each, in order.
    std::vector<uint16_t> expected;
    for (uint16_t n = 1; n <= 13; ++n) expected.push_back(n);
    EXPECT_EQ(numbers, expected);
}

// ---- Syntax errors ----

struct SyntaxCase {
    std::vector<std::string> lines;
    uint16_t line, column; // where the error is recorded
    // Null stands for lines[line], for the row whose line is put together from kLongWord.
    const char *text;      // the line recorded with it
};

// Must stay above kSyntaxErrors, whose initializer reads it: objects in one file are initialized
// in the order of their definition.
const std::string kLongWord(250, 'a');

// Lines and columns count from zero. In the first row the text ends without end if, and the last
// word with a place is the 1 in column 18. With no such word yet, as in "then x = 1", the place is
// 0, 0. Words like endif are plain text, so they move the place.
const SyntaxCase kSyntaxErrors[] = {
    {{"if x > 0 then y = 1"}, 0, 18, "if x > 0 then y = 1"},
    {{"if x > 0 then y = 1 endif"}, 0, 20, "if x > 0 then y = 1 endif"},
    {{"y = 1", "end for"}, 0, 4, "y = 1"},
    {{"then x = 1"}, 0, 0, "then x = 1"},
    {{"s = \"a then b\""}, 0, 4, "s = \"a then b\""},
    {{"x = 1 ' then"}, 0, 6, "x = 1 ' then"},
    {{"for i = 1 to 5 do", "end for"}, 0, 13, "for i = 1 to 5 do"},
    {{"for i to 3 do y = i end for"}, 0, 4, "for i to 3 do y = i end for"},
    {{"if x > 0 then", "  y = 1", "else", "end if"}, 1, 6, "  y = 1"},
    {{"x = 1", "y = " + kLongWord}, 1, 4, nullptr},
    {{"if x = 1 then y = 1 end for"}, 0, 18, "if x = 1 then y = 1 end for"},
};

TEST_F(StatementGrammar, SyntaxErrorsAreRecordedAtTheLastWord) {
    for (const SyntaxCase &c : kSyntaxErrors) {
        long live = LiveAllocations();
        EXPECT_EQ(run(c.lines), 1) << c.lines[0];
        Error error = lastError();
        EXPECT_EQ(error.errorClass, 1) << c.lines[0];
        EXPECT_EQ(error.code, 33803) << c.lines[0];
        // The recorded line is cut to 79 characters, which matters for the row with the
        // 254-character line.
        std::string line = c.text ? c.text : c.lines[c.line];
        EXPECT_EQ(error.text, line.substr(0, 79)) << c.lines[0];
        EXPECT_EQ(errorLocation(), (Location{c.line, c.column})) << c.lines[0];
        EXPECT_EQ(currentContext->stmtListHead, nullptr);
        EXPECT_EQ(LiveAllocations(), live) << c.lines[0];
    }
}

TEST_F(StatementGrammar, ErrorLinesAreShiftedByTheParseOffset) {
    uint16_t previous = EVSETPARSEOFFSET(10);
    EXPECT_EQ(run({"x = 1", "y = 2", "if y then"}), 1);
    EXPECT_EQ(errorLocation(), (Location{12, 3}));
    EVSETPARSEOFFSET(previous);
}

// Every nested if keeps three states (if, its condition, then) on the 150-entry stack.
std::vector<std::string> nestedIfs(int depth) {
    std::vector<std::string> lines;
    for (int i = 0; i < depth; ++i) lines.push_back("if 1 = 1 then");
    lines.push_back("col(1) = 7");
    for (int i = 0; i < depth; ++i) lines.push_back("end if");
    return lines;
}

// 40 levels take 120 of the 150 entries. All conditions hold, so the innermost assignment is
// reached.
TEST_F(StatementGrammar, NestingWithinTheStackRuns) {
    EXPECT_EQ(run(nestedIfs(40)), 0);
    EXPECT_EQ(cellAt(1, 1), 7);
}

// 60 levels would take 180 entries. The overflow gets the ordinary syntax error code, and the
// records made up to then are freed.
TEST_F(StatementGrammar, NestingBeyondTheStackIsASyntaxError) {
    long live = LiveAllocations();
    EXPECT_EQ(run(nestedIfs(60)), 1);
    EXPECT_EQ(lastError().code, 33803);
    EXPECT_EQ(LiveAllocations(), live);
}

} // namespace
