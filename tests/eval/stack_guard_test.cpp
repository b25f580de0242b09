// The stack guard: deep trees evaluate or fail with "too complex" and the symbol's name,
// in the main thread and in threads with small stacks, and the guard's reserve really
// covers what runs below the deepest check (measured on a painted stack).
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "builtins/handlers.h"
#include "eval/eval_fixture.h"
#include "eval/evaluator.h"
#include "support_files/scripted_presenter.h"

namespace {

using evaltest::EvalTest;

constexpr size_t kSmallStack = 256 * 1024;
constexpr unsigned char kPaint = 0xA5;

ExprNode *constantOne() {
    ExprNode *node = AllocNode(NODE_CONSTANT);
    node->valueKind = VALUE_SCALAR;
    node->payload.cell = NumberToCell(1);
    return node;
}

// 1+1+...+1, a tree `terms` levels deep. Built by hand: the parser addresses its text
// with 16-bit offsets, so a transform this long does not parse in one piece.
ExprNode *sumOfOnes(int terms) {
    ExprNode *tree = constantOne();
    for (int i = 1; i < terms; ++i) {
        ExprNode *sum = AllocNode(NODE_ADD);
        sum->left = tree;
        sum->right = constantOne();
        tree = sum;
    }
    return tree;
}

struct ThreadRun {
    std::function<void()> work;
    static void *start(void *self) {
        static_cast<ThreadRun *>(self)->work();
        return nullptr;
    }
};

// Runs work in a thread with a stack of `size` bytes; 0 when the thread could not be made.
bool runInThread(size_t size, std::function<void()> work) {
    ThreadRun run{std::move(work)};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size);
    pthread_t thread;
    bool made = pthread_create(&thread, &attr, &ThreadRun::start, &run) == 0;
    pthread_attr_destroy(&attr);
    if (made) pthread_join(thread, nullptr);
    return made;
}

// Runs work on a painted stack of `size` bytes above an inaccessible page and returns the
// number of bytes at the bottom that were never touched; -1 when no thread could be made.
long untouchedBytes(size_t size, std::function<void()> work) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *mapping = mmap(nullptr, size + page, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return -1;
    auto *bottom = static_cast<unsigned char *>(mapping) + page;
    mprotect(mapping, page, PROT_NONE); // an overflow faults instead of corrupting
    std::memset(bottom, kPaint, size);

    ThreadRun run{std::move(work)};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, bottom, size);
    pthread_t thread;
    bool made = pthread_create(&thread, &attr, &ThreadRun::start, &run) == 0;
    pthread_attr_destroy(&attr);
    if (made) pthread_join(thread, nullptr);

    long untouched = 0;
    while (static_cast<size_t>(untouched) < size && bottom[untouched] == kPaint) ++untouched;
    munmap(mapping, size + page);
    return made ? untouched : -1;
}

class StackGuard : public EvalTest {
protected:
    // Makes `name` a variable with the given expression.
    void define(const char *name, ExprNode *tree) {
        ASSERT_EQ(EVSETVARIABLE(name, 0), 0);
        SymbolEntry *symbol = variable(name);
        FreeExpr(symbol->expr);
        symbol->expr = tree;
    }

    // Evaluates `name` and checks the outcome: its value, or 3 with 33793 and the name.
    void evaluateOrTrip(const char *name, const std::string &value) {
        uint16_t status = EVEVALSYMBOL(name);
        if (status == 0) {
            EXPECT_EQ(valueOf(name), value);
        } else {
            EXPECT_EQ(status, 3);
            EXPECT_EQ(lastError().code, 33793);
            EXPECT_EQ(lastError().text, name);
            EXPECT_EQ(g()->tooComplex, 1);
        }
    }

    void tripsIn(const char *name) {
        EXPECT_EQ(EVEVALSYMBOL(name), 3);
        EXPECT_EQ(lastError().code, 33793);
        EXPECT_EQ(lastError().text, name);
    }

