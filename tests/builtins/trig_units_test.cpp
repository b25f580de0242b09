// The angle unit setting: codes, the exact double factors and the code read back.
#include "builtins/trig_units.h"
#include "eval/eval_fixture.h"

namespace {

using evaltest::EvalTest;

// The rows run in order on one context, so each call replaces the units and the factor that the
// row before it left.
TEST_F(EvalTest, TrigUnitsStoreTheCodeAndTheExactFactor) {
    struct Case {
        uint16_t units;
        uint16_t result;
        uint16_t stored;
        double factor;
    };
    const Case cases[] = {
        {TRIG_DEGREES, 0, TRIG_DEGREES, 0.017453292519943295},
        {TRIG_GRADS, 0, TRIG_GRADS, 0.015707963267948967},
        {TRIG_RADIANS, 0, TRIG_RADIANS, 1.0},
        {45, 3, TRIG_RADIANS, 1.0}, // unknown: radians, nothing recorded
    };
    for (const Case &c : cases) {
        // Clearing the error first makes the last check of the loop speak for this call alone.
        EVFLAGERROR(0, 0, nullptr);
        EXPECT_EQ(EVSETTRIGUNITS(c.units), c.result) << c.units;
        EXPECT_EQ(g()->trigUnits, c.stored) << c.units;
        // The factor is a double widened to long double and compared exactly, so a factor computed
        // in long double precision would differ in its low bits and fail.
        EXPECT_EQ(g()->trigFactor, static_cast<long double>(c.factor)) << c.units;
        EXPECT_EQ(GetTrigUnits(g()), c.stored) << c.units;
        EXPECT_EQ(lastError().code, 0);
    }
}

TEST_F(EvalTest, AFreshContextIsInDegreesWithItsFactor) {
    uint16_t other = 0;
    ASSERT_EQ(EVOPENTFCONTEXT(&other, 1, 0), 0);
    // The checks below read currentContext, so the new context has to be made current first.
    ASSERT_EQ(EVSETTFCONTEXT(0, other), 0);
    EXPECT_EQ(currentContext->trigUnits, TRIG_DEGREES);
    EXPECT_EQ(currentContext->trigFactor, static_cast<long double>(kDegreesFactor));
    EXPECT_EQ(GetTrigUnits(currentContext), TRIG_DEGREES);
    ASSERT_EQ(EVSETUPFORSCALARS(), 0);
    ASSERT_EQ(EVPARSEMULTILINESTRING("y = sin(90)"), 0);
    ASSERT_EQ(EVANALYSETABLE(), 0);
    long double y = 0;
    EXPECT_EQ(EVEVALVARIABLE("y", &y), 0);
    EXPECT_EQ(y, 1.0L);
    EVCLEANUP();
    EVCLOSETFCONTEXT(other, 0);
    // The fixture's own context is made current again before the test ends.
    ASSERT_EQ(EVSETTFCONTEXT(0, contextId), 0);
}

} // namespace
