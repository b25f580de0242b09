// The library's heap: malloc-backed, zero-filled, with a failure hook for tests.
#include "support/heap.h"

#include <cstdlib>

namespace {
long failCountdown = 0; // 0 = never fail
long liveBlocks = 0;
} // namespace

void *LibAlloc(std::size_t size) {
    if (failCountdown > 0) {
        if (failCountdown == 1) return nullptr; // stays at 1: every later one fails too
        --failCountdown;
    }
    void *block = std::calloc(1, size == 0 ? 1 : size);
    if (block) ++liveBlocks;
    return block;
}

void LibFree(void *block) {
    if (!block) return;
    --liveBlocks;
    std::free(block);
}

void SetAllocationFailure(long n) { failCountdown = n < 0 ? 0 : n; }

long LiveAllocations() { return liveBlocks; }