    // Replaces the variable's expression, a call of one argument, by `depth` nested copies
    // of that call around the argument.
    void nestCalls(const char *name, int depth) {
        SymbolEntry *y = variable(name);
        ExprNode *call = y->expr;
        ExprNode *inner = call->right->left; // the constant
        call->right->left = nullptr;
        ExprNode *tree = inner;
        for (int i = 0; i < depth; ++i) {
            ExprNode *outer = AllocNode(NODE_CALL);
            ExprNode *args = AllocNode(NODE_ARG_LIST);
            ASSERT_TRUE(outer && args);
            outer->symbol = call->symbol;
            outer->handler = call->handler;
            outer->right = args;
            args->left = tree;
            tree = outer;
        }
        FreeExpr(call);
        y->expr = tree;
    }
};

TEST_F(StackGuard, ADeepSumEvaluatesOrTripsInTheMainThread) {
    define("x", sumOfOnes(200000));
    evaluateOrTrip("x", "200000");
}

TEST_F(StackGuard, ADeepSumTripsInASmallThread) {
    ASSERT_TRUE(runInThread(kSmallStack, [this] {
        define("x", sumOfOnes(200000));
        tripsIn("x");
        EVSETUPFORSCALARS(); // freeing the tree must not recurse either
    }));
}

// An assignment to the worksheet is named by its left side, not by its generated name.
TEST_F(StackGuard, TheTripNamesAWorksheetAssignmentByItsLeftSide) {
    ASSERT_TRUE(runInThread(kSmallStack, [this] {
        ASSERT_TRUE(parse("cell(2, 3) = 1"));
        SymbolEntry *generated = nullptr;
        for (SymbolEntry *s = g()->symbolHead; s; s = s->next)
            if (s->kind == SYMBOL_VARIABLE && s->lval) generated = s;
        ASSERT_NE(generated, nullptr);
        FreeExpr(generated->expr);
        generated->expr = sumOfOnes(200000);
        EXPECT_EQ(EVEVALSYMBOL(generated->name), 3);
        EXPECT_EQ(lastError().code, 33793);
        EXPECT_EQ(lastError().text, std::string("cell(2,3)"));
        EVSETUPFORSCALARS();
    }));
}

TEST_F(StackGuard, TheTripIsStickyUntilTheNextRun) {
    ASSERT_TRUE(runInThread(kSmallStack, [this] {
        ASSERT_TRUE(parse("y = 2 + 3"));
        define("x", sumOfOnes(200000));
        tripsIn("x");
        // Every later node fails at once, keeping the first error.
        EXPECT_EQ(EvaluateNode(g(), variable("y")->expr), 3);
        EXPECT_EQ(lastError().text, "x");
        EXPECT_EQ(ClearTreeValues(g(), variable("y")->expr), 3);
        // A new run clears the trip.
        EXPECT_EQ(EVEVALSYMBOL("y"), 0);
        EXPECT_EQ(valueOf("y"), "5");
    }));
}

TEST_F(StackGuard, ClearingADeepFunctionBodyTrips) {
    ASSERT_TRUE(runInThread(kSmallStack, [this] {
        ASSERT_TRUE(parse("f(a) = a + 1\ny = f(1)"));
        SymbolEntry *f = nullptr;
        ASSERT_EQ(GetSymbol(g(), "f", SYMBOL_FUNCTION, &f, 0), 0);
        ExprNode *sum = f->expr;
        FreeExpr(sum->right);
        sum->right = sumOfOnes(100000);
        tripsIn("y");
    }));
}

// The reserve must hold the deepest chain of frames below the last check that passed:
// measured for every kind of nesting, in a small thread with a painted stack.
class StackReserve : public StackGuard, public ::testing::WithParamInterface<const char *> {
protected:
    void build(const std::string &shape) {
        if (shape == "sum") {
            define("x", sumOfOnes(100000));
        } else if (shape == "index") {
            std::string text = "x = 1";
            for (int i = 0; i < 10000; ++i) text += "[1]";
            ASSERT_TRUE(parse(text));
        } else if (shape == "builtin") {
            ASSERT_TRUE(parse("x = sqrt(1)"));
            nestCalls("x", 20000);
        } else if (shape == "user function") {
            ASSERT_TRUE(parse("f(a) = a * 1\nx = f(1)"));
            nestCalls("x", 20000);
        } else if (shape == "variables") {
            std::string text;
            for (int i = 0; i < 1500; ++i)
                text += "v" + std::to_string(i) + " = v" + std::to_string(i + 1) + " - 1\n";
            text += "v1500 = 0\nx = v0";
            ASSERT_TRUE(parse(text));
        } else if (shape == "traced sum") {
            define("x", sumOfOnes(100000));
            EVSETTRACEFUNC([](void *, int16_t) -> int16_t { return 0; });
        }
    }
};

