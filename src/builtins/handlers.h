// The handlers of the built-in functions, one family per source file.
#pragma once

#include "xfrm.h"

// Block functions (blocks.cpp)
uint16_t BuiltinCell(ExprNode *args);
uint16_t BuiltinCol(ExprNode *args);
uint16_t BuiltinBlock(ExprNode *args);
uint16_t BuiltinMakeBlock(ExprNode *args);
uint16_t BuiltinBlockWidth(ExprNode *args);
uint16_t BuiltinBlockHeight(ExprNode *args);
uint16_t BuiltinSubBlock(ExprNode *args);

// Scalar mathematics (math.cpp)
uint16_t BuiltinAbs(ExprNode *args);
uint16_t BuiltinAcos(ExprNode *args);
uint16_t BuiltinAsin(ExprNode *args);
uint16_t BuiltinAtan(ExprNode *args);
uint16_t BuiltinCos(ExprNode *args);
uint16_t BuiltinCosh(ExprNode *args);
// Uses the smaller of k and n - k: for 5 and 3, k becomes 2 and 4 * 5 / 2 gives 10.
uint16_t BuiltinChoose(ExprNode *args);
uint16_t BuiltinExp(ExprNode *args);
uint16_t BuiltinFactorial(ExprNode *args);
uint16_t BuiltinInt(ExprNode *args);
uint16_t BuiltinLn(ExprNode *args);
uint16_t BuiltinLog(ExprNode *args);
// The result takes the divisor's sign: -7 and 3 give -7 - (-3 * 3) = 2. A zero divisor gives an
// infinity with the sign of x, or missing when x is 0 too.
uint16_t BuiltinMod(ExprNode *args);
uint16_t BuiltinPrec(ExprNode *args);
// Halves go up, not away from zero: -2.5 with 0 digits gives floor(-2.5 + 0.5) = -2.
uint16_t BuiltinRound(ExprNode *args);
uint16_t BuiltinSin(ExprNode *args);
uint16_t BuiltinSinh(ExprNode *args);
uint16_t BuiltinSqrt(ExprNode *args);
uint16_t BuiltinTan(ExprNode *args);
uint16_t BuiltinTanh(ExprNode *args);

// Range statistics (statistics.cpp)
uint16_t BuiltinArea(ExprNode *args);
uint16_t BuiltinAvg(ExprNode *args);
uint16_t BuiltinCount(ExprNode *args);
uint16_t BuiltinDiff(ExprNode *args);
uint16_t BuiltinDist(ExprNode *args);
uint16_t BuiltinPartDist(ExprNode *args);
uint16_t BuiltinMax(ExprNode *args);
uint16_t BuiltinMean(ExprNode *args);
uint16_t BuiltinMin(ExprNode *args);
uint16_t BuiltinMissing(ExprNode *args);
uint16_t BuiltinNth(ExprNode *args);
uint16_t BuiltinRunavg(ExprNode *args);
uint16_t BuiltinSize(ExprNode *args);
uint16_t BuiltinStddev(ExprNode *args);
uint16_t BuiltinStderr(ExprNode *args);
uint16_t BuiltinSum(ExprNode *args);
uint16_t BuiltinTotal(ExprNode *args);

// Generators (generators.cpp)
uint16_t BuiltinData(ExprNode *args);
// Each value takes twelve draws, an even number, so gaussianFlip ends as it began and an equal
// seed repeats the same values.
uint16_t BuiltinGaussian(ExprNode *args);
// Each call refills the shuffle table from its own seed, so calls of gaussian in between do not
// disturb the sequence. A seed does not reset randomFlip: after an odd number of values, the same
// seed gives the mirrored draws, 1 - u for u.
uint16_t BuiltinRandom(ExprNode *args);

// Selection, search, interpolation and sorting (selection.cpp)
uint16_t BuiltinHistogram(ExprNode *args);
uint16_t BuiltinIf(ExprNode *args);
uint16_t BuiltinInterpolate(ExprNode *args);
uint16_t BuiltinLookup(ExprNode *args);
uint16_t BuiltinPolynomial(ExprNode *args);
uint16_t BuiltinSort(ExprNode *args);
