// Generators through the exported calls: "data" with every step rule, "random" and
// "gaussian" with their seeds, flips and count rules, their argument checks, and the
// generator itself.
#include <cmath>
#include <numeric>

#include "builtins/families_fixture.h"
#include "builtins/generators.h"

namespace {

using familytest::Case;
using familytest::Near;
using familytest::WorksheetTest;


class Generators : public WorksheetTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        WorksheetTest::SetUp();
        ResetGenerators();
    }
    void TearDown() override {
        ResetGenerators();
        WorksheetTest::TearDown();
    }
};

TEST_P(Generators, GiveTheirValue) { EXPECT_EQ(value(GetParam().transform), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Data, Generators, ::testing::Values(
    Case{"y = data(1, 10, 3)", "col(1 4 7 10)"},
    Case{"y = data(10, 1, 3)", "col(10 7 4 1)"},
    Case{"y = data(10, 1, -3)", "col(10 7 4 1)"},
    Case{"y = data(1, 2, -0.5)", "col(1 1.5 2)"}, // the sign follows the direction
    Case{"y = data(1, 2, 0.3)", "col(1 1.3 1.6 1.9)"},
    Case{"y = data(1, 5)", "col(1 2 3 4 5)"},
    Case{"y = data(1, 2.5)", "col(1 2)"},
    // A step of 0 counts as 1 for the number of values; the last one is clamped to stop.
    Case{"y = data(0, 1, 0)", "col(0 1)"},
    Case{"y = data(3, 0, 0)", "col(3 3 3 3)"}, // falling with no step: stop is never passed
    // Equal ends: the step is the number of repetitions.
    Case{"y = data(5, 5, 3)", "col(5 5 5)"},
    Case{"y = data(5, 5)", "5"},
    Case{"y = data(5, 5, 0)", "none"},
    Case{"y = data(5, 5, -2)", "none"}, // a negative count generates nothing
    Case{"y = size(data(1, 1000000))", "100"},
    Case{"y = data(1)", "error 3 33801 data (status 3)"},
    Case{"y = data(1, 2, 3, 4)", "error 3 33801 data (status 3)"},
    Case{"y = data({1, 2}, 3)", "error 3 33807 data: start value (status 3)"},
    Case{"y = data(1, {1, 2})", "error 3 33807 data: stop value (status 3)"},
    Case{"y = data(1, 2, {1, 2})", "error 3 33807 data: step value (status 3)"},
    Case{"y = data(1, col(0))", "error 3 33805 col: column (status 3)"}));

INSTANTIATE_TEST_SUITE_P(Random, Generators, ::testing::Values(
    Case{"y = size(random(7))", "7"},
    Case{"y = size(random(2.7))", "2"},
    Case{"y = size(random(1e9))", "100"},
    Case{"y = random(-1)", "none"},
    Case{"y = size(gaussian(-5))", "0"},
    Case{"y = size(gaussian(3, 0.5))", "3"},
    Case{"y = random(1, 2, 3, 4, 5)", "error 3 33801 random (status 3)"},
    Case{"y = rand(1, 2, 3, 4, 5)", "error 3 33801 random (status 3)"},
    Case{"y = rnd({1, 2})", "error 3 33807 random: count (status 3)"},
    Case{"y = random(1, {1, 2})", "error 3 33807 random: seed (status 3)"},
    Case{"y = random(1, 1, {1, 2})", "error 3 33807 random: low (status 3)"},
    Case{"y = random(1, 1, 1, {1, 2})", "error 3 33807 random: high (status 3)"},
    Case{"y = gaussian(1, 2, 3, 4, 5)", "error 3 33801 gaussian (status 3)"},
    Case{"y = gaussian({1, 2})", "error 3 33807 gaussian: count (status 3)"},
    Case{"y = gaussian(1, {1, 2})", "error 3 33807 gaussian: seed (status 3)"},
    Case{"y = gaussian(1, 1, {1, 2})", "error 3 33807 gaussian: mean (status 3)"},
    Case{"y = gaussian(1, 1, 1, {1, 2})", "error 3 33807 gaussian: deviation (status 3)"}));

TEST(LcgNext, StepsInExact32BitArithmetic) {
    // 566927 * 3612 is a multiple of the modulus, so 0 and 1 give the same value.
    EXPECT_EQ(LcgNext(0), 5701.5L / 566927);
    EXPECT_EQ(LcgNext(1), 5701.5L / 566927);
    // trunc(0.5 * 566927) = 283463; (283463 * 3612 + 5701) mod 566927 = 3895.
    EXPECT_EQ(LcgNext(0.5L), 3895.5L / 566927);
    for (long double x = 0; x <= 1; x += 0.001L) {
        const long double y = LcgNext(x);
        ASSERT_GT(y, 0);
        ASSERT_LT(y, 1);
    }
}

TEST(ShuffledUniform, StaysInsideTheUnitInterval) {
    ShuffledUniform(0.3L);
    for (int i = 0; i < 5000; ++i) {
        const long double u = ShuffledUniform(0);
        ASSERT_GT(u, 0);
        ASSERT_LT(u, 1);
    }
    ResetGenerators();
}

// Oracle: the generator's published recurrence run in Python on doubles from the initial
// seed 0.457834537 (one step, a reshuffle, then three draws, every second one flipped).
TEST_F(Generators, AFreshLibraryGivesTheSameSequence) {
    const std::vector<long double> first = numbers("y = random(3)");
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(Near(first[0], 0.7588375575691403L));
    EXPECT_TRUE(Near(first[1], 0.6153181979337727L));
    EXPECT_TRUE(Near(first[2], 0.297227861788202L));
    ResetGenerators();
    EXPECT_EQ(numbers("y = random(3)"), first);
}

TEST_F(Generators, TheStoredSeedAdvancesBetweenCalls) {
    const long double a = number("y = random(1)");
    const long double b = number("y = random(1)");
    EXPECT_NE(a, b);
}

TEST_F(Generators, AGivenSeedRepeatsOnlyWithTheSameFlip) {
    // An odd count leaves the flip inverted, so the repeat gives 1 - u.
    const std::vector<long double> first = numbers("y = random(3, 0.5)");
    const std::vector<long double> second = numbers("y = random(3, 0.5)");
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Near(second[i], 1 - first[i])) << i;
    // An even count leaves it as it was.
    EXPECT_EQ(numbers("y = random(4, 0.5)"), numbers("y = random(4, 0.5)"));
}

