// The elementary functions as the built-ins and the power operator use them: every
// domain, singularity, overflow and underflow case goes through HandleMathError, whose
// answer decides the result. All of them compute in 80-bit precision.
#pragma once

#include <cstdint>

long double MathSqrt(long double x);
long double MathLn(long double x);
long double MathLog10(long double x);
long double MathExp(long double x);
long double MathPow(long double x, long double y);
long double MathSin(long double x);
long double MathCos(long double x);
long double MathTan(long double x);
long double MathAsin(long double x);
long double MathAcos(long double x);
long double MathAtan(long double x);
long double MathSinh(long double x);
long double MathCosh(long double x);
long double MathTanh(long double x);

// Sine and cosine of n ordinary arguments in place, bit for bit as MathSin and MathCos
// give them. False, with x unchanged from the first element on that is not ordinary
// (missing, infinite or too large for the fast reduction), at *stopped; the caller
// computes such elements one by one.
bool MathSinRun(long double *x, uint32_t n, uint32_t *stopped);
bool MathCosRun(long double *x, uint32_t n, uint32_t *stopped);
