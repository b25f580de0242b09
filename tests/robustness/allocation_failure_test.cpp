// Allocation failure through the exports: a mid-sized transform (user function, if, for,
// block, statistics) is run with the N-th allocation failing, for every N until the run
// succeeds. Each failure must be reported as "Out of memory" of the class of the phase
// that failed, leave no block behind, and leave the next run unharmed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/heap.h"
#include "support_files/context_fixture.h"
#include "xfrm.h"

namespace {

constexpr uint16_t kOutOfMemory = 33794;

const char *const kTransform[] = {
    "; a bit of everything",
    "f(a, b) = a * b + sqrt(a)",
    "col(3) = f(col(1), 2)",
    "if mean(col(1)) > 2 then",
    "  cell(1, 12) = stddev(col(1))",
    "else",
    "  cell(1, 12) = 0",
    "end if",
    "for i = 1 to 5 do",
    "  cell(4, i) = cell(1, i) + i",
    "end for",
    "for v in 2, 4 do cell(7, v) = v end for",
    "block(5, 1, 6, 4) = block(1, 1, 2, 4) * 2",
    "col(8) = runavg(col(1), 3) + {1, 2, 3}[2]",
};

class AllocationFailure : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        worksheet = DwCreateWorksheet();
        ASSERT_NE(worksheet, 0);
    }
    void TearDown() override {
        SetAllocationFailure(0);
        DwFreeWorksheet(worksheet);
        ContextTest::TearDown();
    }

    void fillWorksheet() {
        for (uint16_t column = 0; column < 10; ++column)
            for (uint16_t row = 0; row < 12; ++row) DwClearCell(worksheet, column, row);
        for (uint16_t row = 0; row < 10; ++row) {
            DwPutNumber(worksheet, 0, row, row + 0.5L);
            DwPutNumber(worksheet, 1, row, 10 - row);
        }
    }

    // Runs the transform on a freshly filled worksheet; the result of the run.
    uint16_t runOnce() {
        fillWorksheet();
        EXPECT_EQ(EVSETUPFORDW(10, 12, worksheet), 0);
        std::vector<char *> lines;
        for (const char *line : kTransform) lines.push_back(const_cast<char *>(line));
        lines.push_back(nullptr);
        return ExecuteTransformText(lines.data());
    }

    // The worksheet's cells as text, for comparing runs.
    std::string cells() {
        std::string text;
        for (uint16_t column = 0; column < 10; ++column)
            for (uint16_t row = 0; row < 12; ++row) {
                DwCell cell;
                DwGetCell(worksheet, column, row, &cell);
                long double x = 0;
                DwCellToNumber(&cell, &x);
                text += DwCellKindOf(&cell) == DW_CELL_NUMBER ? std::to_string(double(x)) : "-";
                text += row == 11 ? "\n" : " ";
            }
        return text;
    }

    DwHandle worksheet = 0;
};

TEST_F(AllocationFailure, EveryFailureIsOutOfMemoryOfItsPhaseAndLeaksNothing) {
    ASSERT_EQ(runOnce(), 0) << lastError().code << " " << lastError().text;
    const std::string expected = cells();
    EVCLEANUP();
    const long live = LiveAllocations();

    int failures = 0;
    bool classSeen[4] = {};
    long n = 1;
    for (; n < 100000; ++n) {
        SetAllocationFailure(n);
        uint16_t result = runOnce();
        // The hook fails every allocation from the n-th on: one more tells whether the
        // run, or this probe as the run's next allocation, got that far.
        void *probe = LibAlloc(1);
        const bool reached = probe == nullptr;
        LibFree(probe);
        SetAllocationFailure(0);
        SCOPED_TRACE(n);
        if (result == 0) {
            EXPECT_EQ(cells(), expected) << "results lost without an error";
            EVCLEANUP();
            if (!reached) break;
            continue;
        }
        ++failures;
        Error error = lastError();
        EXPECT_EQ(error.code, kOutOfMemory) << error.text << " result " << result;
        // Parsing (statements and expressions), the symbol table, and evaluation each
        // report their own class, which is also the run's result, except that a parse
        // answers 1 also when making a symbol (class 2) failed, and a loop passes up the
        // code itself when its variable's name cannot be copied.
        EXPECT_TRUE(error.errorClass >= 1 && error.errorClass <= 3) << error.errorClass;
        if (error.errorClass == 2) {
            EXPECT_TRUE(result == 1 || result == 2) << result;
        } else if (result != kOutOfMemory) {
            EXPECT_EQ(result, static_cast<uint16_t>(error.errorClass));
        }
        if (error.errorClass >= 1 && error.errorClass <= 3) classSeen[error.errorClass] = true;
        EVCLEANUP();
        EXPECT_EQ(LiveAllocations(), live);
        if (testing::Test::HasFailure()) break; // one failing N tells enough
    }
    EXPECT_LT(n, 100000) << "the run never succeeded";
    EXPECT_GT(failures, 20);
    // Failures while parsing, while making symbols and while evaluating (a user
    // function's parameter copies, the loop variables) were all met.
    EXPECT_TRUE(classSeen[1]);
    EXPECT_TRUE(classSeen[2]);
    EXPECT_TRUE(classSeen[3]);
    // The run that finally succeeded computed what an undisturbed run computes.
    EXPECT_EQ(cells(), expected);
    EVCLEANUP();
    EXPECT_EQ(LiveAllocations(), live);
}

} // namespace
