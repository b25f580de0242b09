// Running transforms with if and for statements: execution order, the parse-on-first-reach
// rule, conditions, loops, the failure table with its places, separators, the scratch
// columns that earlier statements hold, and what is left after every failure.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "state/globals.h"
#include "language/parse_buffer.h"
#include "language/statement_executor.h"
#include "statement_fixture.h"
#include "support/heap.h"
#include "support_files/recorded_boxes.h"

namespace {

using Values = std::vector<long double>;

// Each test passes lines through run() to ExecuteTransformText, then checks the status it returns,
// the recorded error with its place, the symbols left behind, and either worksheet cells or
// recorded writes. Symbols outlive a run, so tests that loop over cases with the same names call
// EVCLEANUP before each case and install the recorder again after it where they need it. Settings,
// worksheet and context come from the fixture's SetUp, so a test changes separators or scratch
// state before it calls run().
class StatementRun : public StatementTest {};

// ---- Plain transforms and if statements ----

TEST_F(StatementRun, TransformWithoutStatementsRunsAsOneText) {
    recordWrites();
    EXPECT_EQ(run({"x = 2", "y = x * 3", "col(1) = y"}), 0);
    EXPECT_EQ(writes(), (Values{6})); // parsed once, evaluated once
    EXPECT_NE(variable("x"), nullptr);
    EXPECT_EQ(currentContext->stmtListHead, nullptr);
}

TEST_F(StatementRun, OnlyTheTakenPartOfAnIfIsParsed) {
    EXPECT_EQ(run({"x = 3", "if x > 0 then y = 1 else z = 2 end if"}), 0);
    EXPECT_NE(variable("y"), nullptr);
    EXPECT_EQ(variable("z"), nullptr);
    // No EVCLEANUP separates the two runs and the symbols of the first are still there, so this
    // program uses names of its own.
    EXPECT_EQ(run({"w = -3", "if w > 0 then a = 1 else b = 2 end if"}), 0);
    EXPECT_EQ(variable("a"), nullptr);
    EXPECT_NE(variable("b"), nullptr);
}

TEST_F(StatementRun, ConditionIsTrueOnlyWhenItTruncatesToOne) {
    struct Case {
        const char *value;
        long double written;
    };
    // The fraction is cut off, not rounded: 1.999 becomes 1 and takes the then part, while 0.99
    // and -0.5 become 0 and take the else part. 2 is not 1, so nonzero alone is not enough.
    const Case cases[] = {{"1", 1}, {"1.5", 1}, {"1.999", 1}, {"0.99", 2}, {"2", 2},
                          {"0", 2}, {"-1", 2},  {"-0.5", 2}};
    for (const Case &c : cases) {
        // Drops the c of the previous case, which this case defines again.
        EVCLEANUP();
        recordWrites();
        writes().clear();
        // The comparison only makes the text a condition; its value is c's.
        std::string condition = std::string("c = ") + c.value;
        EXPECT_EQ(run({condition, "if c + 0 * (1 = 1) then col(1) = 1 else col(1) = 2 end if"}), 0)
            << c.value;
        EXPECT_EQ(writes(), (Values{c.written})) << c.value;
    }
}

TEST_F(StatementRun, PartReachedSecondInALoopIsAlreadyDefined) {
    // Pass 1 parses and runs y = 1, which defines y. Pass 2 reaches the else part for the first
    // time, so y = 2 is parsed only then and is refused as a second definition.
    EXPECT_EQ(run({"for i = 1 to 2 do", "  if i = 1 then y = 1 else y = 2 end if", "end for"}), 1);
    Error error = lastError();
    EXPECT_EQ(error.errorClass, 1);
    EXPECT_EQ(error.code, 33796);
    EXPECT_EQ(error.text, "y");
}

TEST_F(StatementRun, IfWithoutElseRunsNothingWhenFalse) {
    recordWrites();
    EXPECT_EQ(run({"x = 0", "if x = 1 then col(1) = 5 end if", "col(2) = 6"}), 0);
    EXPECT_EQ(writes(), (Values{6}));
}

// ---- Loops ----

struct LoopCase {
    // Either just the opening line of a loop, to which the test adds a body, or a whole program on
    // one line.
    const char *head;
    // The expected writes in the order they happen, across nested loops too.
    Values values;
};

TEST_F(StatementRun, LoopsRunTheirBodyOncePerElement) {
    // A range without a step also counts down, as in 5 to 1. With step 0.3 the fourth value is 1.9
    // and the next, 2.2, would pass the end 2. Equal ends use the step as a count: 2 to 2 step 3
    // gives three passes with 2.
    const LoopCase cases[] = {
        {"for i = 1 to 5 do", {1, 2, 3, 4, 5}},
        {"for i = 1 to 10 step 3 do", {1, 4, 7, 10}},
        {"for i = 1 to 2 step 0.3 do", {1, 1.3L, 1.6L, 1.9L}},
        {"for i = 5 to 1 do", {5, 4, 3, 2, 1}},
        {"for i = 2 to 2 step 3 do", {2, 2, 2}},
        {"for i in 2, 4, 8 do", {2, 4, 8}},
        {"for i in 7 do", {7}},
    };
    for (const LoopCase &c : cases) {
        EVCLEANUP();
        recordWrites();
        writes().clear();
        EXPECT_EQ(run({c.head, "  col(1) = i * 1", "end for"}), 0) << c.head;
        EXPECT_EQ(writes().size(), c.values.size()) << c.head;
        // The size check above does not stop the test, and the loop below would read past the end
        // of a shorter writes().
        if (writes().size() != c.values.size()) continue;
        // Compared with a tolerance because 0.3 has no exact binary form, so stepped values may
        // differ in the last digits.
        for (std::size_t k = 0; k < c.values.size(); ++k)
            EXPECT_NEAR(static_cast<double>(writes()[k]), static_cast<double>(c.values[k]), 1e-15)
                << c.head << " element " << k;
    }
}

TEST_F(StatementRun, LoopRangeErrorsStopTheRun) {
    // With English separators "0,5" is two arguments, and data takes at most three.
    EXPECT_EQ(run({"for i = 0 to 1 step 0,5 do col(1) = i end for"}), 3);
    EXPECT_EQ(lastError().code, 33801);
    EXPECT_EQ(lastError().text, "data");
}

TEST_F(StatementRun, LoopWritesIntoTheWorksheet) {
    EXPECT_EQ(run({"for i = 1 to 5 do cell(i, 1) = i * 10 end for"}), 0);
    for (uint16_t column = 1; column <= 5; ++column) EXPECT_EQ(cellAt(column, 1), column * 10);
    // cellAt gives NaN for a cell without a number, so this shows that no sixth pass ran.
    EXPECT_TRUE(std::isnan(cellAt(6, 1)));
}

TEST_F(StatementRun, CountedLoopRunsNoTimesWithoutAWorksheet) {
    // Replaces the worksheet setup made by the fixture. The counted loop then has no elements,
    // which is not an error: the run goes on to the next statement.
    ASSERT_EQ(EVSETUPFORSCALARS(), 0);
    recordWrites();
    EXPECT_EQ(run({"for i = 1 to 5 do col(1) = i end for", "col(2) = 9"}), 0);
    EXPECT_EQ(writes(), (Values{9}));
}

TEST_F(StatementRun, NestedLoopsAndIfs) {
    recordWrites();
    EXPECT_EQ(run({"for i = 1 to 3 do",
                   "  for j in 10, 20 do",
                   "    if j = 20 then cell(i, 1) = i + j end if",
                   "  end for",
                   "end for"}),
              0);
    // Only the passes with j = 20 write, one for each i: 1 + 20, 2 + 20, 3 + 20.
    EXPECT_EQ(writes(), (Values{21, 22, 23}));
}

// The loop variable is updated in place from one pass to the next: every pass must still
// see its own value, whatever the body reads, writes or assigns.
TEST_F(StatementRun, LoopPassesSeeTheirOwnValues) {
    DwCell cell;
    // The entries for rows 1 and 2 are placeholders, since those rows get an empty cell and a
    // text. 1e4000 is beyond the range of double, so a step that went through double would turn it
    // into infinity.
    const long double numbers[] = {1.5L, 0, 0, -4, 1e4000L, 6};
    for (uint16_t row = 0; row < 6; ++row) {
        if (row == 1) DwMakeEmptyCell(&cell);
        else if (row == 2) DwTextToCell("ab", &cell);
        else DwNumberToCell(numbers[row], &cell);
        // Columns and rows count from 0 here but from 1 in transforms and cellAt: column 0, row 0
        // is cell(1, 1).
        ASSERT_EQ(DwPutWorksheetCell(worksheet, &cell, 0, row, 1), 0);
    }
    // A missing value, a text and a huge number in the middle of the loop.
    EXPECT_EQ(run({"for i = 1 to 6 do cell(2, i) = cell(1, i) * 2 end for"}), 0);
    const Values column = columnAt(2, 6);
    EXPECT_EQ(column[0], 3);
    EXPECT_TRUE(std::isnan(column[1]));
    EXPECT_TRUE(std::isnan(column[2]));
    EXPECT_EQ(column[3], -8);
    EXPECT_EQ(column[4], 2e4000L);
    EXPECT_EQ(column[5], 12);

    // In the last case the inner range depends on i: i = 1 gives j = 1, 2 and writes 0, 1; i = 2
    // gives the single pass j = 2 and writes 0.
    const LoopCase cases[] = {
        // Read through another variable of the body, before and after a write.
        {"for i in 3, 5 do j = i * 2 cell(3, 1) = j end for", {6, 10}},
        {"for i in 3, 5, 3 do cell(3, 1) = i  k = i - 1 cell(4, 1) = k end for",
         {3, 2, 5, 4, 3, 2}},
        // Nested loops, the inner one run again for each outer pass.
        {"for i = 1 to 3 do for j = 1 to 2 do cell(i, j) = i * 10 + j end for end for",
         {11, 12, 21, 22, 31, 32}},
        {"for i = 1 to 2 do for j = i to 2 do cell(j, 1) = j - i end for end for", {0, 1, 0}},
    };
    for (const LoopCase &c : cases) {
        EVCLEANUP();
        recordWrites();
        writes().clear();
        EXPECT_EQ(run({c.head}), 0) << c.head << ": " << lastError().code;
        EXPECT_EQ(writes(), c.values) << c.head;
    }
}

TEST_F(StatementRun, ErrorInALoopPassStopsItAtItsPlace) {
    DwCell cell;
    for (uint16_t row = 0; row < 5; ++row) {
        DwNumberToCell(row + 1, &cell);
        ASSERT_EQ(DwPutWorksheetCell(worksheet, &cell, 0, row, 1), 0);
    }
    // The row read is 4 - i: passes 1 to 3 compute 3 + 1, 2 + 2 and 1 + 3, and pass 4 asks for row
    // 0, which does not exist.
    EXPECT_EQ(run({"x = 1", "for i = 1 to 5 do", "  cell(2, i) = cell(1, 4 - i) + i", "end for"}),
              3);
    Error error = lastError();
    EXPECT_EQ(error.errorClass, 3);
    EXPECT_EQ(error.code, 33805);
    EXPECT_EQ(error.text, "cell: row");
    // Places count from 0: the third line, after its two blanks, where the failing assignment
    // begins.
    EXPECT_EQ(errorLocation(), (Location{2, 2}));
    const Values column = columnAt(2, 5);
    // Writes of the completed passes stay; a failure does not undo them.
    EXPECT_EQ(Values(column.begin(), column.begin() + 3), (Values{4, 4, 4}));
    EXPECT_TRUE(std::isnan(column[3]) && std::isnan(column[4])); // the failing pass wrote nothing
}

TEST_F(StatementRun, LoopVariableThatAlreadyExistsIsRefusedAtTheLoop) {
    EXPECT_EQ(run({"i = 3", "  for i = 1 to 2 do y = i end for"}), 1);
    Error error = lastError();
    EXPECT_EQ(error.errorClass, 1);
    EXPECT_EQ(error.code, 33796);
    EXPECT_EQ(error.text, "i");
    // Column 6 is the loop variable itself, not the word for at column 2.
    EXPECT_EQ(errorLocation(), (Location{1, 6}));
}

// ---- Conditions ----

struct ConditionCase {
    // At least two lines are needed, because lines[1] labels the failures and supplies the
    // expected text of the too long condition.
    std::vector<std::string> lines;
    uint16_t status, code;
    const char *text; // null: no argument text
    // Line and column count from 0, so {1, 3} is the second line just after "if ", and two leading
    // blanks move the column to 5.
    ErrorPlace at;    // where the error is recorded
    bool located = true; // false: recorded inside the generated assignment
};

TEST_F(StatementRun, FailingConditions) {
    const std::string longName(160, 'x');
    const ConditionCase cases[] = {
        // No comparison symbol: the line, at the condition.
        {{"a = 1 b = 1", "if a and b then y = 1 end if"}, 1, 33836,
         "if a and b then y = 1 end if", {1, 3}},
        {{"x = 2", "  if x .GT. 1 then y = 1 end if"}, 1, 33836,
         "  if x .GT. 1 then y = 1 end if", {1, 5}},
        // A condition that does not parse, or whose value is not a scalar.
        {{"x = 1", "if x > then y = 1 end if"}, 1, 33837, nullptr, {0, 0}, false},
        {{"x = data(1, 3)", "if x > 0 then y = 1 end if"}, 1, 33837, nullptr, {1, 3}},
        // Too long to assign to a generated name: a syntax error at the condition.
        {{"x = 1", "if " + longName + " > 0 then y = 1 end if"}, 1, 33803, nullptr, {1, 3}},
        // Errors of the condition's evaluation are not changed and point at the condition.
        {{"", "", "if q > 0 then y = 1 end if"}, 2, 33799, "q", {2, 3}},
    };
    for (const ConditionCase &c : cases) {
        EVCLEANUP();
        EXPECT_EQ(run(c.lines), c.status) << c.lines[1];
        Error error = lastError();
        EXPECT_EQ(error.code, c.code) << c.lines[1];
        std::string text = c.text ? c.text : "(null)";
        // This error carries the source line cut to 79 characters, so the expected text is built
        // here instead of in the table.
        if (c.code == 33803) text = c.lines[1].substr(0, 79);
        EXPECT_EQ(error.text, text) << c.lines[1];
        if (c.located) {
            EXPECT_EQ(errorLocation(), c.at) << c.lines[1];
        }
    }
}

TEST_F(StatementRun, ConditionsKeepTheirBlanks) {
    recordWrites();
    // Without its blanks the condition would run together as 0andnotx and no longer parse. With x
    // = 3 both halves hold, so the then part runs.
    EXPECT_EQ(run({"x = 3", "if x > 0 and not x > 5 then col(1) = 1 else col(1) = 2 end if"}), 0);
    EXPECT_EQ(writes(), (Values{1}));
}

TEST_F(StatementRun, TempExpressionIsAGeneratedVariable) {
    long double value = 0;
    char *name = nullptr;
    EXPECT_EQ(EvaluateTempExpression(currentContext, "2 > 1", &value, &name), 0);
    EXPECT_EQ(value, 1);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name[0], '_');
    // The generated variable stays defined after the call and can be evaluated again by its name.
    SymbolEntry *generated = variable(name);
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(EvaluateSymbol(currentContext, name, &value), 0);
    EXPECT_EQ(value, 1);
    // The caller owns the returned name and frees it, here only after its last use.
    LibFree(name);
    std::string tooLong(160, 'y');
    EXPECT_EQ(EvaluateTempExpression(currentContext, tooLong.c_str(), &value, nullptr), 1);
    EXPECT_EQ(lastError().code, 33803);
}

