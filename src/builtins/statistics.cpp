// Range statistics: reductions of a range to one number, running results with one output
// per element, the element-wise average of several arguments, and the geometry of two
// ranges read as points. Elements without a present value are left out of every total.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "builtins/handler_support.h"
#include "builtins/handlers.h"
#include "builtins/number_runs.h"
#include "builtins/range_support.h"
#include "errors/error_record.h"

namespace {
// ---- Reductions ----

// Evaluates argument 1 and appends reduce(g, value) as the one result.
template <typename Reduce>
uint16_t reduction(ExprNode *args, Reduce reduce) {
    EvalGlobals *g = HandlerContext();
    ExprNode *arg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &arg)) return status;
    return AppendValue(g, ResultSlot(args), NumberToCell(reduce(g, ValueOf(arg))));
}

// Count and sum of the present values, and the sums of their offsets from the first one:
// the plain sum of squares loses every digit of the spread when the values sit far from
// 0 (times, positions); offsets keep it, and stay exact for whole numbers.
struct Moments {
    uint32_t n = 0;
    long double s1 = 0;
    long double origin = 0;
    long double d1 = 0;
    long double d2 = 0;
};

// Each run's totals are kept in locals, so that they stay in registers; the additions
// are those of one pass in reading order, the first present value taken apart.
Moments momentsOf(EvalGlobals *g, RangeRef *value) {
    Moments m;
    ForEachNumberRun(g, value, [&m](const long double *x, uint32_t k) {
        uint32_t i = 0;
        for (; m.n == 0 && i < k; ++i) {
            if (IsMissing(x[i])) continue;
            m.n = 1;
            m.origin = x[i];
            m.s1 += x[i];
            const long double d = x[i] - m.origin;
            m.d1 += d;
            m.d2 += d * d;
        }
        uint32_t n = m.n;
        long double s1 = m.s1, d1 = m.d1, d2 = m.d2;
        const long double origin = m.origin;
        for (; i < k; ++i) {
            const long double v = x[i];
            if (IsMissing(v)) continue;
            ++n;
            s1 += v;
            const long double d = v - origin;
            d1 += d;
            d2 += d * d;
        }
        m.n = n;
        m.s1 = s1;
        m.d1 = d1;
        m.d2 = d2;
    });
    return m;
}

// The sample deviation: |d2 - n m^2| keeps rounding from giving a negative square, and a
// single value divides by 1.
long double deviationOf(const Moments &m) {
    const long double mean = m.d1 / m.n;
    const long double q = std::fabs(m.d2 - m.n * mean * mean);
    return std::sqrt(q / (m.n >= 2 ? m.n - 1 : 1));
}

// The largest (or smallest) present value: better(x, best) tells when x replaces it.
template <typename Better>
long double extremeOf(EvalGlobals *g, RangeRef *value, long double start, Better better) {
    long double best = start;
    bool any = false;
    ForEachNumberRun(g, value, [&](const long double *x, uint32_t k) {
        long double b = best;
        for (uint32_t i = 0; i < k; ++i) {
            if (IsMissing(x[i])) continue;
            any = true;
            if (better(x[i], b)) b = x[i];
        }
        best = b;
    });
    return any ? best : MissingValue();
}

// How many of the elements are (not) present.
uint32_t countPresent(EvalGlobals *g, RangeRef *value, bool present) {
    uint32_t n = 0;
    ForEachNumberRun(g, value, [&n, present](const long double *x, uint32_t k) {
        uint32_t c = n;
        for (uint32_t i = 0; i < k; ++i) c += IsMissing(x[i]) != present;
        n = c;
    });
    return n;
}

// ---- Running results ----

// Evaluates argument 1 and appends the cell of step(number) for each of its elements; a
// block gives a column of its elements in reading order.
template <typename Step>
uint16_t running(EvalGlobals *g, ExprNode *args, Step step) {
    ExprNode *arg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &arg)) return status;
    return MapNumbersInRuns<false>(g, ValueOf(arg), nullptr, ResultSlot(args), step);
}

