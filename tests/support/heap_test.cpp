// The library's heap: typed blocks, the size check, the failure hook and the scoped owner.
#include <cstdint>

#include <gtest/gtest.h>

#include "support/heap.h"

namespace {

// Exercises the typed allocator by comparing LiveAllocations() before and after a scenario, so a
// block that is not released shows up as a difference. Record has members of three kinds, so zero
// filling is checked on a long double, an array and a pointer. The failure hook stays on until it
// is set back to 0, so the test that arms it also clears it.
struct Record {
    long double number;
    char text[10];
    Record *next;
};

TEST(HeapTest, TypedBlocksAreZeroFilledAndCounted) {
    const long before = LiveAllocations();
    Record *record = LibNew<Record>();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->number, 0.0L);
    EXPECT_EQ(record->text[9], '\0');
    EXPECT_EQ(record->next, nullptr);
    auto *cells = LibNew<uint32_t>(1000);
    ASSERT_NE(cells, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(cells[i], 0u) << i;
    EXPECT_EQ(LiveAllocations(), before + 2);
    LibFree(cells);
    LibFree(record);
    EXPECT_EQ(LiveAllocations(), before);
}

TEST(HeapTest, ACountWhoseSizeDoesNotFitGivesNull) {
    const long before = LiveAllocations();
    // The smallest count whose byte size exceeds SIZE_MAX: multiplied unchecked, it would wrap to
    // less than one Record.
    EXPECT_EQ(LibNew<Record>(SIZE_MAX / sizeof(Record) + 1), nullptr);
    EXPECT_EQ(LibNew<uint64_t>(SIZE_MAX), nullptr);
    EXPECT_EQ(LiveAllocations(), before);
}

TEST(HeapTest, TheFailureHookRefusesTypedBlocksToo) {
    SetAllocationFailure(2);
    Record *first = LibNew<Record>();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(LibNew<Record>(), nullptr);
    EXPECT_EQ(LibNew<char>(8), nullptr); // every later one fails as well
    SetAllocationFailure(0);
    LibFree(first);
}

TEST(HeapTest, TheScopedOwnerFreesOnEveryWayOut) {
    const long before = LiveAllocations();
    // Both owners are destroyed on whichever return is taken; -1 stands for a failed allocation.
    auto fill = [](bool early) {
        LibPtr<char[]> buffer(LibNew<char>(64));
        LibPtr<Record> record(LibNew<Record>());
        if (!buffer || !record) return -1;
        buffer[0] = 'x';
        if (early) return 1;
        record->number = 2;
        return 2;
    };
    EXPECT_EQ(fill(true), 1);
    EXPECT_EQ(fill(false), 2);
    EXPECT_EQ(LiveAllocations(), before);
    LibPtr<char[]> empty(nullptr); // owning nothing is fine
    EXPECT_FALSE(empty);
}

} // namespace
