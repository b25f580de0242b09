// Selection, search, interpolation and sorting: "if" chooses between values, "lookup"
// finds positions in an ascending table, "interpolate" interpolates linearly,
// "histogram" counts values in bins, "polynomial" evaluates a polynomial and "sort"
// sorts a copy in scratch storage through the worksheet library.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <vector>

#include "builtins/handler_support.h"
#include "builtins/handlers.h"
#include "builtins/number_runs.h"
#include "builtins/range_support.h"
#include "errors/error_record.h"

namespace {
constexpr int kMaxCoefficients = 11;

// The numbers, or the cells, of a column or block read whole from its top, in reading
// order.
void readWhole(EvalGlobals *g, RangeRef *value, uint32_t n, std::vector<long double> *x,
               std::vector<DwCell> *cells) {
    RewindValue(g, value);
    if (x) {
        x->resize(n);
        for (uint32_t done = 0; done < n;) {
            const uint32_t k = std::min(kNumberRun, n - done);
            NumberRun(g, value, x->data() + done, k);
            done += k;
        }
        return;
    }
    cells->resize(n);
    for (uint32_t done = 0; done < n;) {
        const auto k = static_cast<uint16_t>(std::min<uint32_t>(kRunLength, n - done));
        ReadRun(g, value, 0, cells->data() + done, k);
        done += k;
    }
}

// Leaves a column's or block's read position where `reads` reads from its top leave it,
// after the rewind the walk makes.
void readFromTop(EvalGlobals *g, RangeRef *value, uint32_t reads) {
    RewindValue(g, value);
    PlaceReadPosition(value, reads);
}

bool isRange(const RangeRef *r) {
    return r && (IsColumnKind(r->valueKind) || IsBlockKind(r->valueKind));
}

// A condition element is true when it holds a present number other than 0.
bool isTrue(long double x) { return !IsMissing(x) && x != 0; }

// Evaluates arguments first..last in order; 0 or the first failing status.
uint16_t evaluateArguments(EvalGlobals *g, ExprNode *args, uint16_t first, uint16_t last,
                           ExprNode **out) {
    for (uint16_t n = first; n <= last; ++n)
        if (uint16_t status = EvaluateArgument(g, args, n, &out[n - first])) return status;
    return 0;
}

// Adds 1 to bin i of a result made by InitRange.
uint16_t countIn(EvalGlobals *g, RangeRef *bins, uint32_t i) {
    const long double n = CellToNumber(*ElementAt(g, bins, 0, i));
    return PutElementAt(g, bins, i, NumberToCell(n + 1));
}

// Calls f with every present value of value, in reading order.
template <typename F>
uint16_t forEachPresent(EvalGlobals *g, RangeRef *value, F f) {
    do {
        const long double x = CellToNumber(*ReadNext(g, value, 0));
        if (IsMissing(x)) continue;
        if (uint16_t status = f(x)) return status;
    } while (HasMore(g, value));
    return 0;
}

// The edges low + width, low + 2 width, ... of a bin count, each the one before plus the
// width, computed only as far as some value has needed them: the walk from the first
// edge that stops at the first edge x is not above computes them again for every value.
// The edges never fall (the width is not negative, or not a number and so is every edge),
// so the search finds the walk's bin, with the same additions (and their flags).
struct BinEdges {
    long double low, width;
    uint32_t n;
    std::vector<long double> computed; // edge k at index k, up to the n + 1st

