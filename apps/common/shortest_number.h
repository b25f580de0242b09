// The shortest text of a double that reads back to it, character for character as
// std::to_chars(first, last, double) writes it, in a fraction of its time: the digits come
// from a shortest-digits kernel, the layout (fixed or scientific, whichever is shorter,
// fixed on a tie) is laid out here.
#pragma once

// Room that WriteShortest may write to around out: the text is at most 25 bytes long,
// yet digits go out in fixed-length pieces that spill before and after it.
constexpr int kShortestSlack = 16; // bytes before out
constexpr int kShortestRoom = 48;  // bytes from out on

// Writes x at out and returns the end of the text; the bytes around it in the room are
// left undefined.
char *WriteShortest(double x, char *out);
