// The built-ins that read their arguments in runs, from column memory or by a search,
// against the element-by-element handlers they replace, kept here as they were: over
// tables with gaps, texts, missing values, infinities and NaNs, descending and duplicate
// entries, uneven lengths, blocks of several columns, empty inputs and rows beyond 32767,
// both give every node's value and read position, the status, fpError, the error record
// and the floating-point flags alike.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "builtins/handler_support.h"
#include "builtins/handlers.h"
#include "builtins/range_support.h"
#include "eval/compiled.h"
#include "eval/eval_fixture.h"

namespace {

// ---- The element walks ----

namespace walked {

// Rows in each column of a block, endRow being exclusive. It reads payload.block directly, so
// callers check IsBlockKind first.
uint32_t blockHeight(const RangeRef *block) {
    return block->payload.block.endRow - block->payload.block.firstRow;
}

// Checks that x and y can form an interpolation table and finds x's range. A block x needs a block
// y of the same height, while a column x may go with a block y of equal size. The first two
// entries set the direction and one pass over x tests the rest. lower and upper come out as the
// smaller and larger end whichever way the table runs. The pass leaves x read to its end, so
// Interpolate rewinds before its first search.
bool interpolationBounds(EvalGlobals *g, RangeRef *x, RangeRef *y, bool *ascending,
                         long double *lower, long double *upper) {
    if (IsSingleValue(x) || RangeSize(g, x) != RangeSize(g, y)) return false;
    if (IsBlockKind(x->valueKind) &&
        (!IsBlockKind(y->valueKind) || blockHeight(x) != blockHeight(y)))
        return false;
    RewindValue(g, x);
    const long double x1 = CellToNumber(*ReadNext(g, x, 0));
    const long double x2 = CellToNumber(*ReadNext(g, x, 0));
    // Two equal leading entries give no direction, so the table is refused. A NaN that is not the
    // missing value passes here, and with it in second place x2 >= x1 is false, so the table
    // counts as descending.
    if (IsMissing(x1) || IsMissing(x2) || x1 == x2) return false;
    *ascending = x2 >= x1;
    long double previous = x2;
    while (HasMore(g, x)) {
        const long double v = CellToNumber(*ReadNext(g, x, 0));
        // Ascending tables must rise strictly: 1, 2, 2 is refused, and so is a NaN, for which v >
        // previous is false. Descending tables are refused on a rise alone, so 3, 2, 2 passes and
        // so does a NaN. After a NaN the next entry passes too, since comparing with it is false.
        if (*ascending ? !(v > previous) : v > previous) return false;
        previous = v;
    }
    *lower = *ascending ? x1 : previous;
    *upper = *ascending ? previous : x1;
    return true;
}

// Validates the table once, then answers the points one after another while x and y keep their
// read positions between points. Points that move on in the table's direction therefore continue
// the search, and a point that turns back restarts it from the first entry.
uint16_t Interpolate(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    ExprNode *nodes[3] = {};
    for (uint16_t n = 1; n <= 3; ++n)
        if (uint16_t status = EvaluateArgument(g, args, n, &nodes[n - 1])) return status;
    RangeRef *x = ValueOf(nodes[0]);
    RangeRef *y = ValueOf(nodes[1]);
    RangeRef *points = ValueOf(nodes[2]);
    bool ascending = true;
    long double lower = 0, upper = 0;
    if (!x || !y || !interpolationBounds(g, x, y, &ascending, &lower, &upper))
        return FailCall(g, args, kErrDomain, "interpolate");
    RangeRef *result = ResultSlot(args);
    uint32_t height = 0;
    ShapeResult(result, points, nullptr, nullptr, &height);
    // remembered is the last point searched for. For a descending table it starts at minus
    // infinity, and a first point of minus infinity would fail c > remembered, so the separate
    // first flag is what forces the initial rewind.
    long double remembered = ascending ? HUGE_VALL : -HUGE_VALL;
    long double xc = 0, yc = 0, xp = 0, yp = 0;
    bool first = true;
    do {
        const long double c = CellToNumber(*ReadNext(g, points, height));
        long double answer = MissingValue();
        // Outside the bounds nothing is extrapolated and the answer stays missing. A NaN point, or
        // a missing bound, makes a comparison false and ends here too. x, y and remembered are
        // left untouched, so such a point does not disturb the search of the next one.
        if (c >= lower && c <= upper) {
            if (first || (ascending ? c <= remembered : c > remembered)) {
                first = false;
                RewindValue(g, x);
                RewindValue(g, y);
                xc = CellToNumber(*ReadNext(g, x, 0));
                yc = CellToNumber(*ReadNext(g, y, 0));
            }
            // Stops at the first entry at or beyond c, with the entry before it in xp and yp. If
            // the very first entry already stops it, that entry equals the bound and so equals c,
            // and the stale xp and yp are not used.
            while (ascending ? xc < c : xc > c) {
                xp = xc;
                yp = yc;
                xc = CellToNumber(*ReadNext(g, x, 0));
                yc = CellToNumber(*ReadNext(g, y, 0));
            }
            remembered = c;
            // An exact hit takes yc without arithmetic. Between entries the line is drawn back
            // from the later one: with x 1, 2, 4 and y 10, 20, 40, the point 3 gives 40 - (4 - 3)
            // / (4 - 2) * (40 - 20) = 30.
            answer = xc == c ? yc : yc - (xc - c) / (xc - xp) * (yc - yp);
        }
        if (uint16_t status = AppendValue(g, result, NumberToCell(answer))) return status;
    } while (HasMore(g, points));
    return 0;
}

// Scans the table from its start for each searched value and stops at the first entry that is not
// below it. With a third argument the answer is the value beside that entry, without one it is the
// entry's position counted from 1. An absent third argument evaluates to a null value, which is
// how the two forms are told apart.
uint16_t Lookup(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    if (uint16_t status = CheckArgumentCount(g, args, 2, 3, "lookup")) return status;
    ExprNode *nodes[3] = {};
    for (uint16_t n = 1; n <= 3; ++n)
        if (uint16_t status = EvaluateArgument(g, args, n, &nodes[n - 1])) return status;
    RangeRef *x = ValueOf(nodes[0]);
    RangeRef *table = ValueOf(nodes[1]);
    RangeRef *values = ValueOf(nodes[2]);
    // The values are read in step with the table, so their sizes must match. The shapes may
    // differ, as a block and a column of equal size are paired in reading order.
    if (values && RangeSize(g, table) != RangeSize(g, values))
        return FailCall(g, args, kErrUnequalRanges, "lookup");
    RangeRef *result = ResultSlot(args);
    do {
        const long double v = CellToNumber(*ReadNext(g, x, 0));
        RewindValue(g, table);
        RewindValue(g, values);
        uint32_t position = 0;
        bool found = false;
        // entry starts as missing and is overwritten only when there are values. A search that
        // runs off the end therefore gives the last value read if values were passed, and missing
        // if they were not.
        DwCell entry = MissingCell();
        do {
            ++position;
            const long double e = CellToNumber(*ReadNext(g, table, 0));
            if (values) entry = *ReadNext(g, values, 0);
            // Written as a negation so that a NaN on either side ends the scan. In the table 1, 3,
            // 5 the value 4 stops at position 3, and a missing value stops at position 1.
            found = !(v > e);
        } while (!found && HasMore(g, table));
        DwCell answer = entry;
        if (found && !values) answer = NumberToCell(position);
        if (uint16_t status = AppendValue(g, result, answer)) return status;
    } while (HasMore(g, x));
    return 0;
}

// ---- Reductions, element by element ----

template <typename F>
void eachNumber(EvalGlobals *g, RangeRef *value, F f) {
    // The body runs before HasMore is asked, so f is called once even for an empty range and has
    // to cope with a missing number. Reading starts at the value's current position, without a
    // rewind.
    do {
        f(CellToNumber(*ReadNext(g, value, 0)));
    } while (HasMore(g, value));
}

// Shared frame of the one-number results: evaluates argument 1, lets reduce consume it in a single
// pass and appends the number it returns. The lambdas return long double, and MissingValue stands
// for no result.
template <typename Reduce>
uint16_t reduction(ExprNode *args, Reduce reduce) {
    EvalGlobals *g = HandlerContext();
    ExprNode *arg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &arg)) return status;
    return AppendValue(g, ResultSlot(args), NumberToCell(reduce(g, ValueOf(arg))));
}

// Sums gathered in one pass. s1 is the plain sum, while d1 and d2 are the sums of the distances
// from origin, the first number present, and of their squares. For data near a million this keeps
// the squares small, so the subtraction in deviationOf loses little precision.
struct Moments {
    uint32_t n = 0;
    long double s1 = 0, origin = 0, d1 = 0, d2 = 0;
};

Moments momentsOf(EvalGlobals *g, RangeRef *value) {
    Moments m;
    eachNumber(g, value, [&m](long double x) {
        if (IsMissing(x)) return;
        // The first present number becomes the origin and contributes a distance of 0. If it is
        // infinite its own distance is already a NaN, which stays in d1 and d2, while s1 is
        // unaffected.
        if (m.n++ == 0) m.origin = x;
        m.s1 += x;
        const long double d = x - m.origin;
        m.d1 += d;
        m.d2 += d * d;
    });
    return m;
}

