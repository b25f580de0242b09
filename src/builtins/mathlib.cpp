// The elementary functions with the mathematics library's error hook. The C library has
// no such hook, so each function tests its own failing cases before computing: a domain
// error never reaches the processor (it would raise the invalid flag on top of the code
// the hook records). Sine, cosine and tangent reduce their argument by pi/2 in three
// parts and evaluate a series on the reduced argument; the rest use the C library's
// long double functions.
#include "builtins/mathlib.h"

#include <cfloat>
#include <cmath>

#include "builtins/fperror.h"
#include "eval/values.h"

namespace {
long double report(MathErrorType type, const char *name, long double arg1, long double arg2,
                   long double proposed) {
    MathErrorRecord record{type, name, arg1, arg2, proposed};
    HandleMathError(&record); // unhandled: the library's own (proposed) result stands
    return record.retval;
}

long double domainError(const char *name, long double x, long double y = 0) {
    return report(kMathDomain, name, x, y, MissingValue());
}

// Overflow and underflow of a result computed from finite arguments.
long double checkRange(const char *name, long double x, long double y, long double r) {
    if (std::isinf(r)) return report(kMathOverflow, name, x, y, r);
    if (r == 0) return report(kMathUnderflow, name, x, y, r);
    return r;
}

bool isOddInteger(long double y) {
    return std::isfinite(y) && std::floor(y) == y && std::fmod(y, 2.0L) != 0;
}

// ---- Sine and cosine kernels ----

// pi/2 as three parts: the first two of at most 32 significant bits, so that their
// products with a quadrant count below 2^31 are exact.
constexpr long double kHalfPi1 = 0x1921fb54400000000p-64L;
constexpr long double kHalfPi2 = 0x10b4611a600000000p-98L;
constexpr long double kHalfPi3 = 0x13198a2e03707344ap-133L;
constexpr long double kTwoOverPi = 0x145f306dc9c882a53p-65L;
// Arguments up to this size are reduced here; larger ones by the C library.
constexpr long double kFastReductionLimit = 0x1p30L;

constexpr long double inverseFactorial(int n) {
    long double f = 1;
    for (int i = 2; i <= n; ++i) f *= i;
    return 1 / f;
}

// sin r and cos r for |r| <= pi/4 (a little more is harmless): the Taylor series up to
// the terms below 2^-70 of the result, its polynomial in r^2 evaluated in Estrin's order
// so that the multiplications of one element overlap.
inline long double sinKernel(long double r) {
    constexpr long double c0 = -inverseFactorial(3), c1 = inverseFactorial(5),
                          c2 = -inverseFactorial(7), c3 = inverseFactorial(9),
                          c4 = -inverseFactorial(11), c5 = inverseFactorial(13),
                          c6 = -inverseFactorial(15), c7 = inverseFactorial(17),
                          c8 = -inverseFactorial(19);
    const long double z = r * r, z2 = z * z, z4 = z2 * z2;
    const long double p = (c0 + c1 * z) + z2 * (c2 + c3 * z) +
                          z4 * ((c4 + c5 * z) + z2 * (c6 + c7 * z) + z4 * c8);
    return r + r * z * p;
}

inline long double cosKernel(long double r) {
    constexpr long double c0 = inverseFactorial(2), c1 = -inverseFactorial(4),
                          c2 = inverseFactorial(6), c3 = -inverseFactorial(8),
                          c4 = inverseFactorial(10), c5 = -inverseFactorial(12),
                          c6 = inverseFactorial(14), c7 = -inverseFactorial(16),
                          c8 = inverseFactorial(18);
    const long double z = r * r, z2 = z * z, z4 = z2 * z2;
    const long double p = (c0 + c1 * z) + z2 * (c2 + c3 * z) +
                          z4 * ((c4 + c5 * z) + z2 * (c6 + c7 * z) + z4 * c8);
    return 1 - z * p;
}

// x = r + q pi/2 with |r| about pi/4 at most; |x| below kFastReductionLimit.
inline long double reduce(long double x, int32_t *quadrant) {
    const long double n = std::rint(x * kTwoOverPi);
    *quadrant = static_cast<int32_t>(n);
    return ((x - n * kHalfPi1) - n * kHalfPi2) - n * kHalfPi3;
}

inline bool isOrdinaryAngle(long double x) { return std::fabs(x) < kFastReductionLimit; }

inline long double fastSin(long double x) {
    int32_t q = 0;
    const long double r = reduce(x, &q);
    switch (q & 3) {
    case 0: return sinKernel(r);
    case 1: return cosKernel(r);
    case 2: return -sinKernel(r);
    default: return -cosKernel(r);
    }
}

inline long double fastCos(long double x) {
    int32_t q = 0;
    const long double r = reduce(x, &q);
    switch (q & 3) {
    case 0: return cosKernel(r);
    case 1: return -sinKernel(r);
    case 2: return -cosKernel(r);
    default: return sinKernel(r);
    }
}

inline long double fastTan(long double x) {
    int32_t q = 0;
    const long double r = reduce(x, &q);
    const long double s = sinKernel(r);
    const long double c = cosKernel(r);
    return q & 1 ? -c / s : s / c;
}

template <long double (*F)(long double)>
bool runOf(long double *x, uint32_t n, uint32_t *stopped) {
    for (uint32_t i = 0; i < n; ++i) {
        if (!isOrdinaryAngle(x[i])) { // also false for the missing value
            *stopped = i;
            return false;
        }
        x[i] = F(x[i]);
    }
    return true;
}
} // namespace