// The value at a 0-based reading position of a range (a block column by column).
long double numberAt(EvalGlobals *g, RangeRef *value, uint32_t position) {
    if (IsBlockKind(value->valueKind)) {
        const BlockRange &b = value->payload.block;
        const uint32_t height = b.endRow - b.firstRow;
        if (height == 0) return MissingValue();
        return CellToNumber(*ElementAt(g, value, position / height, position % height));
    }
    return CellToNumber(*ElementAt(g, value, 0, position));
}

// ---- Two ranges as points ----

// Evaluates arguments 1 and 2 into *xs and *ys; 0 or the failing status.
uint16_t pointArguments(EvalGlobals *g, ExprNode *args, RangeRef **xs, RangeRef **ys) {
    ExprNode *first = nullptr;
    ExprNode *second = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &first)) return status;
    if (uint16_t status = EvaluateArgument(g, args, 2, &second)) return status;
    *xs = ValueOf(first);
    *ys = ValueOf(second);
    return 0;
}

// Whether both are present. Both are tested whatever the first gives, as the element
// loops' compiled tests are: testing a signalling NaN raises the invalid flag, and the
// compiler, which knows no such effect, would leave a test out.
bool bothPresent(long double x, long double y) {
    bool xMissing = IsMissing(x);
    bool yMissing = IsMissing(y);
    __asm__ volatile("" : "+r"(xMissing), "+r"(yMissing));
    return !xMissing && !yMissing;
}

long double distance(long double x, long double y, long double px, long double py) {
    const long double dx = x - px;
    const long double dy = y - py;
    return std::sqrt(dx * dx + dy * dy);
}
} // namespace

uint16_t BuiltinCount(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        return static_cast<long double>(countPresent(g, value, true));
    });
}

uint16_t BuiltinMissing(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        return static_cast<long double>(countPresent(g, value, false));
    });
}

uint16_t BuiltinSize(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        return static_cast<long double>(RangeSize(g, value));
    });
}

uint16_t BuiltinTotal(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        const Moments m = momentsOf(g, value);
        return m.n ? m.s1 : MissingValue();
    });
}

uint16_t BuiltinMean(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        long double sum = 0;
        uint32_t n = 0;
        ForEachNumberRun(g, value, [&](const long double *x, uint32_t k) {
            long double total = sum;
            uint32_t count = n;
            for (uint32_t i = 0; i < k; ++i) {
                if (IsMissing(x[i])) continue;
                total += x[i];
                ++count;
            }
            sum = total;
            n = count;
        });
        return n ? sum / n : MissingValue();
    });
}

uint16_t BuiltinMax(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        return extremeOf(g, value, -HUGE_VALL,
                         [](long double x, long double best) { return x > best; });
    });
}

uint16_t BuiltinMin(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        return extremeOf(g, value, HUGE_VALL,
                         [](long double x, long double best) { return x < best; });
    });
}

uint16_t BuiltinStddev(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        const Moments m = momentsOf(g, value);
        return m.n ? deviationOf(m) : MissingValue();
    });
}

uint16_t BuiltinStderr(ExprNode *args) {
    return reduction(args, [](EvalGlobals *g, RangeRef *value) {
        const Moments m = momentsOf(g, value);
        return m.n ? deviationOf(m) / std::sqrt(static_cast<long double>(m.n)) : MissingValue();
    });
}

namespace {
// The steps of "sum" and "diff": the number each element gives, its state carried on.
struct RunningTotal {
    long double total = 0;
    long double operator()(long double x) {
        if (IsMissing(x)) return MissingValue();
        total += x;
        return total;
    }
};

struct Difference {
    long double previous = 0;
    long double operator()(long double x) {
        if (IsMissing(x)) return MissingValue();
        const long double d = x - previous;
        previous = x;
        return d;
    }
};
} // namespace