// Standard deviation from the shifted sums, for m.n above 0, which callers check. For 1000001 and
// 1000003, d1 is 2 and d2 is 4, the mean distance is 1, q is 4 - 2 * 1 * 1 = 2 and the result is
// the square root of 2 / 1.
long double deviationOf(const Moments &m) {
    const long double mean = m.d1 / m.n;
    // Rounding can leave the difference slightly below zero when all numbers are nearly equal, and
    // fabs keeps the square root from turning that into a NaN. A single number divides by 1
    // instead of 0 and gives 0.
    const long double q = std::fabs(m.d2 - m.n * mean * mean);
    return std::sqrt(q / (m.n >= 2 ? m.n - 1 : 1));
}

// start has to lose against every finite number, so the maximum passes minus infinity and the
// minimum plus infinity. any is kept apart from best because a real infinity may equal start. A
// NaN that is not missing sets any yet wins no comparison, so the maximum of such a NaN alone is
// minus infinity.
template <typename Better>
long double extremeOf(EvalGlobals *g, RangeRef *value, long double start, Better better) {
    long double best = start;
    bool any = false;
    eachNumber(g, value, [&](long double x) {
        if (IsMissing(x)) return;
        any = true;
        if (better(x, best)) best = x;
    });
    return any ? best : MissingValue();
}

uint16_t Count(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        uint32_t n = 0;
        eachNumber(g, value, [&n](long double x) { n += !IsMissing(x); });
        return static_cast<long double>(n);
    });
}
uint16_t Missing(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        uint32_t n = 0;
        eachNumber(g, value, [&n](long double x) { n += IsMissing(x); });
        return static_cast<long double>(n);
    });
}
// Takes s1 from momentsOf although the other sums are not needed here. The distances and squares
// are still computed, and an overflow among them raises floating-point flags that evaluate
// compares.
uint16_t Total(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        const Moments m = momentsOf(g, value);
        return m.n ? m.s1 : MissingValue();
    });
}
// Adds in a loop of its own rather than through momentsOf, so it raises no flags from squares. The
// missing values are left out of both the sum and the divisor.
uint16_t Mean(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        long double sum = 0;
        uint32_t n = 0;
        eachNumber(g, value, [&](long double x) {
            if (IsMissing(x)) return;
            sum += x;
            ++n;
        });
        return n ? sum / n : MissingValue();
    });
}
uint16_t Max(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        return extremeOf(g, value, -HUGE_VALL, [](long double x, long double b) { return x > b; });
    });
}
uint16_t Min(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        return extremeOf(g, value, HUGE_VALL, [](long double x, long double b) { return x < b; });
    });
}
uint16_t Stddev(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        const Moments m = momentsOf(g, value);
        return m.n ? deviationOf(m) : MissingValue();
    });
}
// The standard deviation divided by the square root of the count of present numbers. For 2, 4, 6,
// 8 the squared distances from the mean add up to 20, the deviation is about 2.582 and the result
// about 1.291.
uint16_t Stderr(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        const Moments m = momentsOf(g, value);
        return m.n ? deviationOf(m) / std::sqrt(static_cast<long double>(m.n)) : MissingValue();
    });
}

// ---- runavg, window by window ----

long double numberAt(EvalGlobals *g, RangeRef *value, uint32_t position) {
    // A position in a block counts down the first column and then on into the next: with a height
    // of 300, position 650 is column offset 2, row offset 50. The zero height is tested first
    // because it would be a divisor.
    if (IsBlockKind(value->valueKind)) {
        const BlockRange &b = value->payload.block;
        const uint32_t height = b.endRow - b.firstRow;
        if (height == 0) return MissingValue();
        return CellToNumber(*ElementAt(g, value, position / height, position % height));
    }
    return CellToNumber(*ElementAt(g, value, 0, position));
}

// Averages a centred window around each element. The window argument is evaluated and checked
// before the data, so a bad window returns with the data still unevaluated.
uint16_t Runavg(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    ExprNode *windowArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 2, &windowArg)) return status;
    if (uint16_t status = RequireScalar(g, args, ValueOf(windowArg), "runavg: window"))
        return status;
    // The sign of the window is dropped, so -5 acts as 5.
    long double window = std::fabs(FirstNumber(g, ValueOf(windowArg)));
    ExprNode *arg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &arg)) return status;
    RangeRef *value = ValueOf(arg);
    const uint32_t n = RangeSize(g, value);
    // Limits the window while it is still a long double, so that something like 1e4000 is reduced
    // to the element count before it becomes an integer. Halving then makes the span 2 * half + 1:
    // windows of 4 and 5 both cover five positions, 0 and 1 cover one.
    if (window > n) window = n;
    const int64_t half = WholeMagnitude(window) / 2;
    RangeRef *result = ResultSlot(args);
    uint32_t height = 0;
    ShapeResult(result, value, nullptr, nullptr, &height);
    // n is unsigned, so n - 1 would wrap for an empty range.
    const int64_t last = n ? n - 1 : 0;
    int64_t i = 0;
    do {
        long double sum = 0;
        uint32_t count = 0;
        for (int64_t j = -half; j <= half; ++j) {
            long double x;
            // The centre is read with ReadNext, which is what moves the argument's read position
            // on and lets HasMore end the loop. The neighbours are fetched by position and leave
            // it alone.
            if (j == 0) {
                x = CellToNumber(*ReadNext(g, value, height));
            } else {
                int64_t position = i + j;
                // Positions beyond either end repeat the end element. For the first element and
                // half = 2 the positions are 0, 0, 0, 1, 2, so the first value counts three times.
                position = position < 0 ? 0 : position > last ? last : position;
                x = numberAt(g, value, static_cast<uint32_t>(position));
            }
            if (IsMissing(x)) continue;
            sum += x;
            ++count;
        }
        // Missing values are outside both sum and count. A window without any number divides 0 by
        // 0, which gives a NaN and raises the invalid flag.
        if (uint16_t status = AppendValue(g, result, NumberToCell(sum / count))) return status;
        ++i;
    } while (HasMore(g, value));
    return 0;
}

// ---- Running results, element by element ----

template <typename Step>
uint16_t running(ExprNode *args, Step step) {
    // Maps one cell to one cell in reading order, with any carried state captured in step by
    // reference. The cell is read before its result is stored, so a refused store leaves the read
    // position just past the element concerned.
    EvalGlobals *g = HandlerContext();
    ExprNode *arg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &arg)) return status;
    RangeRef *value = ValueOf(arg);
    RangeRef *result = ResultSlot(args);
    do {
        const DwCell cell = *ReadNext(g, value, 0);
        if (uint16_t status = AppendValue(g, result, step(cell))) return status;
    } while (HasMore(g, value));
    return 0;
}

// A missing element gives a missing cell and keeps the total: 1, missing, 2 becomes 1, missing, 3.
uint16_t Sum(ExprNode *args) {
    long double total = 0;
    return running(args, [&total](const DwCell &cell) {
        const long double x = CellToNumber(cell);
        if (IsMissing(x)) return MissingCell();
        total += x;
        return NumberToCell(total);
    });
}

// The first number is differenced against 0 and so comes out unchanged. A missing element does not
// replace previous, so the next difference spans the gap: 5, missing, 8 becomes 5, missing, 3.
uint16_t Diff(ExprNode *args) {
    long double previous = 0;
    return running(args, [&previous](const DwCell &cell) {
        const long double x = CellToNumber(cell);
        if (IsMissing(x)) return MissingCell();
        const long double d = x - previous;
        previous = x;
        return NumberToCell(d);
    });
}

// ---- Two ranges as points, pair by pair ----

template <typename F>
uint16_t forEachPoint(EvalGlobals *g, ExprNode *args, F f) {
    // Runs until both ranges are finished, so the shorter one goes on being read past its end.
    // Both coordinates are read before f is called, which keeps the two read positions in step
    // even when f stops the loop.
    ExprNode *first = nullptr;
    ExprNode *second = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &first)) return status;
    if (uint16_t status = EvaluateArgument(g, args, 2, &second)) return status;
    RangeRef *xs = ValueOf(first);
    RangeRef *ys = ValueOf(second);
    do {
        const long double x = CellToNumber(*ReadNext(g, xs, 0));
        const long double y = CellToNumber(*ReadNext(g, ys, 0));
        if (uint16_t status = f(x, y)) return status;
    } while (HasMore(g, xs) || HasMore(g, ys));
    return 0;
}

// The optimised library tests both of a pair whatever the first gives (a signalling NaN
// raises the invalid flag); an unoptimised build of the plain && would not.
bool bothPresent(long double x, long double y) {
    bool xMissing = IsMissing(x);
    bool yMissing = IsMissing(y);
    // The empty assembler statement claims to read and change both flags, so the optimiser has to
    // compute both before it and cannot skip the second IsMissing.
    __asm__ volatile("" : "+r"(xMissing), "+r"(yMissing));
    return !xMissing && !yMissing;
}

// The plain square root of the squares, whose overflow for coordinates such as 1e4000 gives
// infinity and its flag. std::hypot avoids that overflow and would give other results.
long double distance(long double x, long double y, long double px, long double py) {
    const long double dx = x - px;
    const long double dy = y - py;
    return std::sqrt(dx * dx + dy * dy);
}

// Running length of the path, one cell a pair. The first complete point has nothing before it and
// gives missing: (0, 0), (3, 4), (3, 5) become missing, 5, 6.
uint16_t PartDist(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    RangeRef *result = ResultSlot(args);
    long double px = MissingValue(), py = MissingValue(), d = 0;
    return forEachPoint(g, args, [&](long double x, long double y) {
        const bool present = bothPresent(x, y);
        DwCell cell = MissingCell();
        if (present && !IsMissing(px) && !IsMissing(py)) {
            d += distance(x, y, px, py);
            cell = NumberToCell(d);
        }
        // An incomplete pair leaves the last complete point in place, so the next segment runs
        // straight across the gap.
        if (present) {
            px = x;
            py = y;
        }
        return AppendValue(g, result, cell);
    });
}

