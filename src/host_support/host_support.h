// What the desktop host takes from the library beyond its public header: the built-in
// function names, for highlighting transform text, and numbers written as the library
// shows them. The host sees only this header; the target xfrm_host_support links it.
#pragma once

#include <cstdint>

// The number of built-in functions and the name of one of them (0 <= index < count).
int BuiltinNameCount();
const char *BuiltinName(int index);

// x as the library's own number display writes it: 10 decimals, too small for them
// written as zero, into a terminated text of at most size - 1 characters.
void FormatDisplayNumber(long double x, char *buf, uint16_t size);
