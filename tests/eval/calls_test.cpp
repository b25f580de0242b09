// User functions, the evaluated-once rule with the left-value writer, and the trace
// callback's entry, exit and pacing calls.
#include <utility>
#include <vector>

#include "eval/eval_fixture.h"
#include "support/heap.h"

namespace {

using evaltest::EvalTest;

struct Case {
    const char *transform;
    const char *expected;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.transform; }

class UserFunctions : public EvalTest, public ::testing::WithParamInterface<Case> {};

TEST_P(UserFunctions, Evaluate) {
    long before = LiveAllocations();
    EXPECT_EQ(run(GetParam().transform), GetParam().expected);
    // Every binding and its copied argument node are gone after the calls.
    SymbolEntry *cursor = nullptr;
    while (EVGETNEXTSYMBOL(&cursor) == 0) EXPECT_NE(cursor->kind, SYMBOL_BINDING);
    EVSETUPFORSCALARS();
    EXPECT_EQ(LiveAllocations(), before);
}

INSTANTIATE_TEST_SUITE_P(Calls, UserFunctions, ::testing::Values(
    Case{"f(a) = a * 2\ny = f(3)", "6"},
    Case{"f(a) = a * 2\ny = f({1, 2, 3})", "col(2 4 6)"},
    Case{"f(a, b) = a - b\ny = f(10, 3)", "7"},
    Case{"f(a, b) = a - b\ny = f({10, 20}, {1, 2, 3})", "col(9 18 missing)"},
    Case{"f(a) = a + 1\ng(b) = f(b) * 10\ny = g(2)", "30"},
    Case{"f(a) = a + 1\ny = f(f(1))", "3"},
    // The inner call's column survives the outer call clearing the same body.
    Case{"f(a) = a + 1\ny = f(f({1, 2}))", "col(3 4)"},
    Case{"f(a) = a * 10\ny = f(1) + f(2)", "30"},
    Case{"f(a) = a * 10\ny = {f({1, 2}), f(3)}", "col(10 20 30)"},
    Case{"f(a) = {a, a}\ny = f(\"t\")", "col('t' 't')"},
    Case{"k = 100\nf(a) = a + k\ny = f(1)", "101"}));

TEST_F(EvalTest, AFormalParameterNameOutsideTheBodyStaysAVariable) {
    EXPECT_EQ(run("f(a) = a * 10\na = 5\ny = f(2) + a"), "25");
}

// ---- Evaluated once ----

struct WriterLog {
    static std::vector<std::pair<std::string, std::string>> calls; // symbol, rendered value
    static uint16_t answer;
    static uint16_t write(SymbolEntry *symbol) {
        calls.emplace_back(symbol->name,
                           evaltest::RenderValue(currentContext, symbol->expr->range));
        return answer;
    }
};
std::vector<std::pair<std::string, std::string>> WriterLog::calls;
uint16_t WriterLog::answer = 0;

struct EntryCounter {
    static const void *watched;
    static int entries;
    static int16_t trace(void *traced, int16_t code) {
        if (traced == watched && code > 0) ++entries;
        return 0;
    }
};
const void *EntryCounter::watched = nullptr;
int EntryCounter::entries = 0;

TEST_F(EvalTest, ASymbolReferencedTwiceIsEvaluatedAndWrittenOnce) {
    ASSERT_TRUE(parse("x = {1, 2} * 2\nput x into col(1)\ny = x + x"));
    WriterLog::calls.clear();
    WriterLog::answer = 0;
    EVSETLVALFUNC(WriterLog::write);
    EntryCounter::watched = variable("x")->expr;
    EntryCounter::entries = 0;
    EVSETTRACEFUNC(EntryCounter::trace);

    ASSERT_EQ(EVEVALSYMBOL("y"), 0);
    EXPECT_EQ(valueOf("y"), "col(4 8)");
    EXPECT_EQ(EntryCounter::entries, 1);
    ASSERT_EQ(WriterLog::calls.size(), 1u);
    EXPECT_EQ(WriterLog::calls[0].first, "x");
    EXPECT_EQ(WriterLog::calls[0].second, "col(2 4)");
}

TEST_F(EvalTest, AReferencedRootIsWrittenWhenItIsReached) {
    ASSERT_TRUE(parse("x = 2\nput x into col(1)\ny = x * 3\nput y into col(2)"));
    ASSERT_EQ(EVANALYSETABLE(), 0);
    WriterLog::calls.clear();
    EVSETLVALFUNC(WriterLog::write);
    ASSERT_EQ(EVEVALSYMBOL(nullptr), 0);
    // x is no root: it is written while y is evaluated, before y.
    ASSERT_EQ(WriterLog::calls.size(), 2u);
    EXPECT_EQ(WriterLog::calls[0], std::make_pair(std::string("x"), std::string("2")));
    EXPECT_EQ(WriterLog::calls[1], std::make_pair(std::string("y"), std::string("6")));
    EXPECT_EQ(g()->evaluatedCount, 1);
}

// ---- Trace callback ----

struct TraceLog {
    static std::vector<int16_t> codes;
    static std::vector<const void *> traced;
    static int stopAt; // the call (1-based) that answers stop; 0 = never
    static int16_t trace(void *node, int16_t code) {
        codes.push_back(code);
        traced.push_back(node);
        return static_cast<int>(codes.size()) == stopAt ? 1 : 0;
    }
    static void reset(int stop) {
        codes.clear();
        traced.clear();
        stopAt = stop;
    }
    // Store calls for one value.
    static int pacingCalls(const void *value) {
        int n = 0;
        for (size_t i = 0; i < codes.size(); ++i) n += codes[i] == 0 && traced[i] == value;
        return n;
    }
};
std::vector<int16_t> TraceLog::codes;
std::vector<const void *> TraceLog::traced;
int TraceLog::stopAt = 0;

class Trace : public EvalTest {
protected:
    // Parses, installs the trace and evaluates y; returns the status.
    uint16_t traced(const char *transform, int stopAt = 0) {
        EVSETUPFORSCALARS();
        EXPECT_TRUE(parse(transform));
        EXPECT_EQ(EVANALYSETABLE(), 0);
        TraceLog::reset(stopAt);
        EVSETTRACEFUNC(TraceLog::trace);
        return EVEVALSYMBOL("y");
    }
};

TEST_F(Trace, EntryExitAndStoreCallsInOrder) {
    ASSERT_EQ(traced("y = 1 + 2"), 0);
    EXPECT_EQ(TraceLog::codes, (std::vector<int16_t>{1, 2, -2, 2, -2, 0, -1}));
    ExprNode *sum = variable("y")->expr;
    EXPECT_EQ(TraceLog::traced.front(), sum);
    EXPECT_EQ(TraceLog::traced[1], sum->left);
    EXPECT_EQ(TraceLog::traced[5], &sum->range); // the value being stored
    EXPECT_EQ(TraceLog::traced.back(), sum);
    EXPECT_EQ(g()->traceDepth, 0);
}

TEST_F(Trace, StoresArePacedByTheTraceFrequency) {
    struct Pace {
        int16_t frequency;
        int pacingCalls;
    };
    // Five products are stored: calls at elements 1, 1 + f, 1 + 2f, ...
    for (Pace p : {Pace{100, 1}, Pace{2, 3}, Pace{3, 2}, Pace{-1, 5}}) {
        EVSETTRACEFREQ(p.frequency);
        ASSERT_EQ(traced("y = {1, 2, 3, 4, 5} * 2"), 0);
        EXPECT_EQ(TraceLog::pacingCalls(&variable("y")->expr->range), p.pacingCalls)
            << "frequency " << p.frequency;
        // Each list element is a node of its own, whose entry restarts the count.
        EXPECT_EQ(TraceLog::pacingCalls(&variable("y")->expr->left->range), 5);
    }
    EXPECT_EQ(EVSETTRACEFREQ(0), 1); // 0 only reads; -1 was stored as 1
    EVSETTRACEFREQ(100);
}

TEST_F(Trace, AStopAtTheFirstEntryStoresNothing) {
    EXPECT_EQ(traced("y = {1, 2} + 3", 1), 3);
    EXPECT_EQ(lastError().code, 33810);
    EXPECT_EQ(lastError().errorClass, 3);
    EXPECT_EQ(lastError().text, "(null)");
    EXPECT_EQ(TraceLog::codes.size(), 1u);
    EXPECT_EQ(valueOf("y"), "none");
}

TEST_F(Trace, AStopWhileStoringKeepsWhatWasStored) {
    // Sum, list, first element and its store, second element and its store: stop.
    EXPECT_EQ(traced("y = {1, 2, 3} + 3", 8), 3);
    EXPECT_EQ(lastError().code, 33810);
    // After the stop no exit calls follow.
    EXPECT_EQ(TraceLog::codes, (std::vector<int16_t>{1, 2, 3, -3, 0, 3, -3, 0}));
    EXPECT_EQ(evaltest::RenderValue(g(), variable("y")->expr->left->range), "1");
}

TEST_F(Trace, AStopAtAnExit) {
    EXPECT_EQ(traced("y = 1 + 2", 3), 3);
    EXPECT_EQ(lastError().code, 33810);
    EXPECT_EQ(TraceLog::codes, (std::vector<int16_t>{1, 2, -2}));
}

} // namespace