// Length of the whole path as one number. The starting coordinates are taken separately, each from
// its first present value: with (1, missing), (4, 5) the start is (1, 5) and the length 3. A
// single complete point already sets segment and gives 0, where no complete pair gives missing.
uint16_t Dist(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    long double px = MissingValue(), py = MissingValue(), d = 0;
    bool segment = false;
    if (uint16_t status = forEachPoint(g, args, [&](long double x, long double y) -> uint16_t {
            if (IsMissing(px)) px = x;
            if (IsMissing(py)) py = y;
            if (bothPresent(x, y)) {
                d += distance(x, y, px, py);
                px = x;
                py = y;
                segment = true;
            }
            return 0;
        }))
        return status;
    return AppendValue(g, ResultSlot(args), segment ? NumberToCell(d) : MissingCell());
}

// Polygon area by the cross products of successive points, each halved. Points with a missing
// coordinate are left out, and fx and fy keep the starting coordinates for the closing edge.
uint16_t Area(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    long double area = 0, px = MissingValue(), py = MissingValue(), fx = MissingValue(),
                fy = MissingValue();
    if (uint16_t status = forEachPoint(g, args, [&](long double x, long double y) -> uint16_t {
            if (IsMissing(px)) fx = px = x;
            if (IsMissing(py)) fy = py = y;
            if (bothPresent(x, y)) {
                area += (x * py - y * px) / 2;
                px = x;
                py = y;
            }
            return 0;
        }))
        return status;
    // Adds the edge from the last point back to the start. The sign depends on the direction of
    // travel, hence fabs: the unit square (0, 0), (1, 0), (1, 1), (0, 1) sums to -1 and gives 1.
    area += (fx * py - fy * px) / 2;
    return AppendValue(g, ResultSlot(args), NumberToCell(std::fabs(area)));
}

// ---- histogram, value by value ----

uint16_t countIn(EvalGlobals *g, RangeRef *bins, uint32_t i) {
    // Reads a bin, adds one and writes it back. The bins have to hold numbers already, so
    // InitRange comes before any counting, and the caller keeps i inside the range.
    const long double n = CellToNumber(*ElementAt(g, bins, 0, i));
    return PutElementAt(g, bins, i, NumberToCell(n + 1));
}

template <typename F>
uint16_t forEachPresent(EvalGlobals *g, RangeRef *value, F f) {
    // continue in a do loop goes to the condition, so a missing last element still ends the loop.
    // A nonzero status from f is handed straight back.
    do {
        const long double x = CellToNumber(*ReadNext(g, value, 0));
        if (IsMissing(x)) continue;
        if (uint16_t status = f(x)) return status;
    } while (HasMore(g, value));
    return 0;
}

// A single value as second argument is a number of equal bins between the data's extremes; a
// longer range is a list of upper edges. That argument is evaluated first because it decides the
// size of the result.
uint16_t Histogram(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    ExprNode *binsArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 2, &binsArg)) return status;
    RangeRef *edges = ValueOf(binsArg);
    RangeRef *bins = ResultSlot(args);
    ExprNode *dataArg = nullptr;
    if (IsSingleValue(edges)) {
        const long double count = FirstNumber(g, edges);
        if (!IsWholeInRange(count, 1, rowLimit - 1.0L))
            return FailCall(g, args, kErrDomain, "histogram");
        const auto n = static_cast<uint32_t>(count);
        if (uint16_t status = InitRange(g, bins, n, 0)) return status;
        if (uint16_t status = EvaluateArgument(g, args, 1, &dataArg)) return status;
        RangeRef *data = ValueOf(dataArg);
        // First pass over the data, for its extremes. Without any present number the width is
        // meaningless, but the second pass then has no value to place either.
        long double low = HUGE_VALL, high = -HUGE_VALL;
        forEachPresent(g, data, [&](long double x) -> uint16_t {
            if (x < low) low = x;
            if (x > high) high = x;
            return 0;
        });
        // The data is read a second time for the counting, so its position has to go back to the
        // start.
        RewindValue(g, data);
        const long double width = (high - low) / n;
        return forEachPresent(g, data, [&](long double x) {
            uint32_t i = 0;
            // A value on an edge belongs to the lower bin: for data from 0 to 10 in five bins, 4
            // passes the edge 2 but not the edge 4 and lands in bin 1. The edges are built by
            // repeated addition, so their rounding builds up and a search has to reproduce the
            // same edges. Equal data has width 0 and goes to bin 0.
            for (long double edge = low + width; i < n && x > edge; edge += width) ++i;
            // Accumulated rounding may leave the last edge just below the highest value, which
            // then walks past every bin. It is counted in the last one.
            if (i == n) i = n - 1;
            return countIn(g, bins, i);
        });
    }
    const uint32_t k = RangeSize(g, edges);
    // k edges give k + 1 bins, the extra one for values above every edge.
    if (uint16_t status = InitRange(g, bins, k + 1, 0)) return status;
    if (uint16_t status = EvaluateArgument(g, args, 1, &dataArg)) return status;
    return forEachPresent(g, ValueOf(dataArg), [&](long double x) {
        // Each value searches from the first edge. With edges 10 and 20, the value 10 goes to bin
        // 0, 15 to bin 1 and 25 to bin 2. The first edge that is not below the value ends the
        // search, so a NaN edge ends it as well and the order of the edges is not assumed.
        RewindValue(g, edges);
        uint32_t i = 0;
        while (i < k && CellToNumber(*ReadNext(g, edges, 0)) < x) ++i;
        return countIn(g, bins, i);
    });
}

// ---- sort, copying element by element ----

uint16_t copyElements(EvalGlobals *g, RangeRef *result, RangeRef *value) {
    do {
        if (uint16_t status = AppendValue(g, result, *ReadNext(g, value, 0))) return status;
    } while (HasMore(g, value));
    return 0;
}

// Sorts the rows of the given scratch columns by the key column. lastColumn is inclusive here and
// becomes the exclusive end that dw.sort takes; endRow is exclusive already.
void sortRows(EvalGlobals *g, uint16_t key, uint16_t firstColumn, uint16_t lastColumn,
              uint32_t firstRow, uint32_t endRow) {
    dw.sort(g->scratchStore, key, firstColumn, static_cast<uint16_t>(lastColumn + 1), firstRow,
            endRow);
}

// Sorts a copy and leaves the argument's cells alone. Anything but a block is copied and sorted by
// itself, before the second argument is even evaluated. A block without a key has each column
// sorted on its own; with a key its rows move as wholes.
uint16_t Sort(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    if (uint16_t status = CheckArgumentCount(g, args, 1, 2, "sort")) return status;
    ExprNode *rangeArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &rangeArg)) return status;
    RangeRef *r = ValueOf(rangeArg);
    RangeRef *result = ResultSlot(args);
    if (!r || !IsBlockKind(r->valueKind)) {
        if (uint16_t status = copyElements(g, result, r)) return status;
        // A result that did not become a scratch column has nothing to reorder, as with a scalar.
        if (result->valueKind == VALUE_SCRATCH_COLUMN) {
            const ColumnRange &c = result->payload.column;
            sortRows(g, c.column, c.column, c.column, c.firstRow, c.endRow);
        }
        return 0;
    }
    const BlockRange &source = r->payload.block;
    const auto width = static_cast<uint16_t>(source.endColumn - source.firstColumn);
    const uint32_t height = source.endRow - source.firstRow;
    ExprNode *keyArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 2, &keyArg)) return status;
    RangeRef *key = ValueOf(keyArg);
    if (key && !IsColumnKind(key->valueKind)) return FailCall(g, args, kErrBadRange, "sort");
    const bool keyInWorksheet = key && key->valueKind == VALUE_WORKSHEET_COLUMN;
    // Worksheet and scratch columns are numbered independently, so equal numbers mean the same
    // column only within one store. Both this test and the column range have to hold before the
    // key counts as part of the block.
    const bool sameStore = key && keyInWorksheet == (r->valueKind == VALUE_WORKSHEET_BLOCK);
    const bool keyInBlock = sameStore && key->payload.column.column >= source.firstColumn &&
                            key->payload.column.column < source.endColumn;
    uint16_t keyColumn = 0;
    // A key from outside the block is first copied to a scratch column, since the sort works in
    // the scratch store. At most height rows are taken; a shorter key leaves the rest of that
    // column unwritten. Scratch column numbers show up in describe, so where this allocation
    // stands in the order matters.
    if (key && !keyInBlock) {
        keyColumn = AllocScratchColumns(1);
        const uint32_t n = std::min(RangeSize(g, key), height);
        RewindValue(g, key);
        for (uint32_t row = 0; row < n; ++row) {
            const DwCell cell = *ReadNext(g, key, 0);
            if (int16_t status = dw.putScratchCell(g->scratchStore, &cell, keyColumn, row))
                return StoreRefusal(g, status);
        }
    }
    MakeScratchBlock(result, width, height);
    if (uint16_t status = copyElements(g, result, r)) return status;
    const BlockRange &copy = result->payload.block;
    // With no columns, endColumn - 1 below would fall before the first one, and with no rows there
    // is nothing to order.
    if (height == 0 || width == 0) return 0;
    if (!key) {
        for (uint16_t column = copy.firstColumn; column < copy.endColumn; ++column)
            sortRows(g, column, column, column, copy.firstRow, copy.endRow);
        return 0;
    }
    // The key's place within the source block is carried over to the copy. With a source starting
    // at column 4, the key in column 6 and the copy starting at column 10, the sort uses column
    // 12.
    if (keyInBlock)
        keyColumn = static_cast<uint16_t>(copy.firstColumn + key->payload.column.column -
                                          source.firstColumn);
    sortRows(g, keyColumn, copy.firstColumn, static_cast<uint16_t>(copy.endColumn - 1),
             copy.firstRow, copy.endRow);
    return 0;
}

