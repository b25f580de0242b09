// Generators: "data" makes an arithmetic sequence, "random" (also "rand", "rnd") uniform
// numbers and "gaussian" normal ones. How many values any of them makes is capped by the
// worksheet's row count.
#include "builtins/generators.h"

#include <cmath>
#include <cstdint>

#include "builtins/handler_support.h"
#include "builtins/handlers.h"
#include "builtins/range_support.h"
#include "errors/error_record.h"

namespace {
constexpr int32_t kModulus = 566927;
constexpr int32_t kMultiplier = 3612;
constexpr int32_t kIncrement = 5701;
constexpr int kShuffleSize = 101;

constexpr long double kRandomSeed = 0.457834537L;
constexpr long double kGaussianSeed = 0.272067655976872L;

// The generators' state: library-wide, shared by all contexts and kept while the library
// is loaded, so that calls without a seed go on with new numbers.
struct GeneratorState {
    long double randomSeed = kRandomSeed;
    long double gaussianSeed = kGaussianSeed;
    bool randomFlip = false;
    bool gaussianFlip = false;
    long double shuffleState = 0;               // the shuffle's last output
    long double shuffleTable[kShuffleSize] = {}; // the shuffle's pool
};
GeneratorState generators;

// A negative seed is negated, one above 1 replaced by its reciprocal.
void normaliseSeed(long double &seed) {
    if (seed < 0) seed = -seed;
    if (seed > 1) seed = 1 / seed;
}

// How many values a count asks for: the row count at most, nothing for a count below 1
// (negative counts included).
uint32_t countRule(long double count) {
    if (count >= rowLimit) return rowLimit;
    if (!(count > 0)) return 0;
    return static_cast<uint32_t>(std::trunc(count));
}

struct GeneratorRoles {
    const char *name;
    const char *roles[4];
};
constexpr GeneratorRoles kRandomRoles{
    "random", {"random: count", "random: seed", "random: low", "random: high"}};
constexpr GeneratorRoles kGaussianRoles{
    "gaussian", {"gaussian: count", "gaussian: seed", "gaussian: mean", "gaussian: deviation"}};

// Checks the count and evaluates up to four scalar arguments into values (missing where
// absent). 0 or the failing status.
uint16_t scalarArguments(EvalGlobals *g, ExprNode *args, uint16_t minCount, uint16_t maxCount,
                         const char *name, const char *const *roles, long double *values) {
    if (uint16_t status = CheckArgumentCount(g, args, minCount, maxCount, name)) return status;
    for (uint16_t n = 1; n <= maxCount; ++n) {
        ExprNode *arg = nullptr;
        if (uint16_t status = EvaluateArgument(g, args, n, &arg)) return status;
        if (uint16_t status = RequireScalar(g, args, ValueOf(arg), roles[n - 1])) return status;
        values[n - 1] = ArgumentNumber(g, arg);
    }
    return 0;
}

long double orDefault(long double x, long double fallback) { return IsMissing(x) ? fallback : x; }

// The given seed (when present) replaces the stored one, which is normalised and advanced
// one step and reseeds the shuffle.
void startSequence(long double &seed, long double given) {
    if (!IsMissing(given)) seed = given;
    normaliseSeed(seed);
    seed = LcgNext(seed);
    ShuffledUniform(seed);
}
} // namespace

long double LcgNext(long double x) {
    auto a = static_cast<int32_t>(std::trunc(x * kModulus));
    // Wrapping 32-bit product and sum; for x in [0, 1] they stay below 2^31.
    a = static_cast<int32_t>(static_cast<uint32_t>(a) * kMultiplier + kIncrement) % kModulus;
    return (a + 0.5L) / kModulus;
}

long double ShuffledUniform(long double x) {
    long double &state = generators.shuffleState;
    long double(&table)[kShuffleSize] = generators.shuffleTable;
    if (x != 0) {
        state = x;
        for (long double &entry : table) entry = state = LcgNext(state);
    }
    state = LcgNext(state);
    const auto j = static_cast<int>(std::trunc(kShuffleSize * state));
    const long double r = table[j];
    table[j] = state = LcgNext(state);
    return r;
}

void ResetGenerators() { generators = GeneratorState{}; }

uint16_t BuiltinRandom(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    long double v[4];
    if (uint16_t status = scalarArguments(g, args, 1, 4, kRandomRoles.name, kRandomRoles.roles, v))
        return status;
    const long double low = orDefault(v[2], 0);
    const long double range = orDefault(v[3], 1) - low;
    const uint32_t n = countRule(orDefault(v[0], 1));
    startSequence(generators.randomSeed, v[1]);
    RangeRef *result = ResultSlot(args);
    for (uint32_t i = 0; i < n; ++i) {
        long double u = ShuffledUniform(0);
        if (generators.randomFlip) u = 1 - u;
        generators.randomFlip = !generators.randomFlip;
        if (uint16_t status = AppendValue(g, result, NumberToCell(u * range + low))) return status;
    }
    return 0;
}

uint16_t BuiltinGaussian(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    long double v[4];
    if (uint16_t status =
            scalarArguments(g, args, 1, 4, kGaussianRoles.name, kGaussianRoles.roles, v))
        return status;
    const long double mean = orDefault(v[2], 0);
    const long double deviation = orDefault(v[3], 1);
    const uint32_t n = countRule(orDefault(v[0], 1));
    startSequence(generators.gaussianSeed, v[1]);
    RangeRef *result = ResultSlot(args);
    for (uint32_t i = 0; i < n; ++i) {
        // Twelve uniform draws, half of them as 1 - u: mean 6, variance 1.
        long double s = 0;
        for (int draw = 0; draw < 12; ++draw) {
            const long double u = ShuffledUniform(0);
            s += generators.gaussianFlip ? u : 1 - u;
            generators.gaussianFlip = !generators.gaussianFlip;
        }
        if (uint16_t status = AppendValue(g, result, NumberToCell((s - 6) * deviation + mean)))
            return status;
    }
    return 0;
}

uint16_t BuiltinData(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    static constexpr const char *kRoles[] = {"data: start value", "data: stop value",
                                             "data: step value"};
    long double v[3];
    if (uint16_t status = scalarArguments(g, args, 2, 3, "data", kRoles, v)) return status;
    const long double start = v[0];
    const long double stop = v[1];
    long double step = orDefault(v[2], 1);
    long double count;
    if (start != stop) {
        count = std::fabs((stop - start) / (step == 0 ? 1 : step)) + 1;
    } else {
        count = step; // the step is the number of repetitions
        step = 0;
    }
    step = start > stop ? -std::fabs(step) : std::fabs(step);
    const uint32_t n = countRule(count);
    RangeRef *result = ResultSlot(args);
    long double x = start;
    for (uint32_t i = 0; i < n; ++i, x += step) {
        // The last value never passes stop.
        if (i + 1 == n && ((step > 0 && x > stop) || (step <= 0 && x < stop))) x = stop;
        if (uint16_t status = AppendValue(g, result, NumberToCell(x))) return status;
    }
    return 0;
}
