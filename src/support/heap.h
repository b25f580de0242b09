// The library's own heap: zero-filled blocks that can fail, with a test hook that makes
// the N-th allocation from now fail.
#pragma once

#include <cstddef>

// A zero-filled block of `size` bytes, or null when no memory is left (or the test hook
// says this one fails).
void *LibAlloc(std::size_t size);
// Releases a block from LibAlloc; null is accepted.
void LibFree(void *block);

// Test hook: the n-th allocation from now (1 = the next) and every one after it fail,
// until the hook is reset with 0. Counts only LibAlloc.
void SetAllocationFailure(long n);
// Number of blocks handed out and not yet freed (leak checks in tests).
long LiveAllocations();
