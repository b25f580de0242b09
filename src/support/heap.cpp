// The library's heap: malloc-backed, zero-filled, with a failure hook for tests.
#include "support/heap.h"

#include <cstdlib>

namespace {
// The heap's counts: library-wide.
struct HeapState {
    long failCountdown = 0; // 0 = never fail
    long liveBlocks = 0;
};
HeapState heap;
} // namespace

void *LibAlloc(std::size_t size) {
    if (heap.failCountdown > 0) {
        if (heap.failCountdown == 1) return nullptr; // stays at 1: every later one fails too
        --heap.failCountdown;
    }
    void *block = std::calloc(1, size == 0 ? 1 : size);
    if (block) ++heap.liveBlocks;
    return block;
}

void LibFree(void *block) {
    if (!block) return;
    --heap.liveBlocks;
    std::free(block);
}

void SetAllocationFailure(long n) { heap.failCountdown = n < 0 ? 0 : n; }

long LiveAllocations() { return heap.liveBlocks; }