TEST_F(StatementRun, ErrorInsideAPartIsLocatedAtItsUse) {
    EXPECT_EQ(run({"if 1 = 1 then", "   y = 1 + undefinedName", "end if"}), 2);
    EXPECT_EQ(lastError().code, 33799);
    // The place is that of the unknown name, column 11, not the start of the assignment at column
    // 3.
    EXPECT_EQ(errorLocation(), (Location{1, 11}));
}

TEST_F(StatementRun, HelpersCheckTheirArguments) {
    for (const char *text : {"a>=b", "a<=b", "a<>b", "a>b", "a<b", "a=b"})
        EXPECT_EQ(HasCompareSymbol(text), 1) << text;
    for (const char *text : {"a and b", "a.GT.b", "", "!a"})
        EXPECT_EQ(HasCompareSymbol(text), 0) << text;
    // Must exist before the calls with null arguments, whose message boxes it collects in call
    // order.
    BoxRecorder boxes;
    EXPECT_EQ(HasCompareSymbol(nullptr), 0);
    char *name = nullptr;
    // The result is a new string holding what stands before the separator, and the caller frees
    // it.
    EXPECT_EQ(CreateLeftHandSideStr(currentContext, "_12=data(1,5)", "=", &name), 0);
    EXPECT_STREQ(name, "_12");
    LibFree(name);
    EXPECT_EQ(CreateLeftHandSideStr(currentContext, nullptr, "=", &name), -1);
    // The cast lets a 16-bit 65535 compare equal to -1.
    EXPECT_EQ(static_cast<int16_t>(EvaluateSymbol(currentContext, "x", nullptr)), -1);
    // Stops the test if a box is missing, since the lines below index all three.
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[0].text, "BAD PARAMETER(S) PASSED TO HasCompareSymbol");
    EXPECT_EQ(boxes.boxes[1].text, "BAD PARAMETER(S) PASSED TO CreateLeftHandSideStr");
    EXPECT_EQ(boxes.boxes[2].text, "BAD PARAMETER(S) PASSED TO EvaluateSymbol");
}