// ---- avg, round by round ----

uint16_t Avg(ExprNode *args) {
    // All arguments are evaluated first, to learn their kinds and the largest block dimensions.
    // Then each round takes one element from every argument and appends their mean, until no
    // argument asks for another round.
    EvalGlobals *g = HandlerContext();
    bool failed = false;
    const uint16_t k = CountArguments(g, args, &failed);
    if (failed) return 2;
    bool anyBlock = false, anyColumn = false;
    uint16_t width = 0;
    uint32_t height = 0;
    for (uint16_t n = 1; n <= k; ++n) {
        ExprNode *arg = nullptr;
        if (uint16_t status = EvaluateArgument(g, args, n, &arg)) return status;
        const RangeRef *value = ValueOf(arg);
        if (!value) continue;
        if (IsColumnKind(value->valueKind)) anyColumn = true;
        if (!IsBlockKind(value->valueKind)) continue;
        anyBlock = true;
        const BlockRange &b = value->payload.block;
        width = std::max<uint16_t>(width, static_cast<uint16_t>(b.endColumn - b.firstColumn));
        height = std::max(height, b.endRow - b.firstRow);
    }
    RangeRef *result = ResultSlot(args);
    if (anyBlock) MakeScratchBlock(result, width, height);
    const bool mixed = anyBlock && anyColumn;
    bool more = false;
    do {
        long double sum = 0;
        for (ExprNode *cell = args; cell; cell = cell->right) {
            const long double x = CellToNumber(*ReadNext(g, ValueOf(cell->left), height));
            // Missing is sticky within a round: one argument without a number makes the whole mean
            // missing. The divisor below can therefore be the argument count k.
            sum = IsMissing(x) || IsMissing(sum) ? MissingValue() : sum + x;
        }
        const DwCell mean = IsMissing(sum) ? MissingCell() : NumberToCell(sum / k);
        if (uint16_t status = AppendValue(g, result, mean)) return status;
        more = false;
        for (ExprNode *cell = args; cell; cell = cell->right) {
            const RangeRef *value = ValueOf(cell->left);
            if (!value) continue;
            // When blocks and columns are mixed, a block does not ask for another round itself. It
            // withdraws the request of the arguments before it once its read position has left its
            // first column. Without such a mix any unfinished argument keeps the loop going.
            if (mixed && IsBlockKind(value->valueKind))
                more = more && value->payload.block.readColumn == value->payload.block.firstColumn;
            else if (HasMore(g, value))
                more = true;
        }
    } while (more);
    return 0;
}

// Keeps the first element and then each step-th one: step 3 takes elements 1, 4 and 7. The cells
// are passed on unconverted, so texts survive.
uint16_t Nth(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    ExprNode *stepArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 2, &stepArg)) return status;
    if (uint16_t status = RequireScalar(g, args, ValueOf(stepArg), "nth: step")) return status;
    uint32_t step = WholeMagnitude(FirstNumber(g, ValueOf(stepArg)));
    // A step of 0 acts as 1. Left at 0, skip would wrap below zero at the decrement and hide
    // practically all later elements.
    if (step == 0) step = 1;
    ExprNode *arg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &arg)) return status;
    RangeRef *value = ValueOf(arg);
    RangeRef *result = ResultSlot(args);
    uint32_t skip = 0;
    do {
        const DwCell cell = *ReadNext(g, value, 0);
        if (skip == 0) {
            if (uint16_t status = AppendValue(g, result, cell)) return status;
            // Set to the full step and lowered in the same round, so step 3 leaves 2 and the next
            // two elements are passed over.
            skip = step;
        }
        --skip;
    } while (HasMore(g, value));
    return 0;
}

// ---- makeblock, cell by cell ----

uint16_t MakeBlock(ExprNode *args) {
    // Checks the width, then the height, and evaluates the data last, so the first bad argument
    // decides the error record. Both sizes have to be whole numbers from 1 to one below their
    // limit before they are narrowed to integers.
    EvalGlobals *g = HandlerContext();
    if (uint16_t status = CheckArgumentCount(g, args, 3, 3, "makeblock")) return status;
    ExprNode *node = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &node)) return status;
    if (uint16_t status = RequireScalar(g, args, ValueOf(node), "block: width")) return status;
    const long double width = FirstNumber(g, ValueOf(node));
    if (!IsWholeInRange(width, 1, columnLimit - 1.0L))
        return FailCall(g, args, kErrBadValue, "block: width");
    if (uint16_t status = EvaluateArgument(g, args, 2, &node)) return status;
    if (uint16_t status = RequireScalar(g, args, ValueOf(node), "block: height")) return status;
    const long double height = FirstNumber(g, ValueOf(node));
    if (!IsWholeInRange(height, 1, rowLimit - 1.0L))
        return FailCall(g, args, kErrBadValue, "block: height");
    ExprNode *data = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 3, &data)) return status;
    RangeRef *result = ResultSlot(args);
    RangeRef *value = ValueOf(data);
    const auto w = static_cast<uint16_t>(width);
    const auto h = static_cast<uint32_t>(height);
    MakeScratchBlock(result, w, h);
    // The product is formed in 64 bits because a 16-bit width times a 32-bit height can exceed 32
    // bits.
    for (uint64_t i = 0, n = uint64_t{w} * h; i < n; ++i) {
        if (uint16_t status = AppendValue(g, result, *ReadNext(g, value, 0))) return status;
        // Data that runs out starts again: six cells filled from 1, 2 receive 1, 2, 1, 2, 1, 2. A
        // stop inside AppendValue comes before the rewind, so the read position is then the one
        // after the cell just read.
        if (!HasMore(g, value)) RewindValue(g, value);
    }
    return 0;
}

// ---- if, element by element ----

bool isTrue(long double x) { return !IsMissing(x) && x != 0; }

// A single condition chooses one branch and takes it over whole, whatever its shape. A longer
// condition evaluates both branches and picks cell by cell.
uint16_t If(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    if (uint16_t status = CheckArgumentCount(g, args, 2, 3, "if")) return status;
    ExprNode *conditionArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &conditionArg)) return status;
    RangeRef *condition = ValueOf(conditionArg);
    RangeRef *result = ResultSlot(args);
    if (IsSingleValue(condition)) {
        // Argument 2 is the true branch and argument 3 the other; a missing condition counts as
        // false. The branch not chosen stays unevaluated, which shows in the described tree.
        const uint16_t chosen = isTrue(FirstNumber(g, condition)) ? 2 : 3;
        ExprNode *branch = nullptr;
        if (uint16_t status = EvaluateArgument(g, args, chosen, &branch)) return status;
        if (branch) {
            CopyValue(result, ValueOf(branch));
        } else if (result->valueKind != VALUE_SCRATCH_COLUMN) {
            // A false condition without a third argument gives an empty column, its rows running
            // from 0 to 0. A result that is already a scratch column is kept, with no new column
            // allocated.
            result->valueKind = VALUE_SCRATCH_COLUMN;
            result->payload.column = {AllocScratchColumns(1), 0, 0, 0, {}};
        }
        return 0;
    }
    ExprNode *branches[2] = {};
    for (uint16_t n = 2; n <= 3; ++n)
        if (uint16_t status = EvaluateArgument(g, args, n, &branches[n - 2])) return status;
    RangeRef *a = ValueOf(branches[0]);
    RangeRef *b = ValueOf(branches[1]);
    uint32_t height = 0;
    ShapeResult(result, condition, nullptr, nullptr, &height);
    do {
        // Condition and both branches are read in every round, whichever is used, so that element
        // i of the result comes from element i of its branch.
        const bool truth = isTrue(CellToNumber(*ReadNext(g, condition, height)));
        const DwCell fromA = *ReadNext(g, a, height);
        const DwCell fromB = *ReadNext(g, b, height);
        // Without a third argument false elements are dropped rather than filled: the condition 1,
        // 0, 1 over 5, 6, 7 gives 5, 7.
        if (!truth && !b) continue;
        if (uint16_t status = AppendValue(g, result, truth ? fromA : fromB)) return status;
    } while (HasMore(g, condition));
    return 0;
}

} // namespace walked

// A handler of the library and the walk that stands in for it.
struct Walk {
    BuiltinHandler handler;
    BuiltinHandler walk;
};

// A NaN whose quiet bit is clear: testing it raises the invalid flag.
long double SignallingNaN() {
    // In the 80-bit format bit 63 is the explicit leading bit, and bit 62, the quiet bit, stays
    // clear. The low bit keeps the significand from being that of an infinity, which has the same
    // exponent.
    const uint64_t significand = (uint64_t{1} << 63) | 1;
    const uint16_t exponent = 0x7FFF;
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &exponent, 2);
    long double x;
    std::memcpy(&x, bytes, sizeof x);
    return x;
}

constexpr long double kGap = -1e300L; // an empty cell in the tables below
// Stands for a cell holding the text t. Both markers are ordinary finite numbers that put
// recognises by exact comparison, so table data must not use these values for themselves.
constexpr long double kText = -2e300L;

