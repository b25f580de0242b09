/*
 * Prints the rendered value of a spread of builtin calls, then the worksheet cells after two
 * column assignments. Only the assignments are asserted, each returning an empty string; the
 * printed values are meant to be read.
 */
#include "builtins/families_fixture.h"
namespace {
using familytest::WorksheetTest;
TEST_F(WorksheetTest, Smoke) {
    // The column index of fill counts from 0, so this is the column that the transforms read as
    // col(1).
    fill(0, {"2", "4", "4", "4", "5", "5", "7", "9"});
    const char *cases[] = {
        "y = stddev(col(1))", "y = mean(col(1))", "y = col(1)", "y = count({1, \"a\", 3})",
        "y = runavg({1,2,3,4,5}, 3)", "y = data(1, 10, 3)", "y = random(3)", "y = block(1,1)",
        "y = makeblock(2, 3, {1, 2})", "y = sort({3, 1, 2})", "y = if({1,0,1}, {10,20,30})",
        "y = interpolate({1, 2, 3}, {10, 20, 30}, {1.5, 3, 4, 2})", "y = histogram({1,2,2,3,10}, 3)",
        "y = polynomial(2, 1, 0, 3)", "y = lookup(2.5, {1,2,3})", "y = area({0,4,0},{0,0,3})",
        "y = subblock(makeblock(3,3,data(1,9)), 2, 2)", "y = cell(1, 2)", "y = col(1, 2, 2)", "y = col(3)",
    };
    for (const char *c : cases) std::printf("%-60s -> %s\n", c, value(c).c_str());
    EXPECT_EQ(execute("col(2) = col(1) * 2"), "");
    std::printf("%s\n", cells(1, 9).c_str());
    EXPECT_EQ(execute("col(1, 2) = col(1)"), "");
    std::printf("%s\n", cells(0, 10).c_str());
}
}
