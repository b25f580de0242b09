// Allocation failure through the exports: a mid-sized transform (user function, if, for,
// block, statistics) is run with the N-th allocation failing, for every N until the run
// succeeds. Each failure must be reported as "Out of memory" of the class of the phase
// that failed, leave no block behind, and leave the next run unharmed. On a worksheet
// beyond 32767 rows the worksheet library itself runs out of memory at its N-th cell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imports/dwimports.h"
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

// ---- The worksheet library running out of memory on a large worksheet ----

constexpr uint32_t kLargeRows = 40000;

const char *const kLargeTransform[] = {
    "col(3, 32760, 32800) = col(1, 32760, 32800) * 2",
    "cell(4, 40000) = sum(col(1, 39990))[-1]",
    "for i = 39995 to 40000 do cell(5, i) = sqrt(cell(1, i)) end for",
    "block(6, 39990, 7, 40000) = block(1, 39990, 2, 40000) + 1",
    "col(8, 39000) = sort(col(2, 39000))",
};

// Cells put into either store since the count was set; from the limit on, every put is
// refused for memory.
struct PutBudget {
    uint64_t put = 0;
    uint64_t limit = UINT64_MAX;
    bool take(uint64_t cells) {
        if (put + cells > limit) {
            put = limit;
            return false;
        }
        put += cells;
        return true;
    }
};
PutBudget budget;

int16_t budgetedWorksheetCell(DwHandle s, const DwCell *c, uint16_t column, uint32_t row) {
    return budget.take(1) ? DwPutWorksheetCellWide(s, c, column, row) : DW_NO_MEMORY;
}
int16_t budgetedScratchCell(DwHandle s, const DwCell *c, uint16_t column, uint32_t row) {
    return budget.take(1) ? DwPutScratchCellWide(s, c, column, row) : DW_NO_MEMORY;
}
int16_t budgetedWorksheetRun(DwHandle s, uint16_t column, uint32_t first, uint32_t n,
                             const DwCell *c) {
    return budget.take(n) ? DwPutWorksheetRunWide(s, column, first, n, c) : DW_NO_MEMORY;
}
int16_t budgetedScratchRun(DwHandle s, uint16_t column, uint32_t first, uint32_t n,
                           const DwCell *c) {
    return budget.take(n) ? DwPutScratchRunWide(s, column, first, n, c) : DW_NO_MEMORY;
}

TEST_F(AllocationFailure, TheWorksheetLibraryRunningOutOnALargeWorksheetIsOutOfMemory) {
    const auto runLarge = [&]() -> uint16_t {
        for (uint16_t column = 0; column < 10; ++column)
            for (uint32_t row = 32700; row < kLargeRows; ++row)
                DwClearCellWide(worksheet, column, row);
        for (uint32_t row = 32700; row < kLargeRows; ++row) {
            DwPutNumberWide(worksheet, 0, row, row + 1.0L);
            DwPutNumberWide(worksheet, 1, row, kLargeRows - row + 0.0L);
        }
        EXPECT_EQ(EVSETUPFORDW32(10, kLargeRows, worksheet), 0);
        std::vector<char *> lines;
        for (const char *line : kLargeTransform) lines.push_back(const_cast<char *>(line));
        lines.push_back(nullptr);
        budget.put = 0;
        dw.putWorksheetCell = budgetedWorksheetCell;
        dw.putScratchCell = budgetedScratchCell;
        dw.putWorksheetRun = budgetedWorksheetRun;
        dw.putScratchRun = budgetedScratchRun;
        const uint16_t result = ExecuteTransformText(lines.data());
        BindDwImports();
        return result;
    };
    const auto largeCells = [&] {
        std::string text;
        for (uint16_t column = 0; column < 10; ++column)
            for (uint32_t row = 32700; row < kLargeRows; ++row) {
                DwCell cell;
                DwGetCellWide(worksheet, column, row, &cell);
                long double x = 0;
                DwCellToNumber(&cell, &x);
                text += DwCellKindOf(&cell) == DW_CELL_NUMBER ? std::to_string(double(x)) : "-";
                text += ' ';
            }
        return text;
    };

    budget.limit = UINT64_MAX;
    ASSERT_EQ(runLarge(), 0) << lastError().code << " " << lastError().text;
    const uint64_t needed = budget.put;
    const std::string expected = largeCells();
    EXPECT_EQ(DwColumnLengthWide(worksheet, 3), kLargeRows);
    EVCLEANUP();
    const long live = LiveAllocations();
    ASSERT_GT(needed, 1000u);

    // Every cell count up to 400, then in strides: each run fails with Out of
    // memory of the evaluation, leaves no block behind, and the next run is whole.
    for (uint64_t limit = 0; limit < needed; limit += limit < 400 ? 1 : 97) {
        SCOPED_TRACE(limit);
        budget.limit = limit;
        const uint16_t result = runLarge();
        EXPECT_NE(result, 0);
        Error error = lastError();
        EXPECT_EQ(error.code, kOutOfMemory) << error.text << " result " << result;
        EXPECT_EQ(error.errorClass, 3);
        EVCLEANUP();
        EXPECT_EQ(LiveAllocations(), live);
        if (testing::Test::HasFailure()) break;
    }
    budget.limit = UINT64_MAX;
    EXPECT_EQ(runLarge(), 0);
    EXPECT_EQ(largeCells(), expected);
    EVCLEANUP();
    EXPECT_EQ(LiveAllocations(), live);
}

} // namespace