// Compares handlers by evaluating one transform twice over the same worksheet: once with the
// chosen library handlers replaced by their walks in the parsed tree, once as parsed. evaluate
// turns all that an evaluation leaves into text, and agree compares the two texts. A new handler
// needs its walk above and an entry in a Walk list.
class BuiltinsOverRuns : public evaltest::WorksheetEvalTest {
public:
    // Larger than 32767, so that rows beyond the signed 16-bit range can be filled and read.
    static constexpr uint32_t kRows = 40000;

    void SetUp() override {
        WorksheetEvalTest::SetUp();
        ASSERT_EQ(EVSETUPFORDW32(10, kRows, worksheet), 0);
    }

    void put(uint16_t column, uint32_t row, long double v) {
        // Cleared first because a gap writes nothing and would otherwise keep the previous table's
        // cell. NaNs compare unequal to both markers and are stored as numbers.
        DwClearCellWide(worksheet, column, row);
        if (v == kText)
            DwPutTextWide(worksheet, column, row, "t", 1);
        else if (v != kGap)
            DwPutNumberWide(worksheet, column, row, v);
    }

    // Puts values down the columns first, first + 1, ... from row `row`, `height` a column.
    void putBlock(uint16_t first, uint32_t row, uint32_t height,
                  const std::vector<long double> &values) {
        // Fills down each column before moving to the next: with a height of 200, value 450 goes
        // to column first + 2, row offset 50. height must not be 0.
        for (size_t i = 0; i < values.size(); ++i)
            put(static_cast<uint16_t>(first + i / height), static_cast<uint32_t>(row + i % height),
                values[i]);
    }

    void clearColumns() {
        for (uint16_t c = 0; c < 10; ++c)
            for (uint32_t row = DwColumnLengthWide(worksheet, c); row-- > 0;)
                DwClearCellWide(worksheet, c, row);
    }

    // Raw bytes rather than a printed number, so that the sign of a zero, the payload of a NaN and
    // the last bit of a result all count in the comparison.
    static std::string hex(const void *data, size_t n) {
        static const char digits[] = "0123456789abcdef";
        std::string s;
        for (size_t i = 0; i < n; ++i) {
            const unsigned char byte = static_cast<const unsigned char *>(data)[i];
            s += digits[byte >> 4];
            s += digits[byte & 15];
        }
        return s;
    }

    std::string cellAt(bool worksheetCell, uint16_t column, uint32_t row) {
        DwCell cell{};
        if (worksheetCell)
            DwGetCellWide(worksheet, column, row, &cell);
        else
            DwGetScratchCellWide(g()->scratchStore, &cell, column, row);
        // Texts are shown by their characters, so equal texts match wherever the characters are
        // kept.
        if (DwCellKindOf(&cell) == DW_CELL_TEXT) {
            size_t length = 0;
            const char *text = DwCellTextPointer(&cell, &length);
            return "'" + std::string(text ? text : "", length) + "'";
        }
        return hex(cell.bytes, sizeof cell.bytes);
    }

    // A value: its kind, every position of its descriptor, and the cells of scratch values.
    std::string describe(const RangeRef &r) {
        std::string s = std::to_string(r.valueKind);
        if (r.valueKind == VALUE_SCALAR) return s + " " + hex(r.payload.cell.bytes, 16);
        if (IsColumnKind(r.valueKind)) {
            const ColumnRange &c = r.payload.column;
            s += " c" + std::to_string(c.column) + " " + std::to_string(c.firstRow) + ".." +
                 std::to_string(c.endRow) + " @" + std::to_string(c.readRow);
            // The cells of worksheet values are left out, since they are the common input of both
            // evaluations; their positions are still compared.
            if (r.valueKind == VALUE_SCRATCH_COLUMN)
                for (uint32_t row = c.firstRow; row < c.endRow; ++row)
                    s += " " + cellAt(false, c.column, row);
            return s;
        }
        if (IsBlockKind(r.valueKind)) {
            const BlockRange &b = r.payload.block;
            for (uint32_t field : {uint32_t{b.firstColumn}, b.firstRow, uint32_t{b.endColumn},
                                   b.endRow, uint32_t{b.writeColumn}, b.writeRow,
                                   uint32_t{b.readColumn}, b.readRow})
                s += " " + std::to_string(field);
            if (r.valueKind == VALUE_SCRATCH_BLOCK)
                for (uint16_t column = b.firstColumn; column < b.endColumn; ++column)
                    for (uint32_t row = b.firstRow; row < b.endRow; ++row)
                        s += " " + cellAt(false, column, row);
        }
        return s;
    }

    // Calls onNode for every node of the tree below node, and onArgument for each argument
    // cell of a call before the nodes of its expression.
    template <typename OnNode, typename OnArgument>
    static void visitTree(ExprNode *node, OnNode onNode, OnArgument onArgument) {
        if (!node) return;
        onNode(node);
        // Arguments hang on the right links of a call, with each argument's expression on the left
        // of its cell. A negation keeps its operand on the right. The remaining kinds are taken as
        // having two operands, and a null child ends the recursion at once.
        switch (node->kind & NODE_KIND_MASK) {
        case NODE_CONSTANT:
        case NODE_VARIABLE:
        case NODE_PARAMETER:
            return;
        case NODE_CALL:
            for (ExprNode *arg = node->right; arg; arg = arg->right) {
                onArgument(arg);
                visitTree(arg->left, onNode, onArgument);
            }
            return;
        case NODE_NEGATE:
            visitTree(node->right, onNode, onArgument);
            return;
        default:
            visitTree(node->left, onNode, onArgument);
            visitTree(node->right, onNode, onArgument);
        }
    }

    void describeTree(ExprNode *node, std::string *out) {
        visitTree(
            node,
            [&](ExprNode *n) {
                *out += std::to_string(n->kind & NODE_KIND_MASK) + ": " + describe(n->range) + "\n";
            },
            [&](ExprNode *arg) { *out += "arg: " + describe(arg->range) + "\n"; });
    }

    // Has to run between parsing and evaluation. It reaches nested calls too, but only handlers in
    // the list are changed, so a sort inside an interpolate argument stays the library's unless it
    // is listed.
    static void substitute(ExprNode *node, const std::vector<Walk> &walks) {
        visitTree(
            node,
            [&](ExprNode *n) {
                if ((n->kind & NODE_KIND_MASK) != NODE_CALL) return;
                for (const Walk &w : walks)
                    if (n->handler == w.handler) n->handler = w.walk;
            },
            [](ExprNode *) {});
    }

    // A trace callback that asks to stop at its stopAt-th pacing call (0: never).
    static inline int stopAt = 0;
    // Static, because the callback is a plain function without access to the fixture object.
    // evaluate sets it back to 0, so both evaluations are stopped at the same store.
    static inline int pacingCalls = 0;
    static int16_t stopping(void *, int16_t code) {
        return code == 0 && ++pacingCalls == stopAt ? 1 : 0;
    }

    // Everything an evaluation of y leaves, with the given handlers walked; stopAt > 0
    // paces the stored values every 7th and stops them at that call.
    std::string evaluate(const std::string &text, const std::vector<Walk> &walks) {
        // Everything is set up and parsed again for each evaluation, so neither the replaced
        // handlers nor the values of the previous one carry over.
        EXPECT_EQ(EVSETUPFORDW32(10, kRows, worksheet), 0);
        EVSETTRIGUNITS(TRIG_RADIANS);
        pacingCalls = 0;
        // With stopAt 0 no callback is installed at all, which is a different case from one that
        // lets everything pass: blocks are filled in runs only while nothing paces the stores.
        EVSETTRACEFUNC(stopAt > 0 ? stopping : nullptr);
        EVSETTRACEFREQ(7);
        if (!parse(text)) return "parse " + errorText();
        SymbolEntry *y = variable("y");
        if (!y) return "no y";
        substitute(y->expr, walks);
        // Cleared directly before the evaluation and read directly after it, so that parsing and
        // building the text below cannot add flags of their own.
        std::feclearexcept(FE_ALL_EXCEPT);
        const uint16_t status = EVEVALSYMBOL("y");
        const int flags = std::fetestexcept(FE_ALL_EXCEPT);
        EVSETTRACEFUNC(nullptr);
        // describeTree reads the scratch cells straight from the store, so pending values have to
        // be written there first.
        StorePendingValues();
        std::string result = "status " + std::to_string(status) + " fpError " +
                             std::to_string(EVGETFPERROR()) + " flags " + std::to_string(flags) +
                             " " + errorText() + "\n";
        describeTree(y->expr, &result);
        return result;
    }

    // The transform evaluated both ways; false after reporting a difference.
    bool agree(const std::string &text, const std::vector<Walk> &walks) {
        const std::string walkedAnswer = evaluate(text, walks);
        const std::string answer = evaluate(text, {});
        if (walkedAnswer == answer) return true;
        // Where they part, briefly: the first line of each and the lines that differ.
        size_t at = 0;
        while (at < walkedAnswer.size() && walkedAnswer[at] == answer[at]) ++at;
        // Start of the line on which the texts part. The excerpts begin there or 80 characters
        // before the difference, whichever is later, and show up to 200 characters.
        const size_t from = walkedAnswer.rfind('\n', at) == std::string::npos
                                ? 0
                                : walkedAnswer.rfind('\n', at) + 1;
        ADD_FAILURE() << text << "\n" << walkedAnswer.substr(0, walkedAnswer.find('\n'))
                      << "\n" << answer.substr(0, answer.find('\n')) << "\nwalked:  ..."
                      << walkedAnswer.substr(std::max(from, at > 80 ? at - 80 : 0), 200)
                      << "\nin runs: ..." << answer.substr(std::max(from, at > 80 ? at - 80 : 0), 200);
        return false;
    }