    // The walk's i: the first k < n with x not above edge k, or n.
    uint32_t binOf(long double x) {
        if (computed.empty()) computed.push_back(low + width);
        const auto searched = static_cast<uint32_t>(std::min<size_t>(computed.size(), n));
        auto k = static_cast<uint32_t>(
            std::partition_point(computed.begin(), computed.begin() + searched,
                                 [x](long double edge) { return x > edge; }) -
            computed.begin());
        if (k < searched) return k;
        // Above every edge computed: on as the walk goes, which computes edge n too.
        for (; k < n; ++k) {
            if (k == computed.size()) computed.push_back(computed.back() + width);
            if (!(x > computed[k])) return k;
        }
        if (computed.size() == n) computed.push_back(computed.back() + width);
        return n;
    }
};

uint16_t histogramOfCount(EvalGlobals *g, ExprNode *args, long double count) {
    if (!IsWholeInRange(count, 1, rowLimit - 1.0L))
        return FailCall(g, args, kErrDomain, "histogram");
    const auto n = static_cast<uint32_t>(count);
    RangeRef *bins = ResultSlot(args);
    if (uint16_t status = InitRange(g, bins, n, 0)) return status;
    ExprNode *dataArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &dataArg)) return status;
    RangeRef *data = ValueOf(dataArg);
    long double low = HUGE_VALL;
    long double high = -HUGE_VALL;
    forEachPresent(g, data, [&](long double x) -> uint16_t {
        if (x < low) low = x;
        if (x > high) high = x;
        return 0;
    });
    RewindValue(g, data);
    const long double width = (high - low) / n;
    // Bin i holds (low + i width, low + (i + 1) width]; bin 0 also low itself, and the
    // last bin what rounding pushes past its edge.
    BinEdges edges{low, width, n, {}};
    return forEachPresent(g, data, [&](long double x) {
        uint32_t i = edges.binOf(x);
        if (i == n) i = n - 1;
        return countIn(g, bins, i);
    });
}

// Whether x is a NaN, read from its bits, so that no comparison raises a flag: all
// exponent bits set and a significand other than the bare integer bit.
bool isNaNBits(long double x) {
    unsigned char bytes[sizeof x];
    std::memcpy(bytes, &x, sizeof x);
    uint64_t significand;
    uint16_t exponent;
    std::memcpy(&significand, bytes, 8);
    std::memcpy(&exponent, bytes + 8, 2);
    return (exponent & 0x7FFF) == 0x7FFF && significand != (uint64_t{1} << 63);
}

// histogram over edges held by a column or block of two or more: the edges are read once,
// and each value's bin is the first edge it is not above (a NaN edge stopping the walk),
// found by a binary search over the edges' running maximum. Bins, read positions and
// flags are the walk's, whose comparison with a NaN edge (only ever the first) raises the
// invalid flag.
uint16_t binsByEdges(EvalGlobals *g, RangeRef *edges, uint32_t k, RangeRef *data,
                     RangeRef *bins) {
    const RangePayload before = edges->payload;
    std::vector<long double> reach;
    readWhole(g, edges, k, &reach, nullptr);
    uint32_t firstNaN = k;
    for (uint32_t i = 0; i < k; ++i) {
        if (isNaNBits(reach[i])) {
            if (firstNaN == k) firstNaN = i;
            reach[i] = HUGE_VALL;
        }
        if (i > 0 && reach[i] < reach[i - 1]) reach[i] = reach[i - 1];
    }
    uint32_t reads = 0; // of the edges from their top by the last value; 0: none
    bool comparedNaN = false;
    const uint16_t status = forEachPresent(g, data, [&](long double x) {
        const auto i = static_cast<uint32_t>(
            std::lower_bound(reach.begin(), reach.end(), x,
                             [](long double r, long double v) { return r < v; }) -
            reach.begin());
        reads = i < k ? i + 1 : k;
        comparedNaN |= firstNaN < reads;
        return countIn(g, bins, i);
    });
    if (reads)
        readFromTop(g, edges, reads);
    else
        edges->payload = before;
    if (comparedNaN) RaiseFloatFlags({FE_INVALID, 0});
    return status;
}

uint16_t histogramOfEdges(EvalGlobals *g, ExprNode *args, RangeRef *edges) {
    const uint32_t k = RangeSize(g, edges);
    RangeRef *bins = ResultSlot(args);
    if (uint16_t status = InitRange(g, bins, k + 1, 0)) return status;
    ExprNode *dataArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &dataArg)) return status;
    if (isRange(edges) && k >= 2 && k <= kLargestCopy)
        return binsByEdges(g, edges, k, ValueOf(dataArg), bins);
    // Bin 0 holds values not above the first edge, bin i those above edge i and not above
    // edge i + 1.
    return forEachPresent(g, ValueOf(dataArg), [&](long double x) {
        RewindValue(g, edges);
        uint32_t i = 0;
        while (i < k && CellToNumber(*ReadNext(g, edges, 0)) < x) ++i;
        return countIn(g, bins, i);
    });
}

