// The progress line of a long run: the loops found in a transform's text, and what the line
// says about rows and loop counters.
#include <gtest/gtest.h>

#include "apps/xfrm/progress.h"
#include "support_files/context_fixture.h"

namespace {

class Progress : public ContextTest {};

TEST_F(Progress, LoopsAndTheirBoundsAreFoundInTheText) {
    ProgressPlan plan = PlanProgress(
        "; for z = 1 to 9 do is a comment\n"
        "for i = 1 to 100000 do\n"
        "  for J = 10 to 0 step -2 do cell(1, i) = \"for k = 1 to 2 do\" end for\n"
        "end for\n"
        "for v in 1, 2, 3 do x = v end for\n"
        "for n = 1 to size(col(2)) do y = n end for\n",
        40000);
    ASSERT_EQ(plan.loops.size(), 4u);
    EXPECT_EQ(plan.rows, 40000);
    EXPECT_EQ(plan.loops[0].variable, "i");
    EXPECT_TRUE(plan.loops[0].bounded);
    EXPECT_EQ(plan.loops[0].last, 100000);
    EXPECT_EQ(plan.loops[1].variable, "J");
    EXPECT_TRUE(plan.loops[1].bounded);
    EXPECT_EQ(plan.loops[1].step, -2);
    EXPECT_EQ(plan.loops[2].variable, "v");
    EXPECT_FALSE(plan.loops[2].bounded);
    EXPECT_FALSE(plan.loops[3].bounded);
}

TEST_F(Progress, TheLineSaysRowsOfTheTotalOrWhereTheLoopsAre) {
    ProgressPlan plan = PlanProgress("col(2) = col(1) * 2", 40000);
    EXPECT_EQ(DescribeProgress(plan, 0), "");
    EXPECT_EQ(DescribeProgress(plan, 1200), "row 1200 of 40000");
    EXPECT_EQ(DescribeProgress(PlanProgress("x = 1", 0), 7), "row 7");

    ProgressPlan loops = PlanProgress("for i = 1 to 100000 do for j = 10 to 0 step -2 do "
                                      "x = i end for end for for v in 1, 2 do y = v end for",
                                      40000);
    // Before the loops run their variables are unknown: the rows stand.
    EXPECT_EQ(DescribeProgress(loops, 5), "row 5 of 40000");
    ASSERT_EQ(EVSETVARIABLE("i", 5000), 0);
    ASSERT_EQ(EVSETVARIABLE("j", 6), 0);
    ASSERT_EQ(EVSETVARIABLE("v", 2), 0);
    EXPECT_EQ(DescribeProgress(loops, 5), "i = 5000 of 100000, j = 6 (3 of 6), v = 2");
}

} // namespace
