// The scalar mathematics built-ins through the exported calls: values, angle units,
// pass-through of cells without numbers, domain rules and the floating-point codes.
#include <algorithm>
#include <cmath>

#include "builtins/mathlib.h"

#include "eval/eval_fixture.h"

namespace {

using evaltest::EvalTest;
using evaltest::WorksheetEvalTest;

struct Case {
    uint16_t units;
    const char *expression; // the value of y
    const char *expected;
    int16_t fpError;
};
void PrintTo(const Case &c, std::ostream *os) { *os << c.expression << " in " << c.units; }

class ScalarMath : public EvalTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ScalarMath, GivesItsValueAndCode) {
    const Case &c = GetParam();
    ASSERT_EQ(EVSETTRIGUNITS(c.units), 0);
    EXPECT_EQ(run(std::string("y = ") + c.expression), c.expected);
    EXPECT_EQ(EVGETFPERROR(), c.fpError);
}

constexpr uint16_t kDeg = TRIG_DEGREES, kRad = TRIG_RADIANS, kGrad = TRIG_GRADS;

INSTANTIATE_TEST_SUITE_P(Trigonometry, ScalarMath, ::testing::Values(
    Case{kDeg, "sin(90)", "1", 0},
    Case{kDeg, "cos(180)", "-1", 0},
    Case{kDeg, "tan(45)", "1", 0},
    Case{kDeg, "asin(1)", "90", 0},
    Case{kDeg, "arcsin(0.5)", "30", 0},
    Case{kDeg, "acos(0)", "90", 0},
    Case{kDeg, "arccos(-1)", "180", 0},
    Case{kDeg, "atan(1)", "45", 0},
    Case{kDeg, "arctan(-1)", "-45", 0},
    // The angle factor applies to the hyperbolic functions too.
    Case{kDeg, "sinh(1)", "0.0174541786296", 0},
    Case{kDeg, "cosh(0)", "1", 0},
    Case{kGrad, "sin(100)", "1", 0},
    Case{kGrad, "asin(1)", "100", 0},
    Case{kRad, "atan(1)", "0.785398163397", 0},
    Case{kRad, "sinh(1)", "1.17520119364", 0},
    Case{kRad, "cosh(1)", "1.54308063482", 0},
    Case{kRad, "tanh(1)", "0.761594155956", 0},
    Case{kRad, "sin({0, \"t\", {1}[3]})", "col(0 't' missing)", 0},
    // Out of the domain: missing, tested by the handler, no code.
    Case{kDeg, "acos(1.0000001)", "missing", 0},
    Case{kDeg, "asin(-2)", "missing", 0},
    Case{kRad, "acos(\"t\")", "'t'", 0},
    Case{kRad, "sinh(20000)", "inf", 10},
    Case{kRad, "cosh(-20000)", "inf", 10}));

INSTANTIATE_TEST_SUITE_P(Elementary, ScalarMath, ::testing::Values(
    Case{kRad, "abs(-3)", "3", 0},
    Case{kRad, "abs({-1, \"a\", 2})", "col(1 'a' 2)", 0},
    Case{kRad, "int(-2.5)", "-3", 0},
    Case{kRad, "int(2.7)", "2", 0},
    Case{kRad, "factorial(3.7)", "6", 0},
    Case{kRad, "factorial(0)", "1", 0},
    Case{kRad, "factorial(1)", "1", 0},
    Case{kRad, "factorial(-0.5)", "missing", 0},
    Case{kRad, "factorial(181)", "inf", 0},
    Case{kRad, "factorial(\"t\")", "'t'", 0},
    Case{kRad, "exp(1)", "2.71828182846", 0},
    Case{kRad, "exp(1000)", "1.97007111402e+434", 0}, // beyond 64-bit range
    Case{kRad, "exp(12000)", "inf", 10},
    Case{kRad, "exp(-12000)", "0", 4},
    Case{kRad, "exp(\"t\")", "'t'", 0},
    Case{kRad, "exp({1}[2])", "missing", 0},
    Case{kRad, "ln(1)", "0", 0},
    Case{kRad, "ln(0)", "-inf", 0},
    Case{kRad, "ln(-1)", "missing", 1},
    Case{kRad, "ln({1}[2])", "missing", 0},
    Case{kRad, "log(1000)", "3", 0},
    Case{kRad, "log(1e4000)", "4000", 0},
    Case{kRad, "log(-1)", "missing", 1},
    Case{kRad, "log(0)", "-inf", 0},
    Case{kRad, "sqrt(16)", "4", 0},
    Case{kRad, "sqrt(-4)", "missing", 1},
    Case{kRad, "sqrt(\"t\")", "'t'", 0},
    Case{kRad, "sqrt({9, -1, 2.25})", "col(3 missing 1.5)", 1},
    // The later problem's code is the one left: a missing argument leaves 0.
    Case{kRad, "sqrt({-1, \"t\"})", "col(missing 't')", 0}));