uint16_t BuiltinSum(ExprNode *args) { return running(HandlerContext(), args, RunningTotal{}); }

uint16_t BuiltinDiff(ExprNode *args) { return running(HandlerContext(), args, Difference{}); }

namespace {
// nth over a column: its elements read in runs and those at positions 0, step, 2 step, ...
// appended; a failed append leaves the read position after the element that failed, as
// the element loop does.
uint16_t everyNthInRuns(EvalGlobals *g, RangeRef *value, RangeRef *result, uint32_t count,
                        uint32_t step) {
    DwCell cells[kNumberRun], taken[kNumberRun];
    uint32_t at[kNumberRun]; // where in the run each taken cell was
    uint32_t skip = 0;       // elements still to pass over before the next one taken
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(kNumberRun, count - done);
        const RangePayload before = value->payload;
        ReadRun(g, value, 0, cells, static_cast<uint16_t>(n));
        uint32_t k = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (skip == 0) {
                at[k] = i;
                taken[k++] = cells[i];
                skip = step;
            }
            --skip;
        }
        uint32_t appended = k;
        if (uint16_t status = AppendCellsTaking(g, result, taken, k, &appended)) {
            value->payload = before;
            ReadRun(g, value, 0, cells, static_cast<uint16_t>(at[appended - 1] + 1));
            return status;
        }
        done += n;
    }
    return 0;
}
} // namespace

uint16_t BuiltinNth(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    ExprNode *stepArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 2, &stepArg)) return status;
    if (uint16_t status = RequireScalar(g, args, ValueOf(stepArg), "nth: step")) return status;
    uint32_t step = WholeMagnitude(ArgumentNumber(g, stepArg));
    if (step == 0) step = 1;
    ExprNode *arg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &arg)) return status;
    RangeRef *value = ValueOf(arg);
    RangeRef *result = ResultSlot(args);
    uint32_t count = 0;
    if (value && IsColumnKind(value->valueKind) && LoopCount(value, &count))
        return everyNthInRuns(g, value, result, count, step);
    uint32_t skip = 0; // elements still to pass over before the next one taken
    do {
        const DwCell cell = *ReadNext(g, value, 0);
        if (skip == 0) {
            if (uint16_t status = AppendValue(g, result, cell)) return status;
            skip = step;
        }
        --skip;
    } while (HasMore(g, value));
    return 0;
}

