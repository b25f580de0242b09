// The handler helpers shared by the built-in families: argument counts, scalar arguments
// and the element-wise loops' shapes.
#include "builtins/handler_support.h"
#include "eval/eval_fixture.h"

namespace {

using evaltest::EvalTest;
using evaltest::RenderValue;

class HandlerSupport : public EvalTest {
protected:
    // The argument list of y's call.
    ExprNode *argumentsOf(const char *transform) {
        EVSETUPFORSCALARS();
        EXPECT_TRUE(parse(transform));
        return variable("y")->expr->right;
    }
};

TEST_F(HandlerSupport, CountChecksRecordTheFunctionName) {
    ExprNode *args = argumentsOf("y = max(1, 2, 3)");
    EXPECT_EQ(CheckArgumentCount(g(), args, 1, 3, "max"), 0);
    EXPECT_EQ(CheckArgumentCount(g(), args, 1, 2, "max"), 3);
    EXPECT_EQ(errorText(), "error 3 33801 max");
    EXPECT_EQ(RenderValue(g(), *ResultSlot(args)), "missing");
    EXPECT_EQ(CheckArgumentCount(g(), args, 4, 5, "max"), 3);
}

TEST_F(HandlerSupport, ScalarChecksRecordTheRoleText) {
    ExprNode *args = argumentsOf("y = max({1, 2}, {3}, 4)");
    ExprNode *arg = nullptr;
    ASSERT_EQ(EvaluateArgument(g(), args, 2, &arg), 0);
    EXPECT_EQ(RequireScalar(g(), args, ValueOf(arg), "nth: step"), 0);
    ASSERT_EQ(EvaluateArgument(g(), args, 4, &arg), 0); // no such argument: nothing to do
    EXPECT_EQ(arg, nullptr);
    EXPECT_EQ(RequireScalar(g(), args, ValueOf(arg), "nth: step"), 0);
    ASSERT_EQ(EvaluateArgument(g(), args, 1, &arg), 0);
    EXPECT_EQ(RequireScalar(g(), args, ValueOf(arg), "nth: step"), 3);
    EXPECT_EQ(errorText(), "error 3 33807 nth: step");
    EXPECT_EQ(FirstNumber(g(), ValueOf(arg)), 1.0L);
}

TEST_F(HandlerSupport, LoopsShapeTheirResult) {
    // One argument: one result element per element; two: paired; along the first: its
    // length only.
    ExprNode *args = argumentsOf("y = max({1, 2, 3}, {10, 20})");
    auto sum = [](const DwCell &a, const DwCell &b) {
        return NumberToCell(CellToNumber(a) + CellToNumber(b));
    };
    // Each loop evaluates the arguments again, so the call's tree is cleared before.
    auto fresh = [this, &args] {
        EXPECT_EQ(ClearTreeValues(g(), variable("y")->expr), 0);
        return args;
    };
    ASSERT_EQ(MapElementPairs(g(), fresh(), sum), 0);
    EXPECT_EQ(RenderValue(g(), *ResultSlot(args)), "col(11 22 missing)");
    ASSERT_EQ(MapElementsAlongFirst(g(), fresh(), sum), 0);
    EXPECT_EQ(RenderValue(g(), *ResultSlot(args)), "col(11 22 missing)");
    ASSERT_EQ(MapNumbers(g(), fresh(), OfNumbers([](long double x) { return -x; })), 0);
    EXPECT_EQ(RenderValue(g(), *ResultSlot(args)), "col(-1 -2 -3)");

    args = argumentsOf("y = max({1}, {10, 20})");
    ASSERT_EQ(MapElementsAlongFirst(g(), fresh(), sum), 0);
    EXPECT_EQ(RenderValue(g(), *ResultSlot(args)), "11");
    ASSERT_EQ(MapElementPairs(g(), fresh(), sum), 0);
    EXPECT_EQ(RenderValue(g(), *ResultSlot(args)), "col(11 21)");
}

} // namespace
