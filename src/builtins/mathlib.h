// The elementary functions as the built-ins and the power operator use them: every
// domain, singularity, overflow and underflow case goes through HandleMathError, whose
// answer decides the result. Where the range allows it the work is done in 64-bit
// precision; arguments and results are 80-bit.
#pragma once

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