uint32_t blockHeight(const RangeRef *block) {
    return block->payload.block.endRow - block->payload.block.firstRow;
}

// Checks the data of "interpolate" and finds its direction and bounds; false to refuse.
bool interpolationBounds(EvalGlobals *g, RangeRef *x, RangeRef *y, bool *ascending,
                         long double *lower, long double *upper) {
    if (IsSingleValue(x) || RangeSize(g, x) != RangeSize(g, y)) return false;
    if (IsBlockKind(x->valueKind) &&
        (!IsBlockKind(y->valueKind) || blockHeight(x) != blockHeight(y)))
        return false;
    RewindValue(g, x);
    const long double x1 = CellToNumber(*ReadNext(g, x, 0));
    const long double x2 = CellToNumber(*ReadNext(g, x, 0));
    if (IsMissing(x1) || IsMissing(x2) || x1 == x2) return false;
    *ascending = x2 >= x1;
    long double previous = x2;
    while (HasMore(g, x)) {
        const long double v = CellToNumber(*ReadNext(g, x, 0));
        // Equal neighbours are allowed only when descending.
        if (*ascending ? !(v > previous) : v > previous) return false;
        previous = v;
    }
    *lower = *ascending ? x1 : previous;
    *upper = *ascending ? previous : x1;
    return true;
}

// Copies value's elements into the result, which must already have its shape: a column or
// block in runs (a failed append leaves its read position after the element that failed).
uint16_t copyElements(EvalGlobals *g, RangeRef *result, RangeRef *value) {
    uint64_t count = 0;
    if (ReadsInRuns(value) && NumberRunCount(value, &count)) {
        DwCell cells[kNumberRun];
        while (count > 0) {
            const auto n = static_cast<uint32_t>(std::min<uint64_t>(kNumberRun, count));
            const RangePayload before = value->payload;
            ReadRun(g, value, 0, cells, static_cast<uint16_t>(n));
            uint32_t taken = n;
            if (uint16_t status = AppendCellsTaking(g, result, cells, n, &taken)) {
                value->payload = before;
                ReadRun(g, value, 0, cells, static_cast<uint16_t>(taken));
                return status;
            }
            count -= n;
        }
        return 0;
    }
    do {
        if (uint16_t status = AppendValue(g, result, *ReadNext(g, value, 0))) return status;
    } while (HasMore(g, value));
    return 0;
}

// Sorts the rows first..end - 1 of scratch columns first..last by the key column.
void sortRows(EvalGlobals *g, uint16_t key, uint16_t firstColumn, uint16_t lastColumn,
              uint32_t firstRow, uint32_t endRow) {
    dw.sort(g->scratchStore, key, firstColumn, static_cast<uint16_t>(lastColumn + 1), firstRow,
            endRow);
}
} // namespace

