// The angle unit of a context: its code and its factor (radians per unit).
#pragma once

#include <cstdint>

#include "state/globals.h"

// The factors as the doubles nearest to pi/180 and pi/200; stored into the 80-bit field
// unchanged, so comparing the field with them is exact.
constexpr double kDegreesFactor = 0.017453292519943295;
constexpr double kGradFactor = 0.015707963267948967;
constexpr double kRadiansFactor = 1.0;

// The unit code that g's factor stands for: 314 for 1.0, else 90 for the degrees factor,
// else 100.
uint16_t GetTrigUnits(const EvalGlobals *g);