// ---- Texts, comments and keywords ----

TEST_F(StatementRun, KeywordsInsideSemicolonCommentsAreSkipped) {
    recordWrites();
    // With the English separators a semicolon starts a comment, so the keywords after it open no
    // statement and x is still 1.
    EXPECT_EQ(run({"x = 1 ; if then else end for", "col(1) = x"}), 0);
    EXPECT_EQ(writes(), (Values{1}));
}

TEST_F(StatementRun, KeywordsInsideTextsAndApostropheCommentsAreKeywords) {
    EXPECT_EQ(run({"s = \"a then b\""}), 1);
    EXPECT_EQ(lastError().code, 33803);
    EXPECT_EQ(run({"x = 1 ' for the record", "col(1) = x"}), 1);
    EXPECT_EQ(lastError().code, 33803);
}

TEST_F(StatementRun, EndAndIfMayStandOnTwoLines) {
    recordWrites();
    // A line break between end and if counts like a blank, so the two words still close the
    // statement.
    EXPECT_EQ(run({"if 1 = 1 then col(1) = 4 end", "if"}), 0);
    EXPECT_EQ(writes(), (Values{4}));
}

// ---- Separators ----

TEST_F(StatementRun, DecimalCommaTransformRunsWithPointsAndCommas) {
    // Must come before the run: it also drops the cached settings, so that the run reads the new
    // ones.
    setSeparators(",", ";");
    // Kept in a variable because the run rewrites the caller's lines in place, and the test reads
    // them afterwards.
    TransformLines transform({"x = 10,0 + 0,5", "col(1) = data(1,5; 3,5)", "col(2) = x"});
    EXPECT_EQ(run(transform), 0);
    EXPECT_EQ(transform.line(0), "x = 10.0 + 0.5");
    EXPECT_EQ(transform.line(1), "col(1) = data(1.5, 3.5)");
    // The semicolon became an argument comma, so data gets 1.5 and 3.5 and steps by 1.
    EXPECT_EQ(columnAt(1, 3), (Values{1.5, 2.5, 3.5}));
    EXPECT_EQ(cellAt(2, 1), 10.5);
}