namespace {
// No value, a scalar or a column: read the same with or without a block's height.
bool readsPlainly(const RangeRef *r) {
    return !r || r->valueKind == VALUE_EMPTY || r->valueKind == VALUE_SCALAR ||
           IsColumnKind(r->valueKind);
}

// "if" with a column condition and branches that read plainly: the condition and both
// branches read in runs, the chosen cells appended in runs. On a failed append the read
// positions, and the flags of the conditions' tests, are those of the element loop
// stopped there.
uint16_t chooseInRuns(EvalGlobals *g, RangeRef *condition, RangeRef *a, RangeRef *b,
                      RangeRef *result, uint32_t count) {
    DwCell conditions[kNumberRun], fromA[kNumberRun], fromB[kNumberRun], chosen[kNumberRun];
    long double x[kNumberRun];
    uint32_t at[kNumberRun]; // the element each chosen cell comes from
    auto read = [&](uint32_t n) {
        ReadRun(g, condition, 0, conditions, static_cast<uint16_t>(n));
        ReadRun(g, a, 0, fromA, static_cast<uint16_t>(n));
        ReadRun(g, b, 0, fromB, static_cast<uint16_t>(n));
        dw.cellsToNumbers(conditions, static_cast<uint16_t>(n), x, nullptr);
        uint32_t k = 0;
        for (uint32_t i = 0; i < n; ++i) {
            const bool truth = isTrue(x[i]);
            if (!truth && !b) continue;
            at[k] = i;
            chosen[k++] = truth ? fromA[i] : fromB[i];
        }
        return k;
    };
    RangeRef *values[3] = {condition, a, b};
    RangePayload before[3] = {};
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(kNumberRun, count - done);
        for (int v = 0; v < 3; ++v)
            if (values[v]) before[v] = values[v]->payload;
        if (uint16_t status = AppendMade(g, result, chosen, n, read, [&](uint32_t taken) {
                for (int v = 0; v < 3; ++v)
                    if (values[v]) values[v]->payload = before[v];
                read(at[taken - 1] + 1);
            }))
            return status;
        done += n;
    }
    return 0;
}
} // namespace

uint16_t BuiltinIf(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    if (uint16_t status = CheckArgumentCount(g, args, 2, 3, "if")) return status;
    ExprNode *conditionArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &conditionArg)) return status;
    RangeRef *condition = ValueOf(conditionArg);
    RangeRef *result = ResultSlot(args);

    if (IsSingleValue(condition)) {
        // Only the chosen branch is evaluated, and its value is taken as it stands.
        const uint16_t chosen = isTrue(FirstNumber(g, condition)) ? 2 : 3;
        ExprNode *branch = nullptr;
        if (uint16_t status = EvaluateArgument(g, args, chosen, &branch)) return status;
        if (branch) {
            CopyValue(result, ValueOf(branch));
        } else if (result->valueKind != VALUE_SCRATCH_COLUMN) {
            result->valueKind = VALUE_SCRATCH_COLUMN; // no elements, on a column of its own
            result->payload.column = {AllocScratchColumns(1), 0, 0, 0, {}};
        }
        return 0;
    }

    ExprNode *branches[2] = {};
    if (uint16_t status = evaluateArguments(g, args, 2, 3, branches)) return status;
    RangeRef *a = ValueOf(branches[0]);
    RangeRef *b = ValueOf(branches[1]);
    uint32_t count = 0;
    if (IsColumnKind(condition->valueKind) && LoopCount(condition, &count) &&
        readsPlainly(a) && readsPlainly(b))
        return chooseInRuns(g, condition, a, b, result, count);
    uint32_t height = 0;
    ShapeResult(result, condition, nullptr, nullptr, &height);
    // Both branches are read in step with the condition; the one not taken is dropped.
    do {
        const bool truth = isTrue(CellToNumber(*ReadNext(g, condition, height)));
        const DwCell fromA = *ReadNext(g, a, height);
        const DwCell fromB = *ReadNext(g, b, height);
        if (!truth && !b) continue;
        if (uint16_t status = AppendValue(g, result, truth ? fromA : fromB)) return status;
    } while (HasMore(g, condition));
    return 0;
}