namespace {
// The average of the present values of the window of 2 half + 1 positions around i, the
// positions before the first element taking the first and those past the last taking the
// last; added in window order.
long double clampedWindow(const long double *x, int64_t last, int64_t half, int64_t i) {
    long double sum = 0;
    uint32_t count = 0;
    for (int64_t j = -half; j <= half; ++j) {
        const long double v = x[std::clamp<int64_t>(i + j, 0, last)];
        if (IsMissing(v)) continue;
        sum += v;
        ++count;
    }
    return sum / count;
}

// The averages of the windows around from .. to - 1, which lie within the elements and
// hold no missing value: the same additions from 0 in window order and the same division
// by the window's count, without a test per value. Windows of 3 and 5 keep the values
// they share in registers.
void presentWindows(const long double *x, int64_t half, int64_t from, int64_t to,
                    long double *out) {
    const auto count = static_cast<uint32_t>(2 * half + 1);
    if (half == 1) {
        long double a = x[from - 1], b = x[from];
        for (int64_t i = from; i < to; ++i) {
            const long double c = x[i + 1];
            *out++ = (((0.0L + a) + b) + c) / count;
            a = b;
            b = c;
        }
        return;
    }
    if (half == 2) {
        long double a = x[from - 2], b = x[from - 1], c = x[from], d = x[from + 1];
        for (int64_t i = from; i < to; ++i) {
            const long double e = x[i + 2];
            *out++ = (((((0.0L + a) + b) + c) + d) + e) / count;
            a = b;
            b = c;
            c = d;
            d = e;
        }
        return;
    }
    for (int64_t i = from; i < to; ++i) {
        long double sum = 0;
        for (int64_t j = -half; j <= half; ++j) sum += x[i + j];
        *out++ = sum / count;
    }
}

// The averages of positions first .. first + k - 1; missingBefore[i] counts the missing
// values among the first i elements. Only windows among which none is missing go without
// the test per value: every missing value is still tested in its own window, as the
// element loop tests it (testing a signalling NaN raises the invalid flag).
void windowAverages(const long double *x, const uint32_t *missingBefore, int64_t n,
                    int64_t half, int64_t first, uint32_t k, long double *out) {
    const int64_t end = first + k;
    const int64_t innerFrom = std::clamp<int64_t>(half, first, end);
    const int64_t innerTo = std::clamp<int64_t>(n - half, innerFrom, end);
    const bool present = innerFrom < innerTo &&
                         missingBefore[innerTo + half] == missingBefore[innerFrom - half];
    for (int64_t i = first; i < end; ++i) {
        if (present && i == innerFrom) {
            presentWindows(x, half, innerFrom, innerTo, out + (innerFrom - first));
            i = innerTo - 1;
        } else {
            out[i - first] = clampedWindow(x, n - 1, half, i);
        }
    }
}

// runavg over a column or block read from its top: the numbers are read once from column
// memory, and every window summed in the order of the element loop below, so the sums,
// results, appends, flags and the read position are exactly that loop's, also when an
// append fails part way.
[[gnu::noinline]] uint16_t runningAverageInRuns(EvalGlobals *g, RangeRef *value,
                                                RangeRef *result, uint32_t n, int64_t half) {
    std::unique_ptr<long double[]> x(new long double[n]);
    std::unique_ptr<uint32_t[]> missingBefore(new uint32_t[size_t{n} + 1]);
    missingBefore[0] = 0;
    unsigned char holds[kNumberRun];
    for (uint32_t done = 0; done < n;) {
        const uint32_t k = std::min(kNumberRun, n - done);
        NumberRun(g, value, &x[done], k, holds);
        uint32_t missing = missingBefore[done];
        for (uint32_t i = 0; i < k; ++i) {
            missing += !holds[i];
            missingBefore[done + i + 1] = missing;
        }
        done += k;
    }
    long double y[kNumberRun];
    DwCell out[kNumberRun];
    for (uint32_t first = 0; first < n;) {
        auto make = [&](uint32_t k) {
            windowAverages(x.get(), missingBefore.get(), n, half, first, k, y);
            dw.numbersToCells(y, static_cast<uint16_t>(k), out);
            return k;
        };
        // The element loop stops there: it has read as many elements and averaged as many
        // windows.
        const uint32_t k = std::min(kNumberRun, n - first);
        if (uint16_t status = AppendMade(g, result, out, k, make, [&](uint32_t taken) {
                PlaceReadPosition(value, uint64_t{first} + taken);
                make(taken);
            }))
            return status;
        first += k;
    }
    return 0;
}
} // namespace

namespace {
// A column, or a block of at most a few million elements, whose reading starts at its
// first element.
bool readsFromTop(const RangeRef *value, uint32_t n) {
    if (IsColumnKind(value->valueKind))
        return value->payload.column.readRow == value->payload.column.firstRow;
    if (!IsBlockKind(value->valueKind)) return false;
    const BlockRange &b = value->payload.block;
    return n <= kLargestCopy && b.endRow > b.firstRow && b.readColumn == b.firstColumn &&
           b.readRow == b.firstRow;
}
} // namespace

