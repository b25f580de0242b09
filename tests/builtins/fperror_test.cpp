// Floating-point error recording: the exported code, the status check's priorities, the
// mathematics library's hook, the signal handler and the evaluation's environment.
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <csignal>

#include "builtins/fperror.h"
#include "eval/eval_fixture.h"

namespace {

using evaltest::EvalTest;

TEST_F(EvalTest, SetAndGetFpError) {
    struct Case {
        int16_t set;
        int16_t got;
    };
    // Codes 129, 131 and 140 read back less 122, so 131 gives 9. 128 and the small codes come back
    // unchanged, which puts the lower edge of the conversion just above 128.
    for (Case c : {Case{131, 9}, Case{129, 7}, Case{140, 18}, Case{5, 5}, Case{128, 128},
                   Case{0, 0}}) {
        EXPECT_EQ(EVSETFPERROR(c.set), 0);
        EXPECT_EQ(EVGETFPERROR(), c.got) << c.set;
    }
}

// With no current context the setter, the signal handler and the mathematics hook must all return
// normally and drop their code.
TEST_F(EvalTest, WithoutAContextNothingIsRecorded) {
    EVSETFPERROR(5);
    EvalGlobals *saved = currentContext;
    currentContext = nullptr;
    EXPECT_EQ(EVGETFPERROR(), 0);
    EXPECT_EQ(EVSETFPERROR(131), 0);
    HandleFloatSignal(SIGFPE, 132);
    MathErrorRecord record{kMathDomain, "log", -1, 0, 0};
    EXPECT_EQ(HandleMathError(&record), 1);
    // The context has to be back before the last read: its 5 shows that none of the calls above
    // reached it through another path.
    currentContext = saved;
    EXPECT_EQ(EVGETFPERROR(), 5);
}

TEST_F(EvalTest, TheStatusCheckRecordsOneFlagByPriority) {
    struct Case {
        int raised;
        int16_t code; // -1: nothing recorded
    };
    const Case cases[] = {
        {FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID, 10},
        {FE_DIVBYZERO | FE_INVALID, 9},
        {FE_INVALID, 7},
        {FE_UNDERFLOW | FE_INEXACT, -1},
        {0, -1},
    };
    for (const Case &c : cases) {
        // No case expects -1 from a recording, so a value still at -1 proves that the check wrote
        // nothing, which a start at 0 would leave less clear.
        g()->fpError = -1;
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(c.raised);
        CheckFloatStatus(g());
        EXPECT_EQ(g()->fpError, c.code) << c.raised;
        // A recorded flag stays; with none of the three all flags are cleared.
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), c.code == -1 ? 0 : c.raised);
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

TEST_F(EvalTest, TheMathematicsHookDecidesTheResult) {
    const long double missing = MissingValue();
    const long double nan = std::nanl("");
    struct Case {
        MathErrorRecord record;
        uint16_t answer;
        const char *result;
        int16_t fpError;
    };
    // A domain error turns the result into missing, while the other kinds keep the value the
    // library proposed. For overflow the answer depends on that value: infinity is accepted with
    // 1, a finite LDBL_MAX gives 0, and both record code 3.
    const Case cases[] = {
        // A missing argument stays missing and leaves no code.
        {{kMathDomain, "log", missing, 0, 1}, 1, "missing", 0},
        {{kMathDomain, "pow", 2, nan, 1}, 1, "nan", 0},
        {{kMathDomain, "sqrt", -4, 0, 1}, 1, "missing", 1},
        {{kMathSingularity, "log", 0, 0, -HUGE_VALL}, 1, "-inf", 2},
        {{kMathOverflow, "exp", 20000, 0, HUGE_VALL}, 1, "inf", 3},
        {{kMathOverflow, "exp", 20000, 0, LDBL_MAX}, 0, "1.18973149536e+4932", 3},
        {{kMathUnderflow, "exp", -20000, 0, 0}, 1, "0", 4},
        {{kMathTotalLoss, "sin", 1e30L, 0, 0.5}, 1, "0.5", 5},
        {{kMathPartialLoss, "sin", 1e18L, 0, 0.25}, 1, "0.25", 6},
    };
    // Each case is copied because the hook may write its result into the record's retval.
    for (Case c : cases) {
        // Starting from 17 shows that the rows expecting 0 really reset the code; an untouched one
        // would still read 17.
        EVSETFPERROR(17);
        EXPECT_EQ(HandleMathError(&c.record), c.answer) << c.record.type;
        EXPECT_EQ(evaltest::RenderNumber(c.record.retval), c.result) << c.record.type;
        EXPECT_EQ(EVGETFPERROR(), c.fpError) << c.record.type;
    }
}

// Calls the handler directly, without a real trap. The subcode is converted as in the setter: 133
// - 122 = 11.
TEST_F(EvalTest, TheSignalHandlerRecordsTheSubcode) {
    HandleFloatSignal(SIGFPE, 131);
    EXPECT_EQ(EVGETFPERROR(), 9);
    HandleFloatSignal(SIGFPE, 133);
    EXPECT_EQ(EVGETFPERROR(), 11);
}

TEST_F(EvalTest, AnExceptionThatTrapsDuringAnEvaluationIsRecordedAndSurvived) {
    // Each factor fits a long double with a 15-bit exponent, but the product, 1e-8000, lies far
    // below its smallest subnormal, so the multiplication underflows.
    ASSERT_TRUE(parse("y = 1e-4000 * 1e-4000 + 1"));
    ASSERT_EQ(EVANALYSETABLE(), 0);
    // A host callback that unmasks underflow in spite of the evaluation's masks.
    EVSETTRACEFUNC([](void *, int16_t code) -> int16_t {
        // Unmasking happens inside the evaluation, after its own masks are set; doing it before
        // the call would be undone by them.
        if (code > 0) feenableexcept(FE_UNDERFLOW);
        return 0;
    });
    EXPECT_EQ(EVEVALSYMBOL("y"), 0);
    EXPECT_EQ(EVGETFPERROR(), 11); // underflow, which the status check ignores
    EXPECT_EQ(fegetexcept(), 0);   // the caller's masks are back
}

TEST_F(EvalTest, AnEvaluationRestoresTheCallersFloatingPointState) {
    // A null new action makes sigaction only report the current handler, here and in the read at
    // the end.
    struct sigaction before = {};
    sigaction(SIGFPE, nullptr, &before);
    // Rounding mode and trap mask both differ from their defaults, so a restore that merely reset
    // them to the defaults would fail the checks below.
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    feenableexcept(FE_OVERFLOW);
    // Masked inside: the overflow gives +inf and its code instead of a trap.
    EXPECT_EQ(run("y = 1e4000 * 1e4000"), "inf");
    EXPECT_EQ(EVGETFPERROR(), 10);
    EXPECT_EQ(fegetexcept(), FE_OVERFLOW);
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    // Both settings belong to the thread and would outlast this test, so they are put back by
    // hand.
    fedisableexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    struct sigaction after = {};
    sigaction(SIGFPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST(FloatGuardTest, GuardsNestAndTheOutermostPutsTheStateBack) {
    struct sigaction before = {};
    sigaction(SIGFPE, nullptr, &before);
    // A non-empty mask lets the last checks tell a true restore from one that leaves everything
    // masked.
    feenableexcept(FE_DIVBYZERO);
    {
        FloatGuard outer;
        EXPECT_EQ(fegetexcept(), 0); // every exception masked in the scope
        struct sigaction installed = {};
        sigaction(SIGFPE, nullptr, &installed);
        EXPECT_NE(installed.sa_sigaction, before.sa_sigaction);
        {
            // The inner guard must not restore the caller's state: FE_DIVBYZERO coming back here
            // would let traps fire while the outer scope is still running.
            FloatGuard inner;
            feenableexcept(FE_OVERFLOW); // as a host callback might
        }
        EXPECT_EQ(fegetexcept(), 0); // the inner guard masks again at its end ...
        struct sigaction kept = {};
        sigaction(SIGFPE, nullptr, &kept);
        EXPECT_EQ(kept.sa_sigaction, installed.sa_sigaction); // ... and leaves the handler
    }
    EXPECT_EQ(fegetexcept(), FE_DIVBYZERO);
    struct sigaction after = {};
    sigaction(SIGFPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    fedisableexcept(FE_ALL_EXCEPT);
}

TEST(FpErrorTexts, CoverCodesZeroToSeventeen) {
    EXPECT_STREQ(FpErrorText(0), "");
    EXPECT_STREQ(FpErrorText(1), "Argument domain error");
    EXPECT_STREQ(FpErrorText(9), "Divide by zero");
    EXPECT_STREQ(FpErrorText(14), "Square root of a negative number");
    EXPECT_STREQ(FpErrorText(17), "Stack underflow");
    // Outside the range the result is null, not the empty text of code 0. The setter can produce
    // such a code, since 140 reads back as 18, so a caller must test for null.
    EXPECT_EQ(FpErrorText(18), nullptr);
    EXPECT_EQ(FpErrorText(-1), nullptr);
}

} // namespace
