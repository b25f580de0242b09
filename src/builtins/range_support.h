// Helpers shared by the block functions and the worksheet writer: worksheet positions
// written in the language (1-based, columns also by title) and whole-number range checks.
#pragma once

#include <cstdint>

#include "eval/values.h"

// True when v is not missing, low <= v <= high and v is a whole number.
bool IsWholeInRange(long double v, long double low, long double high);

// The index that a whole number from 0 to 2^32 - 1 stands for (IsWholeInRange said so).
uint32_t WholeIndex(long double v);

// IsWholeInRange(v, 0, high) and, when true, WholeIndex(v) in *index, for a high below
// 2^32, in one conversion.
bool WholeIndexUpTo(long double v, long double high, uint32_t *index);

// The 0-based column an evaluated position argument names: a quoted text constant names
// the column by its title (the worksheet library's look-up), anything else is its value
// - 1. The missing value for no argument.
long double ColumnPosition(EvalGlobals *g, ExprNode *arg);

// The numeric value of an evaluated argument (its first element); missing when absent.
inline long double ArgumentNumber(EvalGlobals *g, ExprNode *arg) {
    return FirstNumber(g, ValueOf(arg));
}

// The whole part of |x| as the counters of the handlers use it: 0 for a missing x,
// UINT32_MAX for an infinite one or one beyond 32 bits, the whole part otherwise.
uint32_t WholeMagnitude(long double x);

// Makes r a scratch block of width x height on newly reserved scratch columns, with its
// read and write positions at its first cell.
void MakeScratchBlock(RangeRef *r, uint16_t width, uint32_t height);
