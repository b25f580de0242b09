// The library's own heap: zero-filled blocks that can fail, with a test hook that makes
// the N-th allocation from now fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A zero-filled block of `size` bytes, or null when no memory is left (or the test hook
// says this one fails).
void *LibAlloc(std::size_t size);
// Releases a block from LibAlloc; null is accepted.
void LibFree(void *block);

// A block of `count` zero-filled Ts (plain records, numbers, pointers), or null when no
// memory is left or the size does not fit. Freed with LibFree.
template <typename T>
T *LibNew(std::size_t count = 1) {
    if (count > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T *>(LibAlloc(count * sizeof(T)));
}

// An owner of a LibAlloc block for the length of a scope, freed on every way out:
// LibPtr<Record> for one record, LibPtr<char[]> for a buffer.
struct LibDeleter {
    void operator()(void *block) const { LibFree(block); }
};
template <typename T>
using LibPtr = std::unique_ptr<T, LibDeleter>;

// Test hook: the n-th allocation from now (1 = the next) and every one after it fail,
// until the hook is reset with 0. Counts only LibAlloc.
void SetAllocationFailure(long n);
// Number of blocks handed out and not yet freed (leak checks in tests).
long LiveAllocations();
