// The elementary functions with the mathematics library's error hook. The C library has
// no such hook, so each function tests its own failing cases before computing: a domain
// error never reaches the processor (it would raise the invalid flag on top of the code
// the hook records).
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

// The 64-bit functions are much faster; they serve every argument a double can hold
// (the trigonometric functions) or whose result it can hold (the exponentials).
constexpr long double kTrigDoubleLimit = DBL_MAX;
constexpr long double kExpDoubleLimit = 700.0L;

bool fitsDoubleLogDomain(long double x) { return x >= DBL_MIN && x <= DBL_MAX; }

bool isOddInteger(long double y) {
    return std::isfinite(y) && std::floor(y) == y && std::fmod(y, 2.0L) != 0;
}
} // namespace

long double MathSqrt(long double x) {
    if (IsMissing(x) || x < 0) return domainError("sqrt", x);
    return std::sqrt(x);
}

long double MathLn(long double x) {
    if (IsMissing(x) || x < 0) return domainError("log", x);
    if (x == 0) return report(kMathSingularity, "log", x, 0, -HUGE_VALL);
    if (fitsDoubleLogDomain(x)) return std::log(static_cast<double>(x));
    return std::log(x);
}

long double MathLog10(long double x) {
    if (IsMissing(x) || x < 0) return domainError("log10", x);
    if (x == 0) return report(kMathSingularity, "log10", x, 0, -HUGE_VALL);
    if (fitsDoubleLogDomain(x)) return std::log10(static_cast<double>(x));
    return std::log10(x);
}

long double MathExp(long double x) {
    if (IsMissing(x)) return domainError("exp", x);
    if (std::isinf(x)) return x > 0 ? x : 0.0L;
    if (std::fabs(x) < kExpDoubleLimit) return std::exp(static_cast<double>(x));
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
    if (std::fabs(x) <= kTrigDoubleLimit) return std::sin(static_cast<double>(x));
    return std::sin(x);
}

long double MathCos(long double x) {
    if (IsMissing(x) || std::isinf(x)) return domainError("cos", x);
    if (std::fabs(x) <= kTrigDoubleLimit) return std::cos(static_cast<double>(x));
    return std::cos(x);
}

long double MathTan(long double x) {
    if (IsMissing(x) || std::isinf(x)) return domainError("tan", x);
    if (std::fabs(x) <= kTrigDoubleLimit) return std::tan(static_cast<double>(x));
    return std::tan(x);
}

long double MathAsin(long double x) {
    if (IsMissing(x) || x < -1 || x > 1) return domainError("asin", x);
    return std::asin(static_cast<double>(x));
}

long double MathAcos(long double x) {
    if (IsMissing(x) || x < -1 || x > 1) return domainError("acos", x);
    return std::acos(static_cast<double>(x));
}

long double MathAtan(long double x) {
    if (IsMissing(x)) return domainError("atan", x);
    return std::atan(static_cast<double>(x));
}

long double MathSinh(long double x) {
    if (IsMissing(x)) return domainError("sinh", x);
    if (std::fabs(x) < kExpDoubleLimit) return std::sinh(static_cast<double>(x));
    if (std::isinf(x)) return x;
    long double r = std::sinh(x);
    return std::isinf(r) ? report(kMathOverflow, "sinh", x, 0, r) : r;
}

long double MathCosh(long double x) {
    if (IsMissing(x)) return domainError("cosh", x);
    if (std::fabs(x) < kExpDoubleLimit) return std::cosh(static_cast<double>(x));
    if (std::isinf(x)) return HUGE_VALL;
    long double r = std::cosh(x);
    return std::isinf(r) ? report(kMathOverflow, "cosh", x, 0, r) : r;
}

long double MathTanh(long double x) {
    if (IsMissing(x)) return domainError("tanh", x);
    return std::tanh(static_cast<double>(x));
}