namespace {
// lookup over a table column or block of two or more entries: the first entry that v is not
// greater than is the first whose running maximum (a missing entry counting as +inf)
// reaches v, found by a binary search; answers, appends, read positions and the flags
// are those of the entry-by-entry scan.
uint16_t lookupSearched(EvalGlobals *g, RangeRef *x, RangeRef *table, RangeRef *values,
                        RangeRef *result) {
    const uint32_t m = RangeSize(g, table);
    std::vector<long double> reach;
    std::vector<DwCell> entries;
    readWhole(g, table, m, &reach, nullptr);
    if (values) readWhole(g, values, m, nullptr, &entries);
    // The scan's comparisons signal on a missing value: the invalid flag is up after it
    // when some v was missing or some entry it compared with was.
    uint32_t firstMissing = m;
    bool signalled = false;
    for (uint32_t i = 0; i < m; ++i) {
        if (IsMissing(reach[i]) && firstMissing == m) firstMissing = i;
        if (IsMissing(reach[i])) reach[i] = HUGE_VALL;
        if (i > 0 && reach[i] < reach[i - 1]) reach[i] = reach[i - 1];
    }
    uint32_t reads = 0;
    // Where the scan of the last value leaves the table and values, and its flags.
    auto scanned = [&] {
        readFromTop(g, table, reads);
        if (values) readFromTop(g, values, reads);
        if (signalled) std::feraiseexcept(FE_INVALID);
    };
    do {
        const long double v = CellToNumber(*ReadNext(g, x, 0));
        uint32_t p = 0; // 0-based index of the first entry that stops the scan
        if (!IsMissing(v))
            p = static_cast<uint32_t>(
                std::lower_bound(reach.begin(), reach.end(), v,
                                 [](long double r, long double w) { return r < w; }) -
                reach.begin());
        const bool found = p < m;
        reads = found ? p + 1 : m;
        signalled |= IsMissing(v) || firstMissing < reads;
        DwCell answer = values ? entries[reads - 1] : MissingCell();
        if (found && !values) answer = NumberToCell(p + 1);
        if (uint16_t status = AppendValue(g, result, answer)) {
            scanned(); // the scan stops after that value too
            return status;
        }
    } while (HasMore(g, x));
    scanned();
    return 0;
}

// The answer at c from the current pair (xs[p], ys[p]) and the one before it.
long double interpolated(const std::vector<long double> &xs, const std::vector<long double> &ys,
                         uint32_t p, long double c) {
    if (xs[p] == c) return ys[p];
    return ys[p] - (xs[p] - c) / (xs[p] - xs[p - 1]) * (ys[p] - ys[p - 1]);
}

// interpolate over column or block data (checked by interpolationBounds), x and y read
// once in reading order, and for each point the entry where the walk from the first entry
// stops, found by a binary search. Ascending data hold no missing value and rise.
// Descending data do not rise before their first missing value, and the walk never passes
// that one: it stops there (the invalid flag its comparison raises is up already from
// checking the data). A point stopping at the first entry equals it, so the stale previous
// pair is never used. Answers, appends, read positions and flags are the walk's, whose
// continuing from the last point ends where a fresh one would.
uint16_t interpolateSearched(EvalGlobals *g, RangeRef *x, RangeRef *y, RangeRef *points,
                             bool ascending, long double lower, long double upper,
                             RangeRef *result) {
    const uint32_t n = RangeSize(g, x);
    const RangePayload yBefore = y->payload;
    std::vector<long double> xs, ys;
    readWhole(g, x, n, &xs, nullptr);
    readWhole(g, y, n, &ys, nullptr);
    const auto stretch =
        static_cast<uint32_t>(std::find_if(xs.begin(), xs.end(), IsMissing) - xs.begin());
    uint32_t height = 0;
    ShapeResult(result, points, nullptr, nullptr, &height);
    uint32_t reads = 0; // of x and y from their tops by the last point searched; 0: none
    // Where the walk up to the last point leaves x and y.
    auto searched = [&] {
        if (reads) {
            readFromTop(g, x, reads);
            readFromTop(g, y, reads);
        } else {
            y->payload = yBefore; // the walk never touched y
        }
    };
    do {
        const long double c = CellToNumber(*ReadNext(g, points, height));
        long double answer = MissingValue();
        if (c >= lower && c <= upper) {
            const auto begin = xs.begin();
            const auto end = begin + stretch;
            const auto stop = ascending ? std::lower_bound(begin, end, c)
                                        : std::partition_point(begin, end, [c](long double v) {
                                              return v > c;
                                          });
            const auto p = static_cast<uint32_t>(stop - begin);
            answer = interpolated(xs, ys, p, c);
            reads = p + 1;
        }
        if (uint16_t status = AppendValue(g, result, NumberToCell(answer))) {
            searched(); // the walk stops after that point too
            return status;
        }
    } while (HasMore(g, points));
    searched();
    return 0;
}

// Whether interpolateSearched gives the walk's answers for these arguments. Arguments
// sharing one value share its read position; blocks beyond a few million entries are not
// copied.
bool searchesLikeTheWalk(EvalGlobals *g, RangeRef *x, RangeRef *y, RangeRef *points) {
    if (x == y || points == x || points == y) return false;
    const bool columns = IsColumnKind(x->valueKind) && IsColumnKind(y->valueKind);
    if (columns) return true;
    return isRange(x) && isRange(y) && RangeSize(g, x) <= kLargestCopy;
}
} // namespace