TEST_F(StatementRun, WithADecimalCommaASemicolonIsNoComment) {
    setSeparators(",", ";");
    EXPECT_EQ(run({"x = 1 ; y"}), 1); // x = 1 , y
    EXPECT_EQ(lastError().code, 33803);
}

TEST_F(StatementRun, UnknownSeparatorsWarnAndTheTransformStillRuns) {
    setSeparators(".", ";");
    // A point with a semicolon is not a known pair. The run reports this in one box and still
    // reads 2.5 as a number.
    BoxRecorder boxes;
    EXPECT_EQ(run({"col(1) = 2.5"}), 0);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(cellAt(1, 1), 2.5L);
}

// ---- Scratch columns ----

TEST_F(StatementRun, ConditionKeepsTheScratchColumnsOfEarlierStatements) {
    // The values of x live in a scratch column. If evaluating the condition took that column
    // again, both later reads of x would give wrong numbers.
    EXPECT_EQ(run({"x = data(1, 5)", "if x[1] = 1 then col(1) = x * 2 end if", "col(2) = x"}), 0);
    EXPECT_EQ(columnAt(1, 5), (Values{2, 4, 6, 8, 10}));
    EXPECT_EQ(columnAt(2, 5), (Values{1, 2, 3, 4, 5}));
}