long double MathSqrt(long double x) {
    if (IsMissing(x) || x < 0) return domainError("sqrt", x);
    return std::sqrt(x);
}

long double MathLn(long double x) {
    if (IsMissing(x) || x < 0) return domainError("log", x);
    if (x == 0) return report(kMathSingularity, "log", x, 0, -HUGE_VALL);
    return std::log(x);
}

long double MathLog10(long double x) {
    if (IsMissing(x) || x < 0) return domainError("log10", x);
    if (x == 0) return report(kMathSingularity, "log10", x, 0, -HUGE_VALL);
    return std::log10(x);
}

long double MathExp(long double x) {
    if (IsMissing(x)) return domainError("exp", x);
    if (std::isinf(x)) return x > 0 ? x : 0.0L;
    return checkRange("exp", x, 0, std::exp(x));
}

long double MathPow(long double x, long double y) {
    if (IsMissing(x) || IsMissing(y)) return domainError("pow", x, y);
    if (x < 0 && std::isfinite(y) && std::floor(y) != y) return domainError("pow", x, y);
    if (x == 0 && y < 0)
        return report(kMathSingularity, "pow", x, y,
                      std::signbit(x) && isOddInteger(y) ? -HUGE_VALL : HUGE_VALL);
    // A square is the product the library's power computes for it, without its set-up.
    long double r = y == 2 ? x * x : std::pow(x, y);
    if (std::isfinite(x) && std::isfinite(y) && x != 0) return checkRange("pow", x, y, r);
    return r;
}

long double MathSin(long double x) {
    if (IsMissing(x) || std::isinf(x)) return domainError("sin", x);
    return isOrdinaryAngle(x) ? fastSin(x) : std::sin(x);
}

long double MathCos(long double x) {
    if (IsMissing(x) || std::isinf(x)) return domainError("cos", x);
    return isOrdinaryAngle(x) ? fastCos(x) : std::cos(x);
}

long double MathTan(long double x) {
    if (IsMissing(x) || std::isinf(x)) return domainError("tan", x);
    return isOrdinaryAngle(x) ? fastTan(x) : std::tan(x);
}

bool MathSinRun(long double *x, uint32_t n, uint32_t *stopped) {
    return runOf<fastSin>(x, n, stopped);
}

bool MathCosRun(long double *x, uint32_t n, uint32_t *stopped) {
    return runOf<fastCos>(x, n, stopped);
}

long double MathAsin(long double x) {
    if (IsMissing(x) || x < -1 || x > 1) return domainError("asin", x);
    return std::asin(x);
}

long double MathAcos(long double x) {
    if (IsMissing(x) || x < -1 || x > 1) return domainError("acos", x);
    return std::acos(x);
}

long double MathAtan(long double x) {
    if (IsMissing(x)) return domainError("atan", x);
    return std::atan(x);
}

long double MathSinh(long double x) {
    if (IsMissing(x)) return domainError("sinh", x);
    if (std::isinf(x)) return x;
    long double r = std::sinh(x);
    return std::isinf(r) ? report(kMathOverflow, "sinh", x, 0, r) : r;
}

long double MathCosh(long double x) {
    if (IsMissing(x)) return domainError("cosh", x);
    if (std::isinf(x)) return HUGE_VALL;
    long double r = std::cosh(x);
    return std::isinf(r) ? report(kMathOverflow, "cosh", x, 0, r) : r;
}

long double MathTanh(long double x) {
    if (IsMissing(x)) return domainError("tanh", x);
    return std::tanh(x);
}