uint16_t BuiltinRunavg(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    ExprNode *windowArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 2, &windowArg)) return status;
    if (uint16_t status = RequireScalar(g, args, ValueOf(windowArg), "runavg: window"))
        return status;
    long double window = std::fabs(ArgumentNumber(g, windowArg));
    ExprNode *arg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &arg)) return status;
    RangeRef *value = ValueOf(arg);
    const uint32_t n = RangeSize(g, value);
    if (window > n) window = n;
    const int64_t half = WholeMagnitude(window) / 2;

    RangeRef *result = ResultSlot(args);
    uint32_t height = 0;
    ShapeResult(result, value, nullptr, nullptr, &height);
    if (n > 0 && readsFromTop(value, n)) return runningAverageInRuns(g, value, result, n, half);
    const int64_t last = n ? n - 1 : 0;
    int64_t i = 0;
    do {
        long double sum = 0;
        uint32_t count = 0;
        for (int64_t j = -half; j <= half; ++j) {
            long double x;
            if (j == 0) {
                x = CellToNumber(*ReadNext(g, value, height));
            } else {
                // The ends are repeated, not dropped.
                int64_t position = i + j;
                position = position < 0 ? 0 : position > last ? last : position;
                x = numberAt(g, value, static_cast<uint32_t>(position));
            }
            if (IsMissing(x)) continue;
            sum += x;
            ++count;
        }
        // A window without a present value divides 0 by 0: not a number, and an invalid
        // operation for the floating-point check.
        if (uint16_t status = AppendValue(g, result, NumberToCell(sum / count))) return status;
        ++i;
    } while (HasMore(g, value));
    return 0;
}

namespace {
// The step of "partdist": the path length so far at each point with a point before it.
struct PathLength {
    long double px = MissingValue();
    long double py = MissingValue();
    long double d = 0;
    long double operator()(long double x, long double y) {
        const bool present = bothPresent(x, y);
        long double length = MissingValue();
        if (present && !IsMissing(px) && !IsMissing(py)) {
            d += distance(x, y, px, py);
            length = d;
        }
        if (present) {
            px = x;
            py = y;
        }
        return length;
    }
};
} // namespace

// Pairs of elements of arguments 1 and 2 are read in step while either has more; a range
// that has run out reads as missing.
uint16_t BuiltinPartDist(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    RangeRef *xs = nullptr, *ys = nullptr;
    if (uint16_t status = pointArguments(g, args, &xs, &ys)) return status;
    return MapNumbersInRuns<true>(g, xs, ys, ResultSlot(args), PathLength{});
}

uint16_t BuiltinDist(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    RangeRef *xs = nullptr, *ys = nullptr;
    if (uint16_t status = pointArguments(g, args, &xs, &ys)) return status;
    long double px = MissingValue();
    long double py = MissingValue();
    long double d = 0;
    bool segment = false;
    ForEachPointRun(g, xs, ys, [&](const long double *x, const long double *y, uint32_t n) {
        long double length = d;
        for (uint32_t i = 0; i < n; ++i) {
            if (IsMissing(px)) px = x[i];
            if (IsMissing(py)) py = y[i];
            if (bothPresent(x[i], y[i])) {
                length += distance(x[i], y[i], px, py);
                px = x[i];
                py = y[i];
                segment = true;
            }
        }
        d = length;
    });
    return AppendValue(g, ResultSlot(args), segment ? NumberToCell(d) : MissingCell());
}

uint16_t BuiltinArea(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    RangeRef *xs = nullptr, *ys = nullptr;
    if (uint16_t status = pointArguments(g, args, &xs, &ys)) return status;
    long double area = 0;
    long double px = MissingValue();
    long double py = MissingValue();
    long double fx = MissingValue();
    long double fy = MissingValue();
    // Shoelace formula; the first present x and the first present y are found apart.
    ForEachPointRun(g, xs, ys, [&](const long double *x, const long double *y, uint32_t n) {
        long double a = area;
        for (uint32_t i = 0; i < n; ++i) {
            if (IsMissing(px)) fx = px = x[i];
            if (IsMissing(py)) fy = py = y[i];
            if (bothPresent(x[i], y[i])) {
                a += (x[i] * py - y[i] * px) / 2;
                px = x[i];
                py = y[i];
            }
        }
        area = a;
    });
    area += (fx * py - fy * px) / 2; // close the polygon
    return AppendValue(g, ResultSlot(args), NumberToCell(std::fabs(area)));
}

