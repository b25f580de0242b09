// Range statistics through the exported calls on a real worksheet: reductions, running
// results, "avg", the geometry of two ranges, their argument checks, and an outside
// oracle for the numbers where the definitions agree.
#include "builtins/families_fixture.h"

namespace {

using familytest::Near;
using familytest::Case; // expected: the rendered value of y, or the error
using familytest::WorksheetTest;


// Worksheet columns the cases read:
//   1: 2 4 4 4 5 5 7 9    2: 2 'abc' empty 4    3: 'a' empty 'b' (nothing present)
class Statistics : public WorksheetTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        WorksheetTest::SetUp();
        fill(0, {"2", "4", "4", "4", "5", "5", "7", "9"});
        fill(1, {"2", "'abc", "", "4"});
        fill(2, {"'a", "", "'b"});
    }
};

TEST_P(Statistics, GiveTheirValue) { EXPECT_EQ(value(GetParam().transform), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Reductions, Statistics, ::testing::Values(
    // Text and empty cells are left out of every total.
    Case{"y = mean(col(2))", "3"},
    Case{"y = count(col(2))", "2"},
    Case{"y = missing(col(2))", "2"},
    Case{"y = size(col(2))", "4"},
    Case{"y = total(col(2))", "6"},
    Case{"y = max(col(1))", "9"},
    Case{"y = min(col(1))", "2"},
    Case{"y = mean({2, \"t\", {1}[9], 4})", "3"},
    // Nothing present.
    Case{"y = max(col(3))", "missing"},
    Case{"y = min(col(3))", "missing"},
    Case{"y = total(col(3))", "missing"},
    Case{"y = mean(col(3))", "missing"},
    Case{"y = stddev(col(3))", "missing"},
    Case{"y = stderr(col(3))", "missing"},
    Case{"y = count(col(3))", "0"},
    Case{"y = missing(col(3))", "3"},
    Case{"y = max({-1 / 0, -1 / 0})", "-inf"},
    Case{"y = min({1 / 0})", "inf"},
    // A scalar is a range of one element; a single value deviates by 0.
    Case{"y = size(5)", "1"},
    Case{"y = count(5)", "1"},
    Case{"y = stddev(5)", "0"},
    Case{"y = stderr(5)", "0"},
    Case{"y = size(makeblock(3, 2, 1))", "6"},
    Case{"y = total(makeblock(2, 2, {1, 2, 3, 4}))", "10"},
    Case{"y = size(col(1, 9))", "0"},
    // "mean" reduces one range; "avg" averages its arguments element by element.
    Case{"y = mean({1, 2, 3})", "2"},
    Case{"y = avg({1, 2, 3})", "col(1 2 3)"}));

INSTANTIATE_TEST_SUITE_P(Running, Statistics, ::testing::Values(
    Case{"y = sum({1, 2, {1}[9], 4})", "col(1 3 missing 7)"},
    Case{"y = sum(5)", "5"},
    Case{"y = sum(makeblock(2, 2, {1, 2, 3, 4}))", "col(1 3 6 10)"},
    Case{"y = diff({5, 7, {1}[9], 10})", "col(5 2 missing 3)"},
    Case{"y = diff(5)", "5"},
    Case{"y = diff(col(2))", "col(2 missing missing 2)"},
    Case{"y = nth(data(1, 10), 3)", "col(1 4 7 10)"},
    Case{"y = nth(data(1, 5), 0)", "col(1 2 3 4 5)"},
    Case{"y = nth(data(1, 5), 0.5)", "col(1 2 3 4 5)"},
    Case{"y = nth(data(1, 5), -2)", "col(1 3 5)"},
    Case{"y = nth(data(1, 5), {2})", "col(1 3 5)"},
    Case{"y = nth(col(1), 100)", "2"},
    Case{"y = nth(col(2), 2)", "col(2 empty)"}, // elements are taken unchanged
    // The ends repeat the first and last values.
    Case{"y = runavg({1, 2, 3, 4, 5}, 3)", "col(1.33333333333 2 3 4 4.66666666667)"},
    Case{"y = runavg({1, 2, 3, 4, 5}, 0)", "col(1 2 3 4 5)"},
    Case{"y = runavg({1, 2, 3, 4, 5}, 1)", "col(1 2 3 4 5)"},
    Case{"y = runavg({1, 2, 3, 4, 5}, 100)", "col(1.6 2.2 3 3.8 4.4)"},
    Case{"y = runavg({1, 2, 3, 4, 5}, 4)", "col(1.6 2.2 3 3.8 4.4)"},
    Case{"y = runavg({1, 2, 3, 4, 5}, -3)", "col(1.33333333333 2 3 4 4.66666666667)"},
    Case{"y = runavg({1, {1}[9], 3}, 3)", "col(1 2 3)"},
    Case{"y = runavg(7, 5)", "7"},
    // A block keeps its shape; neighbours are taken in reading order.
    Case{"y = runavg(makeblock(2, 2, {1, 2, 3, 4}), 3)",
         "block2x2(1.33333333333 2 3 3.66666666667)"}));

INSTANTIATE_TEST_SUITE_P(Average, Statistics, ::testing::Values(
    Case{"y = avg(3, 5)", "4"},
    Case{"y = avg({1, 2, 3}, {3, 4, 5})", "col(2 3 4)"},
    Case{"y = avg({1, 2, 3}, {5, 6})", "col(3 4 missing)"},
    Case{"y = avg({1, 2, 3}, 1, 2)", "col(1.33333333333 1.66666666667 2)"},
    Case{"y = avg({1, \"t\"}, 3)", "col(2 missing)"},
    Case{"y = avg(makeblock(2, 2, {1, 2, 3, 4}), 1)", "block2x2(1 1.5 2 2.5)"},
    // The largest width and height of the blocks; shorter columns are padded.
    Case{"y = avg(makeblock(2, 2, 1), makeblock(3, 1, 2))",
         "block3x2(1.5 missing 1.5 missing missing missing)"},
    // Mixed with a column, a block runs along its first column only.
    Case{"y = avg({10, 20, 30}, makeblock(2, 2, {1, 2, 3, 4}))", "block2x2(5.5 11 empty empty)"}));

INSTANTIATE_TEST_SUITE_P(Geometry, Statistics, ::testing::Values(
    Case{"y = area({0, 1, 1, 0}, {0, 0, 1, 1})", "1"},
    Case{"y = area({0, 4, 0}, {0, 0, 3})", "6"},
    Case{"y = area({0, 0, 4}, {0, 3, 0})", "6"},
    Case{"y = area({0, 9, 4, 0}, {0, {1}[9], 0, 3})", "6"}, // the incomplete point is skipped
    Case{"y = dist({0, 3, 3}, {0, 4, 4})", "5"},
    Case{"y = dist(1, 2)", "0"},
    Case{"y = dist({1}[9], 2)", "missing"},
    Case{"y = dist({0, 3, 6}, {0, 4})", "5"}, // a range that runs out reads as missing
    Case{"y = partdist({0, 3, 6}, {0, 4, 8})", "col(missing 5 10)"},
    Case{"y = partdist({0, 3, 3}, {0, 4, 4})", "col(missing 5 5)"},
    Case{"y = partdist({0, 9, 3}, {0, {1}[9], 4})", "col(missing missing 5)"}));

INSTANTIATE_TEST_SUITE_P(ArgumentChecks, Statistics, ::testing::Values(
    Case{"y = nth({1, 2}, {1, 2})", "error 3 33807 nth: step (status 3)"},
    Case{"y = runavg({1, 2}, {1, 2})", "error 3 33807 runavg: window (status 3)"},
    Case{"y = stddev(1, 2)", "error 2 33801 stddev (status 2)"},
    Case{"y = avg(1) + count(col(0))", "error 3 33805 col: column (status 3)"}));

TEST_F(Statistics, ANumberOfElementsIsTheOnlyOutputOfAReduction) {
    EXPECT_EQ(value("y = mean(col(1))"), "5");
    EXPECT_EQ(value("y = count(block(1, 1, 2, 8))"), "10");
    EXPECT_EQ(value("y = missing(block(1, 1, 2, 8))"), "6"); // the block pads column 2
}

TEST_F(Statistics, AnEmptyWindowIsNotANumberAndAnInvalidOperation) {
    EXPECT_EQ(value("y = runavg({1}[9], 1)"), "nan");
    EXPECT_EQ(EVGETFPERROR(), 7);
}

TEST_F(Statistics, ErrorsLeaveTheMissingValueAsTheResult) {
    EXPECT_EQ(value("y = runavg({1, 2}, {3, 4})"), "error 3 33807 runavg: window (status 3)");
    EXPECT_EQ(evaltest::RenderValue(g(), variable("y")->expr->range), "missing");
}

// Oracle: numpy 1.24 on the same present values,
//   d = [12.5, 7.25, 3.125, -8.5, 19.75, 0.001, 44.0]
//   d.mean(), d.std(ddof=1), d.std(ddof=1) / sqrt(7)
//   e = [2, 4, 4, 4, 5, 5, 7, 9]: e.std(ddof=1), e.std(ddof=1) / sqrt(8)
TEST_F(Statistics, AgreeWithAnOutsideOracle) {
    fill(4, {"12.5", "7.25", "", "3.125", "-8.5", "'x", "19.75", "0.001", "44"});
    EXPECT_TRUE(Near(number("y = mean(col(5))"), 11.160857142857143L));
    EXPECT_TRUE(Near(number("y = stddev(col(5))"), 17.053530919124164L));
    EXPECT_TRUE(Near(number("y = stderr(col(5))"), 6.445628826793326L));
    EXPECT_TRUE(Near(number("y = stddev(col(1))"), 2.138089935299395L));
    EXPECT_TRUE(Near(number("y = stderr(col(1))"), 0.7559289460184544L));
    EXPECT_TRUE(Near(number("y = stddev(col(1))"), std::sqrt(32.0L / 7)));
    // Far from 0 (a time stamp in milliseconds): numpy gives 0.125 and 0.07216878364870323.
    fill(5, {"1000000000000.125", "1000000000000.25", "1000000000000.375"});
    EXPECT_TRUE(Near(number("y = stddev(col(6))"), 0.125L));
    EXPECT_TRUE(Near(number("y = stderr(col(6))"), 0.07216878364870323L));
}

// Oracle: numpy 1.24, a centred mean with the ends repeated,
//   a = [3, 1, 4, 1, 5, 9, 2, 6]; h = w // 2
//   np.convolve(np.pad(a, h, mode='edge'), np.ones(2*h+1) / (2*h+1), 'valid')
TEST_F(Statistics, RunningAveragesAgreeWithAnOutsideOracle) {
    const std::vector<long double> window3 = {2.3333333333333335L, 2.6666666666666665L,
                                              1.9999999999999998L, 3.333333333333333L, 5.0L,
                                              5.333333333333333L, 5.666666666666666L,
                                              4.666666666666666L};
    const std::vector<long double> window5 = {2.8000000000000007L, 2.4000000000000004L, 2.8L,
                                              4.0L, 4.2L, 4.6L, 5.6000000000000005L,
                                              5.800000000000001L};
    fill(5, {"3", "1", "4", "1", "5", "9", "2", "6"});
    for (const auto &[transform, expected] : {std::pair{"y = runavg(col(6), 3)", window3},
                                              std::pair{"y = runavg(col(6), 5)", window5}}) {
        SCOPED_TRACE(transform);
        const std::vector<long double> got = numbers(transform);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Near(got[i], expected[i])) << i;
    }
}

} // namespace