    // "y = f(arguments)" for every function and argument list, with each stop in turn;
    // true when all agree.
    bool agreeOver(std::initializer_list<int> stops, std::initializer_list<const char *> functions,
                   std::initializer_list<const char *> arguments, const std::vector<Walk> &walks) {
        // Counts agreements, so the result is true only if every combination ran and matched: six
        // stops, two functions and fifteen arguments need 180.
        int compared = 0;
        for (int stop : stops)
            for (const char *function : functions)
                for (const char *argument : arguments) {
                    stopAt = stop;
                    compared += agree(std::string("y = ") + function + "(" + argument + ")", walks);
                }
        // stopAt is shared by all tests of the fixture and has to be 0 again for the next one.
        stopAt = 0;
        return compared == int(stops.size() * functions.size() * arguments.size());
    }

    // A fixed seed gives each test the same data in every run. All tables come from one sequence,
    // so an added or removed draw changes everything drawn after it.
    std::mt19937 random{1515};
    long double uniform(long double low, long double high) {
        return low + (high - low) * static_cast<long double>(random() % 1000001) / 1000000;
    }
};

// interpolate over blocks and mixed shapes searches: tables of one and several columns,
// a column table with block values, scratch blocks, sorted copies, rows past 32767;
// ascending and descending data with equal neighbours, gaps, texts and infinities;
// refused tables; points in and out of order, on and between entries, out of bounds.
TEST_F(BuiltinsOverRuns, InterpolateOverBlocksIsTheWalk) {
    int tried = 0;
    // Each step is at least a hundredth of step, so the values rise strictly, as an ascending
    // table must.
    auto rising = [&](uint32_t n, long double step) {
        std::vector<long double> v{uniform(-50, 50)};
        while (v.size() < n) v.push_back(v.back() + uniform(step / 100, step));
        return v;
    };
    // Reversed, with about one entry in five made equal to its neighbour. The copying starts at
    // index 2 because equal first entries would have the table refused.
    auto falling = [&](uint32_t n, long double step) {
        std::vector<long double> v = rising(n, step);
        std::reverse(v.begin(), v.end());
        for (uint32_t i = 2; i < n; ++i)
            if (random() % 5 == 0) v[i] = v[i - 1];
        return v;
    };
    std::vector<std::vector<long double>> tables{rising(600, 1), falling(600, 1), rising(2, 3),
                                                 falling(4, 3)};
    {
        std::vector<long double> v = falling(480, 1);
        v[200] = MissingValue();
        v[300] = kText;
        v[350] = kGap;
        // A rise that the order check does not see: the entry before it is a gap, and comparing
        // with a missing number is false. The table is accepted although it is not in order, and a
        // search has to land where the walk does.
        v[351] = v[0] + 10;
        tables.push_back(v);
        v.back() = MissingValue(); // a missing lower bound
        tables.push_back(v);
        v = falling(480, 1);
        v.back() = -HUGE_VALL; // down to -inf
        tables.push_back(v);
        v = rising(300, 2);
        v.front() = -HUGE_VALL;
        v.back() = HUGE_VALL;
        tables.push_back(v);
        v[150] = v[149]; // equal neighbours rising: refused
        tables.push_back(v);
        v = rising(300, 2);
        // With a NaN second the table counts as descending. Entry 2 passes after the NaN, then
        // entry 3 exceeds entry 2 and the table is refused.
        v[1] = std::nanl("3"); // refused
        tables.push_back(v);
    }
    int compared = 0;
    for (const std::vector<long double> &table : tables) {
        clearColumns();
        const auto n = static_cast<uint32_t>(table.size());
        // At most three columns, which leaves columns 3 to 5 for the block of y values, 6 for the
        // same values as one column and 9 for the points. 600 entries become three columns of 200,
        // two entries two columns of one.
        const uint32_t width = n % 3 == 0 ? 3 : n % 2 == 0 ? 2 : 1;
        const uint32_t height = n / width;
        const uint32_t top = random() % 2 ? 0 : 32760; // some tables reach past row 32767
        putBlock(0, top, height, table);
        std::vector<long double> ys(n);
        long double low = HUGE_VALL, high = -HUGE_VALL;
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned kind = random() % 20;
            ys[i] = kind == 0 ? MissingValue() : kind == 1 ? kText : uniform(-9, 9);
            // Markers, NaNs and infinities are kept out of low and high, so that the random points
            // below are drawn from a finite interval.
            if (table[i] > -1e299L && std::isfinite(table[i])) {
                low = std::min(low, table[i]);
                high = std::max(high, table[i]);
            }
        }
        putBlock(3, top, height, ys);
        putBlock(6, 0, n, ys); // the same values as one column
        for (uint32_t j = 0; j < 700; ++j) {
            const unsigned kind = random() % 40;
            long double v = uniform(low - 2, high + 2);
            // About three points in ten are exact table entries, among them whatever gaps or texts
            // the table holds. Another three in ten lie close to the low and high ends by turns,
            // which makes the search restart again and again.
            if (kind < 12) v = table[random() % n];
            else if (kind == 12) v = MissingValue();
            else if (kind == 13) v = kText;
            else if (kind == 14) v = kGap;
            else if (kind == 15) v = random() % 2 ? HUGE_VALL : -HUGE_VALL;
            else if (kind < 28 && j > 0) v = uniform(low, high) / 1000 + (j % 2 ? low : high);
            put(9, j, v);
        }
        // Writes a block reference for the parser. first is already counted from 1, while row is
        // an offset from 0 and is shifted here.
        auto span = [&](int first, int columns, uint32_t row, uint32_t rows) {
            return "block(" + std::to_string(first) + ", " + std::to_string(row + 1) + ", " +
                   std::to_string(first + columns - 1) + ", " + std::to_string(row + rows) + ")";
        };
        const std::string x = span(1, width, top, height);
        const std::string y = span(4, width, top, height);
        const std::string yColumn = "col(7, 1, " + std::to_string(n) + ")";
        const std::string first = "block(1, " + std::to_string(top + 1) + ", 1, " +
                                  std::to_string(top + 1) + ")";
        for (const std::string &points :
             {std::string("col(10, 1, 700)"), std::string("sort(col(10, 1, 700))"),
              std::string("-(sort(col(10, 1, 700)))"), std::string("block(10, 1, 10, 350)"),
              std::string("2.5"), std::string("-1e5000"), first,
              "{0.75, 0.25} * " + first + " + {0.25, 0.75} * " + span(width, 1, top + height - 1, 1)})
            for (const std::string &arguments :
                 {x + ", " + y, x + " * 1, " + y + " * 1", "sort(" + x + "), " + y,
                  "col(1, " + std::to_string(top + 1) + ", " + std::to_string(top + height) +
                      "), " + y,
                  "sort(" + yColumn + "), " + y}) {
                stopAt = ++tried % 5 == 0 ? 1 + tried % 40 : 0; // stopped part way, at times
                compared += agree("y = interpolate(" + arguments + ", " + points + ")",
                                  {{BuiltinInterpolate, walked::Interpolate}});
                stopAt = 0;
                // The first disagreement ends the test, as later ones would mostly repeat it with
                // long messages.
                if (compared > 0 && !HasFailure()) continue;
                return;
            }
    }
    EXPECT_GT(compared, 300);
}

// lookup over blocks and mixed shapes searches: ascending tables with duplicates, gaps,
// texts, NaNs and infinities, unsorted stretches, values as text and numbers, blocks of
// several columns, rows past 32767, tables of one and two entries, unequal sizes.
TEST_F(BuiltinsOverRuns, LookupOverBlocksIsTheScan) {
    int tried = 0;
    int compared = 0;
    for (int round = 0; round < 12; ++round) {
        clearColumns();
        // The first two rounds have one and two entries, the others 60 to 459.
        const uint32_t n = round < 2 ? round + 1 : 60 + random() % 400;
        const uint32_t width = round % 3 + 1;
        // Rounded up, so the table is filled to width * height entries and the last column is
        // complete.
        const uint32_t height = (n + width - 1) / width;
        const uint32_t top = round % 2 ? 0 : 32700;
        std::vector<long double> table{uniform(-20, 20)};
        while (table.size() < width * height) {
            const unsigned kind = random() % 30;
            // About a third of the steps are 0 and make duplicates. Each entry builds on the one
            // before, so special entries come in stretches: a NaN or infinity plus a step stays
            // what it is, and the markers are too large for a step of up to 2 to change them.
            long double v = table.back() + (random() % 3 ? uniform(0, 2) : 0);
            // The tables get harder by round: gaps, texts and missing values from round 5, NaNs
            // and infinities from round 7, falls in the order from round 9.
            if (round > 4 && kind == 0) v = MissingValue();
            else if (round > 4 && kind == 1) v = kText;
            else if (round > 4 && kind == 2) v = kGap;
            else if (round > 6 && kind == 3) v = std::nanl("5");
            else if (round > 6 && kind == 4) v = HUGE_VALL;
            else if (round > 8 && kind == 5) v = table.back() - 5; // not ascending
            table.push_back(v);
        }
        if (round == 10) table.front() = -HUGE_VALL;
        putBlock(0, top, height, table);
        std::vector<long double> values(table.size());
        for (long double &v : values) v = random() % 10 == 0 ? kText : uniform(-9, 9);
        putBlock(3, top, height, values);
        putBlock(6, 0, static_cast<uint32_t>(values.size()), values);
        for (uint32_t j = 0; j < 500; ++j) {
            const unsigned kind = random() % 30;
            long double v = uniform(-30, 30 + 2 * n);
            if (kind < 8) v = table[random() % table.size()];
            else if (kind == 8) v = MissingValue();
            else if (kind == 9) v = kText;
            else if (kind == 10) v = random() % 2 ? HUGE_VALL : -HUGE_VALL;
            put(9, j, v);
        }
        auto span = [&](int first, int columns, uint32_t rows) {
            return "block(" + std::to_string(first) + ", " + std::to_string(top + 1) + ", " +
                   std::to_string(first + columns - 1) + ", " + std::to_string(top + rows) + ")";
        };
        const std::string t = span(1, width, height);
        const std::string v = span(4, width, height);
        const std::string vColumn = "col(7, 1, " + std::to_string(values.size()) + ")";
        for (const std::string &points : {std::string("col(10, 1, 500)"), std::string("3"),
                                          std::string("block(10, 1, 10, 20)")})
            for (const std::string &arguments :
                 {t, t + ", " + v, t + ", " + vColumn, t + " * 1, " + v + " * 1",
                  "sort(" + t + "), " + v, t + ", " + span(4, width, height > 1 ? height - 1 : 1),
                  "col(1, " + std::to_string(top + 1) + ", " + std::to_string(top + height) +
                      "), " + span(4, 1, height)}) {
                stopAt = ++tried % 5 == 0 ? 1 + tried % 40 : 0; // stopped part way, at times
                compared += agree("y = lookup(" + points + ", " + arguments + ")",
                                  {{BuiltinLookup, walked::Lookup}});
                stopAt = 0;
            }
    }
    // Twelve rounds, three kinds of points and seven argument lists, one of which has fewer values
    // than entries wherever the height allows and is then refused by both.
    EXPECT_EQ(compared, 12 * 3 * 7);
}