TEST_F(Generators, SeedsAreNormalised) {
    EXPECT_EQ(numbers("y = random(4, 2)"), numbers("y = random(4, 0.5)"));
    EXPECT_EQ(numbers("y = random(4, -0.25)"), numbers("y = random(4, 0.25)"));
    EXPECT_EQ(numbers("y = gaussian(4, -4)"), numbers("y = gaussian(4, 0.25)"));
}

TEST_F(Generators, RandomNumbersLieBetweenLowAndHigh) {
    const std::vector<long double> xs = numbers("y = random(5, {1}[9], 10, 20)");
    ASSERT_EQ(xs.size(), 5u);
    for (long double x : xs) {
        EXPECT_GT(x, 10);
        EXPECT_LT(x, 20);
    }
    const std::vector<long double> us = numbers("y = random(100)");
    ASSERT_EQ(us.size(), 100u);
    const long double mean = std::accumulate(us.begin(), us.end(), 0.0L) / us.size();
    EXPECT_NEAR(static_cast<double>(mean), 0.5, 0.1);
}

TEST_F(Generators, GaussianNumbersHaveTheirMeanAndDeviation) {
    resize(10, 2000);
    EXPECT_EQ(number("y = size(gaussian(1000))"), 1000);
    const std::vector<long double> xs = numbers("y = gaussian(1000)");
    ASSERT_EQ(xs.size(), 1000u);
    long double s1 = 0, s2 = 0;
    for (long double x : xs) {
        s1 += x;
        s2 += x * x;
    }
    const long double mean = s1 / 1000;
    const long double deviation = std::sqrt((s2 - 1000 * mean * mean) / 999);
    EXPECT_NEAR(static_cast<double>(mean), 0, 0.15);
    EXPECT_NEAR(static_cast<double>(deviation), 1, 0.15);
    // Twelve draws cannot stray more than six deviations from the mean.
    for (long double x : numbers("y = gaussian(3, 0.1, 50, 2)")) {
        EXPECT_GT(x, 38);
        EXPECT_LT(x, 62);
    }
}

TEST_F(Generators, TheScalarSetUpGeneratesNothing) {
    EXPECT_EQ(run("y = data(1, 10)"), "none");
    EXPECT_EQ(run("y = random(5)"), "none");
    EXPECT_EQ(run("y = gaussian(5)"), "none");
}

} // namespace