INSTANTIATE_TEST_SUITE_P(TwoArguments, ScalarMath, ::testing::Values(
    Case{kRad, "mod(5.5, 2)", "1.5", 0},
    Case{kRad, "mod(-7, 3)", "2", 0},
    Case{kRad, "mod(7, -3)", "-2", 0},
    Case{kRad, "mod(-1, 0)", "-inf", 0},
    Case{kRad, "mod(1, 0)", "inf", 0},
    Case{kRad, "mod(0, 0)", "missing", 0},
    Case{kRad, "mod(1 / 0, 3)", "inf", 9},
    Case{kRad, "mod({5, 6, 7}, 3)", "col(2 0 1)", 0},
    Case{kRad, "mod(7, {2, 3, 4})", "col(1 1 3)", 0},
    Case{kRad, "mod(\"a\", 2)", "'a'", 0},
    Case{kRad, "mod(2, \"b\")", "'b'", 0},
    Case{kRad, "round(2.5, 0)", "3", 0},
    Case{kRad, "round(-2.5, 0)", "-2", 0},
    Case{kRad, "round(1234, -2)", "1200", 0},
    Case{kRad, "round(3.14159, 2)", "3.14", 0},
    Case{kRad, "round(3.14159, 2.9)", "3.14", 0}, // the digit count's whole part
    Case{kRad, "round(0, 3)", "0", 0},
    Case{kRad, "round(\"t\", 1)", "missing", 0},
    Case{kRad, "round(2.5, \"t\")", "missing", 0},
    // Shaped by argument 1; a shorter digit column reads missing past its end.
    Case{kRad, "round({1.26, 2.5, 3.75}, {1, 0})", "col(1.3 3 missing)", 0},
    Case{kRad, "round(2.25, {1, 0})", "2.3", 0},
    Case{kRad, "prec(123.456, 2)", "120", 0},
    Case{kRad, "prec(0.012345, 3)", "0.0123", 0},
    Case{kRad, "prec(0, 3)", "0", 0},
    Case{kRad, "prec(-987, 1)", "-1000", 0},
    Case{kRad, "choose(5, 2)", "10", 0},
    Case{kRad, "choose(5, 6)", "missing", 0},
    Case{kRad, "choose(-1, 0)", "missing", 0},
    Case{kRad, "choose(4.9, 2.2)", "6", 0},
    Case{kRad, "choose(5, 5)", "1", 0},
    Case{kRad, "choose(5, 0)", "1", 0},
    Case{kRad, "choose({5, 6}, 2)", "col(10 15)", 0},
    Case{kRad, "choose(3000, 1500)", "inf", 10}, // the numerator's product overflows
    // Far beyond 16 bits and beyond n! itself, the result is still the plain count.
    Case{kRad, "choose(2000, 2)", "1999000", 0},
    Case{kRad, "choose(65537, 1)", "65537", 0},
    Case{kRad, "choose(70000, 69998)", "2449965000", 0},
    Case{kRad, "choose(100000, 50000)", "inf", 10},
    Case{kRad, "choose(\"a\", 1)", "missing", 0}));

TEST_F(EvalTest, FactorialStaysFiniteUpTo180) {
    long double v = 0;
    ASSERT_TRUE(parse("y = factorial(180)"));
    ASSERT_EQ(EVEVALVARIABLE("y", &v), 0);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(static_cast<double>(std::log10(v)), 329.30297, 0.00001);
}

TEST_F(EvalTest, TrigonometryWithoutUnitsSetUsesFactorZero) {
    // A context starts with the degrees code but a zero factor.
    g()->trigFactor = 0;
    EXPECT_EQ(run("y = sin(90) + cos(90)"), "1");
}