namespace {
// How many rounds avg makes over arguments that are scalars and columns (each round reads
// one element of every argument, and another follows while any has more); false when an
// argument is of another kind.
bool averageRounds(ExprNode *args, uint64_t *rounds) {
    *rounds = 1;
    for (ExprNode *cell = args; cell; cell = cell->right) {
        const RangeRef *value = ValueOf(cell->left);
        if (!value || value->valueKind == VALUE_EMPTY || value->valueKind == VALUE_SCALAR)
            continue;
        uint64_t count = 0;
        if (!IsColumnKind(value->valueKind) || !NumberRunCount(value, &count)) return false;
        *rounds = std::max(*rounds, count);
    }
    return true;
}

// avg over scalars and columns, in runs: every element's sum is made in argument order
// and divided as the round by round loop does it; on a failed append the read positions
// and flags are that loop's.
uint16_t averageInRuns(EvalGlobals *g, ExprNode *args, uint16_t k, RangeRef *result,
                       uint64_t rounds) {
    std::vector<RangeRef *> values;
    for (ExprNode *cell = args; cell; cell = cell->right) values.push_back(ValueOf(cell->left));
    std::vector<RangePayload> before(values.size());
    long double x[kNumberRun], sum[kNumberRun];
    DwCell out[kNumberRun];
    auto average = [&](uint32_t n) {
        std::fill(sum, sum + n, 0.0L);
        for (RangeRef *value : values) {
            NumberRun(g, value, x, n);
            for (uint32_t i = 0; i < n; ++i)
                sum[i] = IsMissing(x[i]) || IsMissing(sum[i]) ? MissingValue() : sum[i] + x[i];
        }
        for (uint32_t i = 0; i < n; ++i) sum[i] = IsMissing(sum[i]) ? MissingValue() : sum[i] / k;
        dw.numbersToCells(sum, static_cast<uint16_t>(n), out);
        return n;
    };
    while (rounds > 0) {
        const auto n = static_cast<uint32_t>(std::min<uint64_t>(kNumberRun, rounds));
        for (size_t j = 0; j < values.size(); ++j)
            if (values[j]) before[j] = values[j]->payload;
        if (uint16_t status = AppendMade(g, result, out, n, average, [&](uint32_t taken) {
                for (size_t j = 0; j < values.size(); ++j)
                    if (values[j]) values[j]->payload = before[j];
                average(taken);
            }))
            return status;
        rounds -= n;
    }
    return 0;
}
} // namespace

uint16_t BuiltinAvg(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    bool failed = false;
    const uint16_t k = CountArguments(g, args, &failed);
    if (failed) return 2;
    bool anyBlock = false;
    bool anyColumn = false;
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
    uint64_t rounds = 0;
    if (!anyBlock && averageRounds(args, &rounds)) return averageInRuns(g, args, k, result, rounds);
    if (anyBlock) MakeScratchBlock(result, width, height);
    const bool mixed = anyBlock && anyColumn;

    bool more = false;
    do {
        long double sum = 0;
        for (ExprNode *cell = args; cell; cell = cell->right) {
            const long double x = CellToNumber(*ReadNext(g, ValueOf(cell->left), height));
            sum = IsMissing(x) || IsMissing(sum) ? MissingValue() : sum + x;
        }
        const DwCell mean = IsMissing(sum) ? MissingCell() : NumberToCell(sum / k);
        if (uint16_t status = AppendValue(g, result, mean)) return status;
        // Whether another round follows; a block mixed with columns runs only along its
        // first column.
        more = false;
        for (ExprNode *cell = args; cell; cell = cell->right) {
            const RangeRef *value = ValueOf(cell->left);
            if (!value) continue;
            if (mixed && IsBlockKind(value->valueKind))
                more = more && value->payload.block.readColumn == value->payload.block.firstColumn;
            else if (HasMore(g, value))
                more = true;
        }
    } while (more);
    return 0;
}