TEST_F(StatementRun, EachRunStartsTheScratchColumnsAgain) {
    // Stands for a count left high by earlier work; the run has to begin again below it instead of
    // going on from 30.
    nextScratchColumn = 30;
    EXPECT_EQ(run({"col(1) = data(1, 3) * 2"}), 0);
    EXPECT_LT(nextScratchColumn, 30);
    EXPECT_EQ(columnAt(1, 3), (Values{2, 4, 6}));
}

// ---- Empty transforms and what failures leave ----

TEST_F(StatementRun, EmptyTransformsAreRefused) {
    std::vector<char *> none = {nullptr};
    std::string empty;
    std::vector<char *> oneEmptyLine = {empty.data(), nullptr};
    for (StrList lines : {StrList(nullptr), none.data(), oneEmptyLine.data()}) {
        // The return value is the error code itself, while the recorded error has class 1.
        EXPECT_EQ(ExecuteTransformText(lines), 33841);
        EXPECT_EQ(lastError().errorClass, 1);
        EXPECT_EQ(lastError().code, 33841);
    }
    EXPECT_EQ(run({"", ""}), 0); // two empty lines are a program without statements
}

TEST_F(StatementRun, StaleErrorDoesNotFailARun) {
    // An error recorded before the run must neither set its status nor survive it.
    EVFLAGERROR(3, 33795, "old");
    EXPECT_EQ(run({"col(1) = 1"}), 0);
    EXPECT_EQ(lastError().code, 0);
}