uint16_t BuiltinLookup(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    if (uint16_t status = CheckArgumentCount(g, args, 2, 3, "lookup")) return status;
    ExprNode *nodes[3] = {};
    if (uint16_t status = evaluateArguments(g, args, 1, 3, nodes)) return status;
    RangeRef *x = ValueOf(nodes[0]);
    RangeRef *table = ValueOf(nodes[1]);
    RangeRef *values = ValueOf(nodes[2]);
    if (values && RangeSize(g, table) != RangeSize(g, values))
        return FailCall(g, args, kErrUnequalRanges, "lookup");
    RangeRef *result = ResultSlot(args);
    const uint32_t entries = RangeSize(g, table);
    const bool columns =
        table && IsColumnKind(table->valueKind) && (!values || IsColumnKind(values->valueKind));
    const bool ranges = isRange(table) && (!values || isRange(values)) && entries <= kLargestCopy;
    if (entries >= 2 && (columns || ranges)) return lookupSearched(g, x, table, values, result);
    do {
        const long double v = CellToNumber(*ReadNext(g, x, 0));
        RewindValue(g, table);
        RewindValue(g, values);
        // The first entry that v is not greater than (a missing v or entry stops at once).
        uint32_t position = 0;
        bool found = false;
        DwCell entry = MissingCell();
        do {
            ++position;
            const long double e = CellToNumber(*ReadNext(g, table, 0));
            if (values) entry = *ReadNext(g, values, 0);
            found = !(v > e);
        } while (!found && HasMore(g, table));
        DwCell answer = entry; // past the table: the last entry, or missing without values
        if (found && !values) answer = NumberToCell(position);
        if (uint16_t status = AppendValue(g, result, answer)) return status;
    } while (HasMore(g, x));
    return 0;
}

uint16_t BuiltinInterpolate(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    ExprNode *nodes[3] = {};
    if (uint16_t status = evaluateArguments(g, args, 1, 3, nodes)) return status;
    RangeRef *x = ValueOf(nodes[0]);
    RangeRef *y = ValueOf(nodes[1]);
    RangeRef *points = ValueOf(nodes[2]);
    bool ascending = true;
    long double lower = 0, upper = 0;
    if (!x || !y || !interpolationBounds(g, x, y, &ascending, &lower, &upper))
        return FailCall(g, args, kErrDomain, "interpolate");

    RangeRef *result = ResultSlot(args);
    if (searchesLikeTheWalk(g, x, y, points))
        return interpolateSearched(g, x, y, points, ascending, lower, upper, result);
    uint32_t height = 0;
    ShapeResult(result, points, nullptr, nullptr, &height);
    long double remembered = ascending ? HUGE_VALL : -HUGE_VALL;
    long double xc = 0, yc = 0, xp = 0, yp = 0;
    bool first = true;
    do {
        const long double c = CellToNumber(*ReadNext(g, points, height));
        long double answer = MissingValue();
        if (c >= lower && c <= upper) {
            // The first point, and a point against the direction of the data, start the
            // search from the top (a first point at -inf in descending data would not move
            // against the remembered -inf).
            if (first || (ascending ? c <= remembered : c > remembered)) {
                first = false;
                RewindValue(g, x);
                RewindValue(g, y);
                xc = CellToNumber(*ReadNext(g, x, 0));
                yc = CellToNumber(*ReadNext(g, y, 0));
            }
            while (ascending ? xc < c : xc > c) {
                xp = xc;
                yp = yc;
                xc = CellToNumber(*ReadNext(g, x, 0));
                yc = CellToNumber(*ReadNext(g, y, 0));
            }
            remembered = c;
            answer = xc == c ? yc : yc - (xc - c) / (xc - xp) * (yc - yp);
        }
        if (uint16_t status = AppendValue(g, result, NumberToCell(answer))) return status;
    } while (HasMore(g, points));
    return 0;
}

