// The pseudo-random source behind "random" and "gaussian": a small linear congruential
// generator shuffled through a table, with seeds and flips kept library-wide.
#pragma once

// One step of the generator: a real in (0, 1) from x in [0, 1], in exact 32-bit integer
// arithmetic.
long double LcgNext(long double x);

// The next shuffled value in (0, 1); a non-zero x reseeds the shuffle table first.
long double ShuffledUniform(long double x);

// Puts seeds, flips and the shuffle table back to the values the library is loaded with.
void ResetGenerators();