// The fixture columns of the statistics: numbers with gaps, texts, missing values, other
// NaNs, infinities, signed zeros, extremes whose squares overflow, and lengths that
// differ; column 6 reaches past row 32767.
void putStatisticsColumns(BuiltinsOverRuns *t, std::mt19937 &random) {
    const long double specials[] = {0.0L, -0.0L, HUGE_VALL, -HUGE_VALL, 1e4000L, -1e2500L,
                                    1e-4000L, MissingValue(), std::nanl("9"), SignallingNaN(),
                                    kText, kGap};
    // Indexed from 0, while expressions count from 1: col(5) is the empty column, col(6) the long
    // one and col(7) the one made of special values throughout.
    const uint32_t lengths[] = {700, 300, 513, 1, 0, 33000, 257, 2};
    // One value in so many, on average, is a special one. 0 means none and is tested before it
    // could become the divisor.
    const int specialEvery[] = {97, 0, 3, 0, 1, 500, 1, 0};
    for (uint16_t c = 0; c < 8; ++c)
        for (uint32_t row = 0; row < lengths[c]; ++row) {
            // Numbers within 10 of a million: their spread is tiny beside their squares, so
            // deviations computed another way would show in the last bits.
            long double v = (static_cast<long double>(random() % 20001) - 10000) / 1000 + 1e6L;
            if (specialEvery[c] && random() % specialEvery[c] == 0) v = specials[random() % 12];
            t->put(c, row, v);
        }
}

// The reductions read columns and blocks from column memory: over the fixture columns,
// blocks of several columns and past row 32767, scratch values and scalars, they give
// the element loops' results bit for bit, with the same flags.
TEST_F(BuiltinsOverRuns, ReductionsAreTheElementLoops) {
    putStatisticsColumns(this, random);
    const std::vector<Walk> walks{{BuiltinCount, walked::Count},   {BuiltinMissing, walked::Missing},
                                  {BuiltinTotal, walked::Total},   {BuiltinMean, walked::Mean},
                                  {BuiltinMax, walked::Max},       {BuiltinMin, walked::Min},
                                  {BuiltinStddev, walked::Stddev}, {BuiltinStderr, walked::Stderr}};
    // Only the unstopped case is run, since a reduction itself stores a single value and pacing
    // starts at the seventh.
    EXPECT_TRUE(agreeOver(
        {0}, {"count", "missing", "total", "mean", "max", "min", "stddev", "stderr"},
        {"col(1)", "col(2)", "col(3)", "col(4)", "col(5)", "col(6)", "col(7)", "col(8)",
         "col(3, 100, 600)", "col(6, 32000, 33000)", "col(2, 250, 400)", "block(1, 1, 3, 520)",
         "block(6, 32700, 7, 32900)", "block(3, 500, 5, 520)", "block(7, 1, 7, 300)",
         "col(3) * 2", "col(7) - col(1)", "block(1, 1, 2, 300) * 1", "sort(col(3))", "7",
         "col(4, 1, 1)", "{1, 2, 3}", "if(col(2) > 1e6, col(2))", "if(0, col(1))"},
        walks));
}

// runavg over columns reads them once from column memory and sums the windows free of
// missing values without testing each value: over the fixture columns, with windows
// from 0 to wider than the data, it gives the window-by-window loop's cells and flags.
TEST_F(BuiltinsOverRuns, RunningAveragesAreTheWindowLoop) {
    putStatisticsColumns(this, random);
    put(8, 0, std::nanl("1")); // quiet NaNs that are not missing, among numbers
    // Rows 300 and 450 are overwritten below, so the negative zero remains at row 150 alone.
    for (uint32_t row = 1; row < 600; ++row) put(8, row, row % 150 == 0 ? -0.0L : row * 0.1L);
    put(8, 300, std::nanl("2"));
    put(8, 450, SignallingNaN());
    int compared = 0;
    for (const char *argument :
         {"col(1)", "col(2)", "col(3)", "col(4)", "col(5)", "col(6)", "col(7)", "col(8)",
          "col(9)", "col(3, 100, 600)", "col(6, 32000, 33000)", "col(2) * 2", "sort(col(3))",
          "block(1, 1, 2, 300)", "block(6, 32700, 7, 32900)", "block(1, 1, 3, 520) * 1",
          "block(7, 1, 9, 2)", "7"})
        for (const char *window : {"0", "1", "2", "3", "4", "5", "6", "7", "9", "-5", "2.5",
                                   "1e9", "1e4000", "col(4, 2, 2)", "\"t\""}) {
            // These windows are cut to the data's length, and for the 33000 rows of col(6) the
            // walk would read about a billion elements.
            const bool wide = std::string(window) == "1e9" || std::string(window) == "1e4000";
            if (wide && std::string(argument) == "col(6)") continue; // the walk is quadratic
            compared += agree(std::string("y = runavg(") + argument + ", " + window + ")",
                              {{BuiltinRunavg, walked::Runavg}});
        }
    EXPECT_EQ(compared, 18 * 15 - 2);
    // Stopped by the trace callback part way: the flags of the windows before the stop.
    for (int stop : {1, 2, 6, 40, 3000})
        for (const char *argument : {"col(3)", "col(6)", "col(7)", "col(9)", "block(1, 1, 3, 520)"}) {
            // Pacing happens at every seventh store, so stop 3000 falls near the 21000th value and
            // is reached by col(6) alone; the shorter arguments run to their end with the callback
            // installed.
            stopAt = stop;
            agree(std::string("y = runavg(") + argument + ", 5)", {{BuiltinRunavg, walked::Runavg}});
        }
    stopAt = 0;
}

// sum and diff read in runs and append in runs: over the fixture columns, blocks and
// scratch values they give the element loop's cells; stopped by the trace callback part
// way, they leave the argument's read position where the element loop leaves it.
TEST_F(BuiltinsOverRuns, SumAndDiffAreTheElementLoops) {
    putStatisticsColumns(this, random);
    EXPECT_TRUE(agreeOver({0, 1, 2, 5, 40, 3000}, {"sum", "diff"},
                          {"col(1)", "col(3)", "col(4)", "col(5)", "col(6)", "col(7)",
                           "col(3, 100, 600)", "col(6, 32000, 33000)", "block(1, 1, 3, 520)",
                           "block(6, 32700, 7, 32900)", "col(3) * 2", "sort(col(7))", "7",
                           "{1, 2, 3}", "if(0, col(1))"},
                          {{BuiltinSum, walked::Sum}, {BuiltinDiff, walked::Diff}}));
}

// area, dist and partdist read both ranges in runs: over pairs of fixture columns of
// unequal lengths, blocks, scratch values and scalars they give the pair loop's results
// and flags; partdist stopped part way leaves both read positions where that loop does.
TEST_F(BuiltinsOverRuns, PointsAreThePairLoop) {
    putStatisticsColumns(this, random);
    // partdist stores a cell for each pair and meets the stops itself. dist and area store one
    // value, so for them a stop can only fall in the evaluation of their arguments.
    EXPECT_TRUE(agreeOver(
        {0, 1, 3, 30, 3000}, {"partdist", "dist", "area"},
        {"col(1), col(3)", "col(3), col(1)", "col(2), col(2) * 2", "col(4), col(8)",
         "col(5), col(1)", "col(6), col(6, 2, 33000)", "col(7), col(3)",
         "block(1, 1, 2, 300), col(3)", "col(3), block(6, 32700, 7, 32900)",
         "block(1, 1, 2, 300), block(3, 1, 3, 700)", "col(1) * 1, sort(col(3))", "3, col(2)",
         "col(2), 4", "2, 5", "if(0, col(1)), col(1)"},
        {{BuiltinPartDist, walked::PartDist}, {BuiltinDist, walked::Dist}, {BuiltinArea, walked::Area}}));
}

