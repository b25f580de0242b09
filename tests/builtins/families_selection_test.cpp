// Selection, search, interpolation and sorting through the exported calls: "if",
// "lookup", "interpolate", "histogram", "polynomial" and "sort", their refusals, and an
// outside oracle for interpolation and polynomials.
#include "builtins/families_fixture.h"

namespace {

using familytest::Case;
using familytest::Near;
using familytest::WorksheetTest;


// Worksheet columns: 1: 3 1 2    2: 30 10 20    3: 'b' 5 empty 'a' 1
class Selection : public WorksheetTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        WorksheetTest::SetUp();
        fill(0, {"3", "1", "2"});
        fill(1, {"30", "10", "20"});
        fill(2, {"'b", "5", "", "'a", "1"});
    }
};

TEST_P(Selection, GiveTheirValue) { EXPECT_EQ(value(GetParam().transform), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(If, Selection, ::testing::Values(
    // A scalar condition takes the chosen value as it stands.
    Case{"y = if(1, col(1), col(2))", "wcol(3 1 2)"},
    Case{"y = if(0, col(1), col(2))", "wcol(30 10 20)"},
    Case{"y = if(0, col(1))", "col()"},
    Case{"y = if({1}[9], 1, 2)", "2"},
    Case{"y = if(\"t\", 1, 2)", "2"},
    Case{"y = if({5}, 1, col(0))", "1"}, // the branch not taken is not evaluated
    Case{"y = if(0, col(0), 2)", "2"},
    Case{"y = if(1, block(1, 1, 2, 2))", "wblock2x2(3 1 30 10)"},
    // A range condition reads both branches in step with it.
    Case{"y = if({1, 0, 1}, {10, 20, 30})", "col(10 30)"},
    Case{"y = if({1, 0, 1}, {10, 20, 30}, {7, 8, 9})", "col(10 8 30)"},
    Case{"y = if({0, 0}, {10, 20})", "none"},
    Case{"y = if(col(1) > 1, col(1), 0)", "col(3 0 2)"},
    Case{"y = if({1, 0}, 5, {7, 8})", "col(5 8)"},
    Case{"y = if(1)", "error 3 33801 if (status 3)"},
    Case{"y = if(1, 2, 3, 4)", "error 3 33801 if (status 3)"},
    Case{"y = if({1, 0}, col(0))", "error 3 33805 col: column (status 3)"}));

INSTANTIATE_TEST_SUITE_P(Lookup, Selection, ::testing::Values(
    Case{"y = lookup(2.5, {1, 2, 3})", "3"},
    Case{"y = lookup(3, {1, 2, 3})", "3"},
    Case{"y = lookup(0, {1, 2, 3})", "1"},
    Case{"y = lookup(4, {1, 2, 3})", "missing"},
    Case{"y = lookup({1}[9], {1, 2, 3})", "1"},
    Case{"y = lookup({0.5, 2, 9}, {1, 2, 3})", "col(1 2 missing)"},
    Case{"y = lookup(2.5, {1, 2, 3}, {\"a\", \"b\", \"c\"})", "'c'"},
    Case{"y = lookup(4, {1, 2, 3}, {7, 8, 9})", "9"},
    Case{"y = lookup({1}[9], {1, 2, 3}, {7, 8, 9})", "7"},
    Case{"y = lookup(15, col(2, 2), col(1, 2))", "2"},
    Case{"y = lookup(1, {1, 2, 3}, {1, 2, 3, 4})", "error 3 33844 lookup (status 3)"},
    Case{"y = lookup(1)", "error 3 33801 lookup (status 3)"},
    Case{"y = lookup(1, 2, 3, 4)", "error 3 33801 lookup (status 3)"}));

INSTANTIATE_TEST_SUITE_P(Interpolate, Selection, ::testing::Values(
    // The 2 after the 3 rewinds the search.
    Case{"y = interpolate({1, 2, 3}, {10, 20, 30}, {1.5, 3, 4, 2})", "col(15 30 missing 20)"},
    Case{"y = interpolate({1, 2, 3}, {10, 20, 30}, 0.5)", "missing"},
    Case{"y = interpolate({3, 2, 1}, {30, 20, 10}, {2.5, 1, 1.5, 3})", "col(25 10 15 30)"},
    // Equal neighbours are accepted after the first pair of descending data.
    Case{"y = interpolate({3, 2, 2, 1}, {1, 2, 3, 4}, 1.5)", "3.5"},
    // Descending down to -inf: a first point at -inf starts from the top as every first does.
    Case{"y = interpolate({3, 1, -1e5000}, {30, 10, 7}, -1e5000)", "7"},
    Case{"y = interpolate(makeblock(1, 3, {3, 1, -1e5000}), makeblock(1, 3, {30, 10, 7}), "
         "{-1e5000, 2})",
         "col(7 20)"},
    Case{"y = interpolate(block(1, 1, 1, 3) * {1, 10, 100} , makeblock(1, 3, 1), 5)", "1"},
    Case{"y = interpolate({1, 2, 2}, {1, 2, 3}, 1.5)", "error 3 33797 interpolate (status 3)"},
    Case{"y = interpolate({1, 1, 2}, {1, 2, 3}, 1.5)", "error 3 33797 interpolate (status 3)"},
    Case{"y = interpolate({1, 3, 2}, {1, 2, 3}, 1.5)", "error 3 33797 interpolate (status 3)"},
    Case{"y = interpolate({1}[9] + {1, 2}, {1, 2}, 1.5)", "error 3 33797 interpolate (status 3)"},
    Case{"y = interpolate(1, 2, 1)", "error 3 33797 interpolate (status 3)"},
    Case{"y = interpolate({1}, {2}, 1)", "error 3 33797 interpolate (status 3)"},
    Case{"y = interpolate({1, 2}, {1, 2, 3}, 1)", "error 3 33797 interpolate (status 3)"},
    Case{"y = interpolate(makeblock(2, 2, {1, 2, 3, 4}), {1, 2, 3, 4}, 1)",
         "error 3 33797 interpolate (status 3)"},
    Case{"y = interpolate(makeblock(2, 2, {1, 2, 3, 4}), makeblock(1, 4, 1), 1)",
         "error 3 33797 interpolate (status 3)"},
    Case{"y = interpolate(makeblock(2, 2, {1, 2, 3, 4}), makeblock(2, 2, {4, 3, 2, 1}), 2.5)",
         "2.5"}));

INSTANTIATE_TEST_SUITE_P(Histogram, Selection, ::testing::Values(
    // Width 3: values up to 4, up to 7, up to 10.
    Case{"y = histogram({1, 2, 2, 3, 10}, 3)", "col(4 0 1)"},
    Case{"y = histogram({1, 2, {1}[9], 2, \"t\", 3, 10}, 3)", "col(4 0 1)"},
    Case{"y = histogram({1, 2, 3}, 1)", "3"},
    Case{"y = size(histogram({1, 2, 3}, 99))", "99"},
    Case{"y = histogram({-1, 0, 3, 5, 6}, {0, 5})", "col(2 2 1)"},
    Case{"y = histogram({-1, 0, 3, 5, 6, {1}[9]}, col(1, 2))", "col(2 0 3)"},
    Case{"y = histogram({1, 2}, 0)", "error 3 33797 histogram (status 3)"},
    Case{"y = histogram({1, 2}, 2.5)", "error 3 33797 histogram (status 3)"},
    Case{"y = histogram({1, 2}, 100)", "error 3 33797 histogram (status 3)"},
    Case{"y = histogram({1, 2}, {1}[9])", "error 3 33797 histogram (status 3)"}));

INSTANTIATE_TEST_SUITE_P(Polynomial, Selection, ::testing::Values(
    Case{"y = polynomial(2, 1, 0, 3)", "13"},
    Case{"y = polynomial({0, 1, 2}, {1, {1}[9], 2})", "col(1 3 5)"},
    Case{"y = polynomial({0, 1, 2}, col(3))", "col(5 6 7)"}, // only the present values
    Case{"y = polynomial(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)", "11"},
    Case{"y = polynomial(2, data(1, 11))", "20481"},
    Case{"y = polynomial(makeblock(2, 1, {1, 2}), 0, 1, 1)", "block2x1(2 6)"},
    Case{"y = polynomial(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)",
         "error 3 33801 polynomial (status 3)"},
    Case{"y = polynomial(1)", "error 3 33801 polynomial (status 3)"},
    Case{"y = polynomial(1, {1, 2}, 3)", "error 3 33801 polynomial (status 3)"},
    Case{"y = polynomial(1, 2, {1, 2})", "error 3 33807 polynomial: coefficient (status 3)"},
    Case{"y = polynomial(1, data(1, 12))", "error 3 33797 polynomial (status 3)"},
    // An element still to be read after eleven coefficients is refused, even a missing one.
    Case{"y = polynomial(1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, {1}[9]})",
         "error 3 33797 polynomial (status 3)"}));

INSTANTIATE_TEST_SUITE_P(Sort, Selection, ::testing::Values(
    Case{"y = sort({3, 1, 2})", "col(1 2 3)"},
    Case{"y = sort(5)", "5"},
    Case{"y = sort(col(1))", "col(1 2 3)"},
    Case{"y = sort(col(3))", "col(1 5 'a' 'b' empty)"},
    Case{"y = sort({2, 1}, 5)", "col(1 2)"}, // a column's sort takes no key
    // Every column of a block on its own.
    Case{"y = sort(makeblock(2, 3, {3, 1, 2, 9, 7, 8}))", "block2x3(1 2 3 7 8 9)"},
    // By a key inside the block the rows move together.
    Case{"y = sort(block(1, 1, 2, 3), col(1))", "block2x3(1 2 3 10 20 30)"},
    Case{"y = sort(block(1, 1, 2, 3), col(2))", "block2x3(1 2 3 10 20 30)"},
    // A key outside the block is copied first.
    Case{"y = sort(block(1, 1, 2, 3), {2, 3, 1})", "block2x3(2 3 1 20 30 10)"},
    Case{"y = sort(block(1, 1, 2, 3), 5)", "error 3 33812 sort (status 3)"},
    Case{"y = sort(block(1, 1, 2, 3), block(1, 1, 1, 3))", "error 3 33812 sort (status 3)"},
    Case{"y = sort(1, 2, 3)", "error 3 33801 sort (status 3)"}));

TEST_F(Selection, SortingLeavesTheWorksheetAlone) {
    EXPECT_EQ(value("y = sort(col(1))"), "col(1 2 3)");
    EXPECT_EQ(value("y = sort(block(1, 1, 2, 3), col(1))"), "block2x3(1 2 3 10 20 30)");
    EXPECT_EQ(cells(0, 3), "3 1 2");
    EXPECT_EQ(cells(1, 3), "30 10 20");
}

// Oracle: numpy 1.24, np.interp(xnew, x, y) with
//   x = [0.5, 1.0, 2.5, 4.0, 7.0], y = [3.0, -1.0, 2.0, 10.0, 4.0]
//   xnew = [0.5, 0.75, 3.1, 7.0, 2.5, 1.2, 6.0]
// and the same data given in descending order at [6.0, 3.1, 0.75].
TEST_F(Selection, InterpolationAgreesWithAnOutsideOracle) {
    const std::vector<long double> expected = {3.0L, 1.0L, 5.2L, 4.0L, 2.0L,
                                               -0.6000000000000001L, 6.0L};
    std::vector<long double> got = numbers("y = interpolate({0.5, 1, 2.5, 4, 7}, {3, -1, 2, 10, 4},"
                                           " {0.5, 0.75, 3.1, 7, 2.5, 1.2, 6})");
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Near(got[i], expected[i])) << i;

    got = numbers("y = interpolate({7, 4, 2.5, 1, 0.5}, {4, 10, 2, -1, 3}, {6, 3.1, 0.75})");
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(Near(got[0], 6.0L));
    EXPECT_TRUE(Near(got[1], 5.2L));
    EXPECT_TRUE(Near(got[2], 1.0L));
}

// Oracle: numpy 1.24, np.polyval([3, 0.25, -2, 1.5], [-2, -0.5, 0, 1.25, 3.5]) (numpy
// takes the highest power first; the language the lowest).
TEST_F(Selection, PolynomialsAgreeWithAnOutsideOracle) {
    const std::vector<long double> expected = {-17.5L, 2.1875L, 1.5L, 5.25L, 126.1875L};
    for (const char *transform : {"y = polynomial({-2, -0.5, 0, 1.25, 3.5}, {1.5, -2, 0.25, 3})",
                                  "y = polynomial({-2, -0.5, 0, 1.25, 3.5}, 1.5, -2, 0.25, 3)"}) {
        SCOPED_TRACE(transform);
        const std::vector<long double> got = numbers(transform);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Near(got[i], expected[i])) << i;
    }
}

} // namespace