// The elementary functions compute in 80 bits: the round values of the angles in degrees
// come out round once the result is narrowed to a double, as every host shows it.
TEST_F(EvalTest, RoundAnglesGiveRoundValuesInEightyBits) {
    ASSERT_EQ(EVSETTRIGUNITS(TRIG_DEGREES), 0);
    const struct {
        const char *expression;
        double expected;
    } cases[] = {{"y = sin(30)", 0.5},  {"y = cos(60)", 0.5},   {"y = tan(45)", 1},
                 {"y = asin(0.5)", 30}, {"y = acos(0.5)", 60}, {"y = sin(150)", 0.5}};
    for (const auto &c : cases) {
        long double v = 0;
        EVSETUPFORSCALARS();
        ASSERT_TRUE(parse(c.expression)) << c.expression;
        ASSERT_EQ(EVEVALVARIABLE("y", &v), 0) << c.expression;
        EXPECT_EQ(static_cast<double>(v), c.expected) << c.expression;
    }
}

// Sine, cosine and tangent stay within a few units in the last of the 64 bits of the C
// library's long double functions, in every quadrant and past the fast reduction's
// limit; the run forms give the single forms' results bit for bit.
TEST(MathLibrary, TrigonometryAgreesWithTheLongDoubleLibrary) {
    long double worst = 0;
    for (int e = -30; e <= 34; ++e)
        for (int k = 1; k <= 97; ++k) {
            for (long double x : {std::ldexp(k / 97.0L, e), -std::ldexp(k / 89.0L, e)}) {
                const long double got[] = {MathSin(x), MathCos(x), MathTan(x)};
                const long double want[] = {sinl(x), cosl(x), tanl(x)};
                for (int f = 0; f < 3; ++f) {
                    const long double ulp = std::ldexp(1.0L, std::ilogb(want[f]) - 63);
                    worst = std::max(worst, std::fabs(got[f] - want[f]) / ulp);
                }
                long double runs[2] = {x, x};
                uint32_t stopped = 0;
                const bool sinDone = MathSinRun(&runs[0], 1, &stopped);
                const bool cosDone = MathCosRun(&runs[1], 1, &stopped);
                EXPECT_EQ(sinDone, cosDone);
                if (sinDone) {
                    EXPECT_EQ(runs[0], got[0]) << static_cast<double>(x);
                    EXPECT_EQ(runs[1], got[1]) << static_cast<double>(x);
                } else {
                    EXPECT_EQ(runs[0], x); // left for the caller, untouched
                }
            }
        }
    EXPECT_LE(worst, 8.0L);
    long double missing[2] = {1, MissingValue()};
    uint32_t stopped = 9;
    EXPECT_FALSE(MathSinRun(missing, 2, &stopped));
    EXPECT_EQ(stopped, 1u);
    EXPECT_EQ(missing[0], MathSin(1));
}

class WorksheetMath : public WorksheetEvalTest {
protected:
    void SetUp() override {
        WorksheetEvalTest::SetUp();
        fillColumn(0, {"4", "'t", ""});
        fillColumn(1, {"-1", "9"});
    }
};

TEST_F(WorksheetMath, CellsWithoutNumbersPassThroughOrBecomeMissing) {
    bindWorksheetColumn("c", 0, 0, 3);
    EXPECT_EQ(runHere("y = sqrt(c)"), "col(2 't' empty)");
    EXPECT_EQ(runHere("z = round(c, 0)", "z"), "col(4 missing missing)");
    EXPECT_EQ(runHere("w = abs(c)", "w"), "col(4 't' empty)");
}

TEST_F(WorksheetMath, ABlockGivesABlockOfTheSameSize) {
    bindWorksheetBlock("b", 0, 0, 2, 2);
    EXPECT_EQ(runHere("y = abs(b)"), "block2x2(4 't' 1 9)");
    EXPECT_EQ(runHere("z = mod(b, 2)", "z"), "block2x2(0 't' 1 1)");
    // Block with a column: only the block's first column is paired.
    EXPECT_EQ(runHere("w = mod(b, {3, 5, 7})", "w"), "block2x2(1 't' empty empty)");
}

} // namespace
