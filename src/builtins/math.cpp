// Scalar mathematics with angle units: the element-wise functions of one and two
// arguments. Domain problems give the missing value or an infinity, never an error.
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "builtins/handler_support.h"
#include "builtins/handlers.h"
#include "builtins/mathlib.h"

namespace {
long double trigFactor(const EvalGlobals *g) { return g->trigFactor; }

// A result equal to the largest finite value stands for an overflow.
long double overflowToInfinity(long double y) { return y == LDBL_MAX ? HUGE_VALL : y; }

long double factorial(long double x) {
    long double n = std::floor(x);
    if (IsMissing(n) || n < 0) return MissingValue();
    if (n > 180) return HUGE_VALL; // 180! is still finite in the 80-bit format
    long double r = 1;
    for (; n > 1; n -= 1) r *= n;
    return r;
}

// n! / (k! (n - k)!) as the product of the k largest factors of n! over k!, k being the
// smaller of the two: short loops, and no overflow on the way to a finite result.
long double binomial(long double n, long double k) {
    if (IsMissing(n)) return n;
    if (IsMissing(k)) return k;
    if (n < 0 || k < 0 || k > n) return MissingValue();
    n = std::floor(n);
    k = std::floor(k);
    if (k == 0 || k == n) return 1;
    if (k > n - k) k = n - k;
    // Every factor is at least 2, so the product overflows long before the counter could.
    long double numerator = 1;
    for (uint64_t j = 1; j <= k && !std::isinf(numerator); ++j)
        numerator *= n - k + static_cast<long double>(j);
    if (std::isinf(numerator)) return HUGE_VALL;
    long double denominator = 1;
    for (uint64_t j = 2; j <= k; ++j) denominator *= static_cast<long double>(j);
    return numerator / denominator;
}

long double modulo(long double x, long double y) {
    if (std::isinf(x)) return x;
    if (y != 0) return x - std::floor(x / y) * y; // takes the sign of y
    if (x > 0) return HUGE_VALL;
    if (x < 0) return -HUGE_VALL;
    return MissingValue();
}

long double roundTo(long double x, long double digits) {
    if (digits > 0) {
        long double p = MathPow(10, digits);
        return std::floor(x * p + 0.5L) / p;
    }
    long double p = MathPow(10, -digits);
    return std::floor(x / p + 0.5L) * p;
}

long double significant(long double x, long double digits) {
    long double e = std::floor(MathLog10(std::fabs(x))) - digits + 1;
    long double p = MathPow(10, e);
    return std::floor(x / p + 0.5L) * p;
}

// "round" and "prec": a missing x or digit count gives the missing value, 0 stays 0.
template <typename F>
auto digitsRule(F f) {
    return [f](const DwCell &a, const DwCell &b) {
        long double digits = std::floor(CellToNumber(b));
        long double x = CellToNumber(a);
        if (IsMissing(x) || IsMissing(digits)) return MissingCell();
        if (x == 0) return NumberToCell(0);
        return NumberToCell(f(x, digits));
    };
}

// "ln" and "log": missing passes through, 0 and +inf are answered here, the rest goes to
// the mathematics library (a negative x is its domain error).
template <typename F>
uint16_t logarithm(ExprNode *args, F log) {
    return MapNumbers(HandlerContext(), args, [log](long double x, bool, const DwCell &a) {
        if (IsMissing(x)) return PassCell(a);
        if (x == 0) return StoreNumber(-HUGE_VALL);
        if (std::isinf(x) && x > 0) return StoreNumber(HUGE_VALL);
        return StoreNumber(log(x));
    });
}

// sin, cos, tan and the hyperbolic functions take their argument in the context's unit.
template <typename F>
uint16_t ofAngle(ExprNode *args, F f) {
    EvalGlobals *g = HandlerContext();
    const long double factor = trigFactor(g);
    return MapNumbers(g, args, OfNumbers([f, factor](long double x) { return f(x * factor); }));
}
} // namespace

uint16_t BuiltinAbs(ExprNode *args) {
    return MapNumbers(HandlerContext(), args,
                      OfNumbers([](long double x) { return std::fabs(x); }));
}

uint16_t BuiltinAcos(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    const long double perUnit = 1 / trigFactor(g);
    return MapNumbers(g, args, OfNumbers([perUnit](long double x) {
        if (IsMissing(x)) return x;
        if (x < -1 || x > 1) return MissingValue();
        return MathAcos(x) * perUnit;
    }));
}

uint16_t BuiltinAsin(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    const long double factor = trigFactor(g);
    return MapNumbers(g, args, OfNumbers([factor](long double x) {
        if (IsMissing(x)) return x;
        if (x < -1 || x > 1) return MissingValue();
        return MathAsin(x) / factor;
    }));
}

uint16_t BuiltinAtan(ExprNode *args) {
    EvalGlobals *g = HandlerContext();
    const long double factor = trigFactor(g);
    return MapNumbers(g, args, OfNumbers([factor](long double x) { return MathAtan(x) / factor; }));
}

uint16_t BuiltinSin(ExprNode *args) { return ofAngle(args, MathSin); }
uint16_t BuiltinCos(ExprNode *args) { return ofAngle(args, MathCos); }
uint16_t BuiltinTan(ExprNode *args) { return ofAngle(args, MathTan); }
uint16_t BuiltinSinh(ExprNode *args) { return ofAngle(args, MathSinh); }
uint16_t BuiltinCosh(ExprNode *args) { return ofAngle(args, MathCosh); }
uint16_t BuiltinTanh(ExprNode *args) { return ofAngle(args, MathTanh); }

uint16_t BuiltinInt(ExprNode *args) {
    return MapNumbers(HandlerContext(), args,
                      OfNumbers([](long double x) { return std::floor(x); }));
}

uint16_t BuiltinFactorial(ExprNode *args) {
    return MapNumbers(HandlerContext(), args, OfNumbers(factorial));
}

uint16_t BuiltinExp(ExprNode *args) {
    return MapNumbers(HandlerContext(), args, [](long double x, bool, const DwCell &a) {
        if (IsMissing(x)) return PassCell(a);
        return StoreNumber(overflowToInfinity(MathExp(x)));
    });
}

uint16_t BuiltinLn(ExprNode *args) { return logarithm(args, MathLn); }
uint16_t BuiltinLog(ExprNode *args) { return logarithm(args, MathLog10); }

uint16_t BuiltinSqrt(ExprNode *args) {
    return MapNumbers(HandlerContext(), args, [](long double x, bool holds, const DwCell &a) {
        long double y = MathSqrt(x);
        if (IsMissing(y)) return holds ? StoreNumber(MissingValue()) : PassCell(a);
        return StoreNumber(overflowToInfinity(y));
    });
}

uint16_t BuiltinMod(ExprNode *args) {
    return MapElementPairs(HandlerContext(), args, [](const DwCell &a, const DwCell &b) {
        long double x = CellToNumber(a);
        if (IsMissing(x)) return a;
        long double y = CellToNumber(b);
        if (IsMissing(y)) return b;
        return NumberToCell(modulo(x, y));
    });
}

uint16_t BuiltinRound(ExprNode *args) {
    return MapElementsAlongFirst(HandlerContext(), args, digitsRule(roundTo));
}

uint16_t BuiltinPrec(ExprNode *args) {
    return MapElementsAlongFirst(HandlerContext(), args, digitsRule(significant));
}

uint16_t BuiltinChoose(ExprNode *args) {
    return MapElementPairs(HandlerContext(), args, [](const DwCell &a, const DwCell &b) {
        return NumberToCell(binomial(CellToNumber(a), CellToNumber(b)));
    });
}