// histogram finds each value's bin by a search: with bin counts from 1 to thousands
// (values on the edges, infinities, equal values) and with edges in columns and blocks
// (ascending, unsorted, with gaps, texts, NaNs and signalling NaNs, past row 32767) it
// gives the value-by-value walk's bins, read positions and flags.
TEST_F(BuiltinsOverRuns, HistogramIsTheWalk) {
    putStatisticsColumns(this, random);
    // 37 and 1000 have no common factor, so the 2000 rows hold each multiple of 0.25 from 0 to
    // 249.75 twice. With three bins the width is exactly 83.25, which puts values precisely on the
    // edges.
    for (uint32_t row = 0; row < 2000; ++row) put(8, row, (row * 37 % 1000) * 0.25L);
    std::vector<long double> edges;
    for (int i = 0; i < 300; ++i) edges.push_back(i * 0.9L - 20);
    putBlock(9, 0, 300, edges);
    edges[40] = MissingValue();
    edges[50] = SignallingNaN();
    edges[60] = kText;
    // An edge lower than its predecessor: the walk stops at the first edge not below the value, so
    // a search that assumes order would choose another bin.
    edges[70] = edges[69] - 30; // falls back
    putBlock(9, 32700, 300, edges);
    int compared = 0;
    for (const char *data : {"col(1)", "col(3)", "col(7)", "col(9)", "col(9) * 1e4000",
                             "block(1, 1, 3, 300)", "col(5)", "7", "col(2, 1, 1)"})
        for (const char *bins :
             {"1", "2", "3", "7", "100", "5000", "col(10, 1, 300)", "col(10, 32701, 33000)",
              "col(10, 32701, 32760)", "block(10, 32701, 10, 32800)", "sort(col(3))",
              "col(10, 1, 2)", "col(5)", "{1, 2}"}) {
            compared += agree(std::string("y = histogram(") + data + ", " + bins + ")",
                              {{BuiltinHistogram, walked::Histogram}});
        }
    EXPECT_EQ(compared, 9 * 14);
}

// sort copies a column in runs: sorted copies of the fixture columns, blocks with and
// without keys, scalars; stopped part way, the copy and the read position are the
// element loop's.
TEST_F(BuiltinsOverRuns, SortCopiesAsTheElementLoop) {
    putStatisticsColumns(this, random);
    // The two keys take different ways through sort: column 2 lies inside the block and is found
    // again in the copy, column 7 lies outside and is copied to a scratch column first.
    EXPECT_TRUE(agreeOver({0, 1, 2, 40, 3000}, {"sort"},
                          {"col(1)", "col(3)", "col(5)", "col(6)", "col(6, 32000, 33000)",
                           "col(7) * 2", "7", "{3, 1, 2}", "block(1, 1, 3, 300)",
                           "block(1, 1, 3, 300), col(2)", "block(1, 1, 3, 300), col(7)"},
                          {{BuiltinSort, walked::Sort}}));
}

// avg over scalars and columns reads in runs: columns of unequal lengths with gaps,
// texts and infinities, scratch columns, scalars, blocks mixed in (walked); stopped part
// way, the read positions and flags are the round by round loop's.
TEST_F(BuiltinsOverRuns, AvgIsTheRoundLoop) {
    putStatisticsColumns(this, random);
    EXPECT_TRUE(agreeOver({0, 1, 2, 40, 3000}, {"avg"},
                          {"col(1)", "col(1), col(3)", "col(3), col(1), 2", "col(4), col(8), col(5)",
                           "col(6), col(6, 2, 33000)", "col(7) * 2, col(2), col(1)", "3, 4",
                           "col(2), block(1, 1, 2, 30)", "block(1, 1, 2, 300), col(3)",
                           "if(0, col(1)), col(1)"},
                          {{BuiltinAvg, walked::Avg}}));
}

// nth over a column reads it in runs: steps from 0 to longer than the column, columns
// with texts and gaps, past row 32767; stopped part way, the read position is the
// element loop's.
TEST_F(BuiltinsOverRuns, NthIsTheElementLoop) {
    putStatisticsColumns(this, random);
    EXPECT_TRUE(agreeOver({0, 1, 2, 9, 3000}, {"nth"},
                          {"col(1), 0", "col(3), 1", "col(3), 3", "col(7), -2", "col(6), 257",
                           "col(6, 32000, 33000), 7", "col(2) * 2, 1e9", "col(5), 2", "7, 3",
                           "block(1, 1, 2, 300), 5"},
                          {{BuiltinNth, walked::Nth}}));
}

// makeblock appends its data in runs, and blocks are filled in runs while no trace
// callback paces the stores: data of every length, scalars and blocks, blocks past row
// 32767; stopped part way, the read position is the cell-by-cell loop's.
TEST_F(BuiltinsOverRuns, MakeBlockIsTheCellLoop) {
    putStatisticsColumns(this, random);
    // Two of the lists are refused, one for a width that is not whole and one for a height of 0,
    // so the error record is compared as well.
    EXPECT_TRUE(agreeOver({0, 1, 2, 40, 3000}, {"makeblock"},
                          {"3, 300, col(1)", "2, 700, col(3)", "1, 5, col(4)", "4, 100, 7",
                           "2, 33000, col(6)", "3, 3, col(5)", "2, 9, block(1, 1, 2, 4)",
                           "2.5, 3, 1", "2, 0, 1", "2, 2, col(7) * 2"},
                          {{BuiltinMakeBlock, walked::MakeBlock}}));
}

// subblock copies from column memory: every cell of the result is the cell that ElementAt
// gives of the block argument (empty past a column's cells, missing outside the block),
// for worksheet and scratch blocks, corners inside and beyond, rows past 32767.
TEST_F(BuiltinsOverRuns, SubBlockCopiesWhatElementAtGives) {
    putStatisticsColumns(this, random);
    struct Corner {
        const char *text;
        uint32_t c0, r0; // the first column and row offsets, from 0
    };
    for (const auto &[text, c0, r0] :
         {Corner{"y = subblock(block(1, 1, 3, 300))", 0, 0},
          Corner{"y = subblock(block(1, 1, 3, 300), 2, 2)", 1, 1},
          Corner{"y = subblock(block(1, 1, 3, 300), 2, 250, 5, 400)", 1, 249},
          Corner{"y = subblock(block(5, 1, 7, 900), 1, 1, 2, 1000)", 0, 0},
          Corner{"y = subblock(block(6, 32700, 7, 33100), 1, 1, 3, 500)", 0, 0},
          Corner{"y = subblock(block(1, 1, 2, 300) * 1, 1, 100, 3, 400)", 0, 99},
          Corner{"y = subblock(makeblock(2, 3, {1, 2}), 2, 2, 4, 4)", 1, 1}}) {
        // Each case starts from a fresh set-up, since the block argument and its copy are
        // inspected in the tree after evaluation.
        EXPECT_EQ(EVSETUPFORDW32(10, kRows, worksheet), 0);
        ASSERT_TRUE(parse(text)) << text;
        ASSERT_EQ(EVEVALSYMBOL("y"), 0) << text << " " << errorText();
        ExprNode *call = variable("y")->expr;
        ASSERT_EQ(call->kind & NODE_KIND_MASK, NODE_CALL);
        // The first argument's expression node holds the evaluated block. The descriptor is
        // copied, so ElementAt works on a local value and not on the tree.
        RangeRef source = call->right->left->range;
        const RangeRef &copy = call->range;
        ASSERT_EQ(copy.valueKind, VALUE_SCRATCH_BLOCK) << text;
        const BlockRange &c = copy.payload.block;
        // The write position has moved past the last column, which shows that every cell of the
        // result was appended.
        EXPECT_EQ(c.writeColumn, c.endColumn) << text;
        // Reporting stops after three differences; the inner loop's condition then skips the
        // remaining columns too.
        int differing = 0;
        for (uint16_t i = 0; i < c.endColumn - c.firstColumn; ++i)
            for (uint32_t j = 0; j < c.endRow - c.firstRow && differing < 3; ++j) {
                const DwCell expected = *ElementAt(g(), &source, c0 + i, r0 + j);
                DwCell got{};
                DwGetScratchCellWide(g()->scratchStore, &got, c.firstColumn + i, c.firstRow + j);
                if (std::memcmp(expected.bytes, got.bytes, 16) != 0) {
                    ++differing;
                    ADD_FAILURE() << text << " at " << i << ", " << j << ": "
                                  << hex(expected.bytes, 16) << " expected, " << hex(got.bytes, 16);
                }
            }
    }
}

// if over a column condition reads condition and branches in runs: conditions with
// gaps, texts, NaNs and signalling NaNs, branches of other lengths, scalars, texts, no
// second branch, blocks (walked); stopped part way, read positions and flags are the
// element loop's.
TEST_F(BuiltinsOverRuns, IfIsTheElementLoop) {
    putStatisticsColumns(this, random);
    // The first list has no third argument, so its false elements drop out and the result is
    // shorter than the condition, while both ways must still leave the same read positions.
    EXPECT_TRUE(agreeOver({0, 1, 2, 40, 3000}, {"if"},
                          {"col(3), col(1)", "col(3), col(1), col(7)", "col(7), 1, 2",
                           "col(1) > 1e6, col(2), col(1)", "col(6), col(6) * 2, col(8)",
                           "col(5), 1", "col(3), block(1, 1, 2, 30), 0", "col(4), 3, 4",
                           "block(1, 1, 2, 300), 1, 2", "col(3), \"a\", \"b\""},
                          {{BuiltinIf, walked::If}}));
}

} // namespace