uint16_t BuiltinHistogram(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    ExprNode *binsArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 2, &binsArg)) return status;
    RangeRef *bins = ValueOf(binsArg);
    if (IsSingleValue(bins)) return histogramOfCount(g, args, FirstNumber(g, bins));
    return histogramOfEdges(g, args, bins);
}

uint16_t BuiltinPolynomial(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    if (uint16_t status = CheckArgumentCount(g, args, 2, 12, "polynomial")) return status;
    const uint16_t count = CountArguments(g, args);
    long double coefficients[kMaxCoefficients] = {};
    int taken = 0;
    ExprNode *first = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 2, &first)) return status;
    RangeRef *table = ValueOf(first);
    if (IsSingleValue(table)) {
        coefficients[taken++] = FirstNumber(g, table);
        for (uint16_t n = 3; n <= count; ++n) {
            ExprNode *arg = nullptr;
            if (uint16_t status = EvaluateArgument(g, args, n, &arg)) return status;
            if (uint16_t status = RequireScalar(g, args, ValueOf(arg), "polynomial: coefficient"))
                return status;
            coefficients[taken++] = ArgumentNumber(g, arg);
        }
    } else {
        if (count != 2) return FailCall(g, args, kErrParameterCount, "polynomial");
        do {
            const long double c = CellToNumber(*ReadNext(g, table, 0));
            if (IsMissing(c)) continue;
            coefficients[taken++] = c;
            if (taken == kMaxCoefficients && HasMore(g, table))
                return FailCall(g, args, kErrDomain, "polynomial");
        } while (HasMore(g, table));
    }

    ExprNode *xArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &xArg)) return status;
    RangeRef *x = ValueOf(xArg);
    RangeRef *result = ResultSlot(args);
    uint32_t height = 0;
    ShapeResult(result, x, nullptr, nullptr, &height);
    do {
        const long double v = CellToNumber(*ReadNext(g, x, height));
        long double sum = 0;
        long double power = 1;
        for (int j = 0; j < taken; ++j) {
            sum += coefficients[j] * power;
            power *= v;
        }
        if (uint16_t status = AppendValue(g, result, NumberToCell(sum))) return status;
    } while (HasMore(g, x));
    return 0;
}

uint16_t BuiltinSort(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    if (uint16_t status = CheckArgumentCount(g, args, 1, 2, "sort")) return status;
    ExprNode *rangeArg = nullptr;
    if (uint16_t status = EvaluateArgument(g, args, 1, &rangeArg)) return status;
    RangeRef *r = ValueOf(rangeArg);
    RangeRef *result = ResultSlot(args);

    if (!r || !IsBlockKind(r->valueKind)) {
        // A copy in scratch storage, sorted with itself as the key.
        if (uint16_t status = copyElements(g, result, r)) return status;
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

    // A key column inside the block is the matching column of the copy; any other key is
    // copied first, into the scratch column just before the copy.
    const bool keyInWorksheet = key && key->valueKind == VALUE_WORKSHEET_COLUMN;
    const bool sameStore = key && keyInWorksheet == (r->valueKind == VALUE_WORKSHEET_BLOCK);
    const bool keyInBlock = sameStore && key->payload.column.column >= source.firstColumn &&
                            key->payload.column.column < source.endColumn;
    uint16_t keyColumn = 0;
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
    if (height == 0 || width == 0) return 0;
    if (!key) {
        for (uint16_t column = copy.firstColumn; column < copy.endColumn; ++column)
            sortRows(g, column, column, column, copy.firstRow, copy.endRow);
        return 0;
    }
    if (keyInBlock)
        keyColumn = static_cast<uint16_t>(copy.firstColumn + key->payload.column.column -
                                          source.firstColumn);
    sortRows(g, keyColumn, copy.firstColumn, static_cast<uint16_t>(copy.endColumn - 1),
             copy.firstRow, copy.endRow);
    return 0;
}