TEST_P(StackReserve, CoversEverythingBelowTheDeepestCheck) {
    const std::string shape = GetParam();
    long untouched = untouchedBytes(kSmallStack, [this, &shape] {
        build(shape);
        tripsIn("x");
        EVSETUPFORSCALARS();
    });
    ASSERT_GE(untouched, 0) << "no thread";
    std::printf("[ reserve  ] %s: %ld of %u bytes never touched\n", shape.c_str(), untouched,
                StackGuardMargin());
    // A margin too small shows as a stack used to its last byte (or a fault).
    EXPECT_GT(untouched, 1024);
}

INSTANTIATE_TEST_SUITE_P(Nestings, StackReserve,
                         ::testing::Values("sum", "index", "builtin", "user function",
                                           "variables", "traced sum"),
                         [](const auto &info) {
                             std::string name = info.param;
                             for (char &c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

// Everything that runs below a check that passed (operators, handlers, the worksheet
// library, recording errors, the message box for a symbol without an expression, the
// callbacks) runs in these shallow evaluations too: each uses less stack in all, thread
// start included, than the reserve. (Parsing happens before, on the main thread.)
TEST_F(StackGuard, ShallowEvaluationsUseLessStackThanTheReserve) {
    ScriptedPresenter boxes;
    std::string column = "a = {1";
    for (int i = 2; i <= 50; ++i) column += ", " + std::to_string(i);
    column += "}\ny = {a";
    for (int i = 2; i <= 40; ++i) column += ", a";
    column += "}[2000] * 2";
    struct Work {
        const char *name;
        std::string transform;
        const char *expected; // y, or the error
    };
    const Work works[] = {
        {"operators", "y = ({1, 2, \"a\"} * 3 < 4)[1] / 0 ^ 2", "inf"},
        {"handlers", "y = sqrt(abs(-4)) + ln(1) + factorial(3)", "8"},
        {"user function", "f(a) = -a\ny = f({1, 2})[2]", "-2"},
        {"analyzer error", "y = {1, 2}[1] + x\nx = 3\nput x into sin(1)",
         "error 2 33806 sin"},
        {"long column", column, "100"},
        {"traced", "y = {1, 2}[2] + 1", "3"},
        {"message box", "y = x + 1", "error 0 0 (null)"},
    };
    for (const Work &work : works) {
        EVSETUPFORSCALARS();
        ASSERT_TRUE(parse(work.transform)) << work.name;
        bool boxed = std::string(work.name) == "message box";
        if (std::string(work.name) == "traced") {
            EVSETTRACEFUNC([](void *, int16_t) -> int16_t { return 0; });
            EVSETTRACEFREQ(1);
        }
        std::string outcome;
        long untouched = untouchedBytes(kSmallStack, [&] {
            // Without the analysis, a reference to a symbol without an expression reaches
            // the evaluator and its message box.
            uint16_t status = boxed ? EvaluateExpression(g(), variable("y")->expr)
                                    : EVEVALSYMBOL("y");
            outcome = status == 0 ? valueOf("y") : errorText();
        });
        EVSETTRACEFREQ(100);
        ASSERT_GE(untouched, 0) << "no thread";
        EXPECT_EQ(outcome, work.expected) << work.name;
        long used = static_cast<long>(kSmallStack) - untouched;
        std::printf("[ stack    ] %s: %ld bytes used\n", work.name, used);
        EXPECT_LT(used, static_cast<long>(StackGuardMargin())) << work.name;
    }
    EXPECT_EQ(boxes.count(), 1u);
}

} // namespace