TEST_F(StatementRun, RunLeavesTheParseBufferAsItFoundIt) {
    TransformLines before({"a = 1"});
    EVSetParseBuff(before.list());
    // One program succeeds and one fails, since both ways out must put the buffer back.
    for (std::vector<std::string> program : {std::vector<std::string>{"col(1) = 1"},
                                             std::vector<std::string>{"if then"}}) {
        run(program);
        StrList lines = nullptr;
        GetParseBuff(&lines);
        // Compares the pointers, not the texts: the very same array has to be back in place.
        EXPECT_EQ(lines, before.list()) << program[0];
    }
    // The buffer still points into the local lines, which are destroyed before TearDown runs.
    RestoreParseBuff(nullptr);
}

TEST_F(StatementRun, SymbolsStayAfterAFailedStatement) {
    // The last line does not parse, yet y exists: the earlier statements had already run when that
    // line was reached.
    EXPECT_EQ(run({"x = 1", "if x = 1 then y = 2 end if", "z = 1 +"}), 1);
    EXPECT_NE(variable("x"), nullptr);
    EXPECT_NE(variable("y"), nullptr);
}

// Every allocation of a run fails in turn: each failure is reported as out of memory (or,
// for the loop variable's name alone, ends that loop quietly), and nothing leaks.
TEST_F(StatementRun, AllocationFailuresLeakNothing) {
    // Covers a range, a function definition, a stepped loop, both parts of an if and a list loop,
    // so that failures hit many different allocations.
    const std::vector<std::string> program = {
        "x = data(1, 4)",
        "f(a) = a * 2",
        "for i = 1 to 3 step 1 do",
        "  if x[i] > 1 then col(1) = f(x) else col(2) = x end if",
        "end for",
        "for v in 1, 2 do cell(v, 3) = v end for",
    };
    recordWrites();
    ASSERT_EQ(run(program), 0); // also warms up what the library keeps for its lifetime
    const Values expected = writes();
    // Symbols of the trial run must be gone before the count, or the baseline would be too high.
    EVCLEANUP();
    const long baseline = LiveAllocations();
    int failures = 0;
    bool completed = false;
    for (long n = 1; n < 5000 && !completed; ++n) {
        recordWrites();
        writes().clear();
        SetAllocationFailure(n);
        uint16_t status = run(program);
        // Switched off before the checks, so that they and the cleanup can allocate normally.
        SetAllocationFailure(0);
        if (status != 0) {
            ++failures;
            EXPECT_EQ(lastError().code, 33794) << "allocation " << n;
        } else {
            // Status 0 is not enough to finish, because a loop that ended quietly also returns 0
            // but with fewer writes.
            completed = writes() == expected; // the n-th allocation was never made
        }
        EXPECT_EQ(currentContext->stmtListHead, nullptr);
        EVCLEANUP();
        // Stops at the first leak, which would otherwise shift the count for every later n.
        ASSERT_EQ(LiveAllocations(), baseline) << "allocation " << n;
    }
    EXPECT_TRUE(completed);
    // Guards against a test that passes because hardly any failure was really triggered.
    EXPECT_GT(failures, 20);
}

} // namespace
