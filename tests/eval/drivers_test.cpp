// The evaluation drivers: evaluate-all over the roots, named evaluation, reading one
// variable, their failure table, and EVSETVARIABLE.
#include <cmath>
#include <string>
#include <vector>

#include "eval/eval_fixture.h"
#include "eval/evaluator.h"
#include "support/heap.h"

namespace {

using evaltest::EvalTest;

// Runs small transforms through the evaluation calls and checks which symbols get a value, which
// reach the writer for left-hand sides, and what status and error record a failure leaves. The
// writer installed here logs each write as text and can be told to refuse one symbol. Its log and
// refusal are static, so the fixture clears them before each test. Tests that check writing parse
// first, install the writer, then evaluate and read the log.
struct Written {
    static std::vector<std::string> log; // "name=value"
    static const char *refuse;           // a symbol whose writing fails with 7
    static uint16_t write(SymbolEntry *symbol) {
        log.push_back(std::string(symbol->name) + "=" +
                      evaltest::RenderValue(currentContext, symbol->expr->range));
        return refuse && std::string(symbol->name) == refuse ? 7 : 0;
    }
};
std::vector<std::string> Written::log;
const char *Written::refuse = nullptr;

class Drivers : public EvalTest {
protected:
    void SetUp() override {
        EvalTest::SetUp();
        Written::log.clear();
        Written::refuse = nullptr;
    }
    // Parses and analyses three roots written through the logging writer.
    void threeRoots() {
        ASSERT_TRUE(parse("put a into col(1)\nput b into col(2)\nput c into col(3)\n"
                          "a = 1\nb = 2 + 3\nc = 3"));
        ASSERT_EQ(EVANALYSETABLE(), 0);
        EVSETLVALFUNC(Written::write);
    }
};

TEST_F(Drivers, EvaluateAllWritesEveryRootOnceForTheLifeOfTheTable) {
    threeRoots();
    ASSERT_EQ(EVEVALSYMBOL(nullptr), 0);
    EXPECT_EQ(Written::log, (std::vector<std::string>{"a=1", "b=5", "c=3"}));
    EXPECT_EQ(g()->evaluatedCount, 3);
    // The second run finds nothing left to do: log and counter both stay at 3, unlike evaluation
    // by name, which writes again.
    ASSERT_EQ(EVEVALSYMBOL(nullptr), 0);
    EXPECT_EQ(Written::log.size(), 3u);
    EXPECT_EQ(g()->evaluatedCount, 3);
}

TEST_F(Drivers, RootsWithoutALeftHandSideAreNotEvaluated) {
    // y has no put statement and so no left-hand side. Its division by zero is a probe: had y been
    // evaluated, the floating-point code checked below would be 9, not 0.
    ASSERT_TRUE(parse("y = 1 / 0\nput z into col(1)\nz = 2"));
    ASSERT_EQ(EVANALYSETABLE(), 0);
    EVSETLVALFUNC(Written::write);
    ASSERT_EQ(EVEVALSYMBOL(nullptr), 0);
    EXPECT_EQ(Written::log, (std::vector<std::string>{"z=2"}));
    EXPECT_EQ(valueOf("y"), "none");
    EXPECT_EQ(EVGETFPERROR(), 0);
}

TEST_F(Drivers, AFailingRootStopsTheRun) {
    threeRoots();
    // Breaks the constant 3 in 2 + 3, so b fails in mid-evaluation after a has been written.
    variable("b")->expr->right->kind = NODE_BOUND_COPY; // the evaluator does not know it
    EXPECT_EQ(EVEVALSYMBOL(nullptr), 3);
    EXPECT_EQ(lastError().code, 33798);
    EXPECT_EQ(lastError().text, "EVE");
    EXPECT_EQ(Written::log, (std::vector<std::string>{"a=1"}));
    // b carries the mark although its evaluation failed, so the mark alone does not tell that a
    // value is good. c was not reached.
    EXPECT_TRUE(variable("b")->flags & SYMBOL_VALUE_CURRENT);
    EXPECT_FALSE(variable("c")->flags & SYMBOL_VALUE_CURRENT);
    variable("b")->expr->right->kind = NODE_CONSTANT;
}

TEST_F(Drivers, AFailingWriterStopsTheRunWithItsStatus) {
    threeRoots();
    Written::refuse = "b";
    // The writer's own 7 comes back as the result. b is in the log because the writer logs before
    // it refuses; c is not, because the run ended there.
    EXPECT_EQ(EVEVALSYMBOL(nullptr), 7);
    EXPECT_EQ(Written::log, (std::vector<std::string>{"a=1", "b=5"}));
}

TEST_F(Drivers, FailureTable) {
    struct Case {
        const char *transform; // null: empty table
        bool all;              // EVEVALSYMBOL(null), else with the name "nope"
        uint16_t status;
        const char *error;
    };
    const Case cases[] = {
        {nullptr, true, 3, "error 3 33822 (null)"},
        {"y = 2", false, 3, "error 3 33795 nope"},
        {"y = z", false, 2, "error 2 33799 z"}, // the analysis fails first
    };
    for (const Case &c : cases) {
        EVSETUPFORSCALARS();
        if (c.transform) {
            ASSERT_TRUE(parse(c.transform));
        }
        EXPECT_EQ(EVEVALSYMBOL(c.all ? nullptr : "nope"), c.status) << c.error;
        EXPECT_EQ(errorText(), c.error);
    }
    // A root without a left-hand side is still a root: no 33822.
    EVSETUPFORSCALARS();
    ASSERT_TRUE(parse("y = 2"));
    EXPECT_EQ(EVEVALSYMBOL(nullptr), 0);
    long double v = 0;
    EXPECT_EQ(EVEVALVARIABLE("nope", &v), 3);
    EXPECT_EQ(errorText(), "error 3 33799 nope");
    // This parse adds w to the table that holds y. Asking for y then fails on q, which y does not
    // use, because the analysis covers the whole table.
    ASSERT_TRUE(parse("w = q"));
    EXPECT_EQ(EVEVALVARIABLE("y", &v), 2);
    EXPECT_EQ(errorText(), "error 2 33799 q");
}

TEST_F(Drivers, NamedEvaluationEvaluatesAndWritesEveryTime) {
    ASSERT_TRUE(parse("put x into col(1)\nx = {1, 2} * 2"));
    EVSETLVALFUNC(Written::write);
    ASSERT_EQ(EVEVALSYMBOL("x"), 0);
    ASSERT_EQ(EVEVALSYMBOL("x"), 0);
    EXPECT_EQ(Written::log, (std::vector<std::string>{"x=col(2 4)", "x=col(2 4)"}));
    // Dealt with by its statement: only rewound.
    variable("x")->flags |= SYMBOL_STATEMENT_MARK;
    // Moves the read cursor off the first row; without this step the rewinding checked below could
    // not be seen.
    ReadNext(g(), &variable("x")->expr->range, 0);
    ASSERT_EQ(EVEVALSYMBOL("x"), 0);
    EXPECT_EQ(Written::log.size(), 2u);
    EXPECT_EQ(variable("x")->expr->payload.column.readRow,
              variable("x")->expr->payload.column.firstRow);
}

TEST_F(Drivers, EachRunStartsAfresh) {
    ASSERT_TRUE(parse("y = {1, 2} / 0"));
    // Plants leftovers of an earlier run. The run has to drop them, so the list takes scratch
    // column 0, not 30, and the code ends as the 9 of its own division by zero.
    nextScratchColumn = 30;
    g()->fpError = 5;
    g()->tooComplex = 1;
    ASSERT_EQ(EVEVALSYMBOL("y"), 0);
    EXPECT_EQ(variable("y")->expr->payload.column.column, 1); // after the list's column 0
    EXPECT_EQ(EVGETFPERROR(), 9);
}

TEST_F(Drivers, EvalVariableGivesTheFirstElement) {
    ASSERT_TRUE(parse("put c into col(1)\nc = {7, 8} * 2\nt = \"text\""));
    EVSETLVALFUNC(Written::write);
    // Unlike EVEVALSYMBOL, this call goes on from the current scratch counter, so the list {7, 8}
    // lands in column 20. The value given is 7 * 2 = 14, the first of two.
    nextScratchColumn = 20;
    long double v = 0;
    ASSERT_EQ(EVEVALVARIABLE("c", &v), 0);
    EXPECT_EQ(v, 14.0L);
    EXPECT_TRUE(variable("c")->flags & SYMBOL_VALUE_CURRENT);
    EXPECT_EQ(variable("c")->expr->left->payload.column.column, 20); // not reset
    EXPECT_TRUE(Written::log.empty());                                 // not written
    // A text has no number to give: the call still succeeds and hands back NaN.
    ASSERT_EQ(EVEVALVARIABLE("t", &v), 0);
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(EVEVALVARIABLE("c", nullptr), 0);
}

TEST_F(Drivers, SetVariableFeedsAValue) {
    ASSERT_EQ(EVSETVARIABLE("x", 2.5L), 0);
    ASSERT_TRUE(parse("put x into col(1)\ny = x * 2"));
    EXPECT_EQ(g()->symbolHead, variable("x")); // prepended before the parsed names
    ASSERT_EQ(EVEVALSYMBOL("y"), 0);
    EXPECT_EQ(valueOf("y"), "5");
    // Kept to show that setting x again changes its value but leaves the left-hand side from the
    // put statement in place.
    ExprNode *lval = variable("x")->lval;
    ASSERT_EQ(EVSETVARIABLE("x", 3), 0);
    EXPECT_EQ(variable("x")->lval, lval);
    EXPECT_EQ(variable("x")->expr->number, 3.0L);
    EXPECT_EQ(variable("x")->expr->text, nullptr);
    EXPECT_TRUE(variable("x")->flags & SYMBOL_VALUE_CURRENT);
    int count = 0;
    SymbolEntry *cursor = nullptr;
    while (EVGETNEXTSYMBOL(&cursor) == 0) count += std::string(cursor->name) == "x";
    EXPECT_EQ(count, 1);
    ASSERT_EQ(EVEVALSYMBOL("y"), 0);
    EXPECT_EQ(valueOf("y"), "6");
}

TEST_F(Drivers, SetVariableOutOfMemory) {
    struct Case {
        bool exists;
        long failAt; // the allocation that fails
        uint16_t status;
        int16_t errorClass;
    };
    // A new x can fail at its first or second allocation, each with its own status and class; an
    // existing x fails at its first with 3.
    for (Case c : {Case{false, 1, 33794, 1}, Case{false, 2, 2, 2}, Case{true, 1, 3, 3}}) {
        EVSETUPFORSCALARS();
        if (c.exists) {
            ASSERT_EQ(EVSETVARIABLE("x", 1), 0);
        }
        long before = LiveAllocations();
        SetAllocationFailure(c.failAt);
        uint16_t status = EVSETVARIABLE("x", 2);
        SetAllocationFailure(0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(lastError().code, 33794);
        EXPECT_EQ(lastError().errorClass, c.errorClass);
        if (c.exists) {
            EXPECT_EQ(variable("x")->expr, nullptr); // left without an expression
        } else {
            // A failed creation leaves no trace: the symbol is gone and the allocation count is
            // back where it was.
            EXPECT_EQ(variable("x"), nullptr);
            EXPECT_EQ(LiveAllocations(), before);
        }
    }
}

// A cycle through other symbols analyses (the analyzer sees only direct self reference)
// but is refused when evaluated, as a direct one is, and leaves no mark behind.
TEST_F(Drivers, ACycleThroughOtherSymbolsIsRefusedAsSelfReference) {
    // The error names the symbol met a second time. In the third case the path runs y, b, a, c and
    // back to b, so b is reported. In the last case a is used repeatedly but not while it is
    // itself being evaluated: b = 2 + 2 = 4 and y = 4 * 2 = 8.
    const struct {
        const char *transform;
        const char *name;
        const char *error;
    } cases[] = {
        {"a = b + 1\nb = a + 1\ny = a", "y", "error 2 33800 a (status 2)"},
        {"a = b + 1\nb = a + 1", "a", "error 2 33800 a (status 2)"},
        {"a = c * 2\nb = a\nc = b - 1\ny = b + 1", "y", "error 2 33800 b (status 2)"},
        {"a = 2\nb = a + a\ny = b * a", "y", nullptr}, // shared, not cyclic
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.transform);
        std::string outcome = run(c.transform, c.name);
        if (c.error) EXPECT_EQ(outcome, c.error);
        else EXPECT_EQ(outcome, "8");
        for (SymbolEntry *s = g()->symbolHead; s; s = s->next)
            EXPECT_FALSE(s->flags & SYMBOL_IN_EVALUATION) << s->name;
    }
}

} // namespace

