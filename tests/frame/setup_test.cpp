// Preparing a context for scalars or for a worksheet, and the registered callbacks.
#include <gtest/gtest.h>

#include "state/globals.h"
#include "support_files/context_fixture.h"

namespace {

// The tests here compare these two functions by address to see which callback a context holds.
uint16_t recordingWriter(SymbolEntry *) { return 0; }
int16_t quietTrace(void *, int16_t) { return 0; }

class Setup : public ContextTest {
protected:
    EvalGlobals &g() { return *currentContext; }
    // An ASSERT in a helper leaves only the helper, so a test goes on after a failed definition.
    void defineX() {
        SymbolEntry *entry = nullptr;
        ASSERT_EQ(EVDEFINESYMBOL("x", SYMBOL_VARIABLE, &entry), 0);
    }
};

TEST_F(Setup, WorksheetHandleZeroIsRefusedAndChangesNothing) {
    defineX();
    // The refusal comes before any reset: the symbol defined above survives and the column limit
    // stays 0.
    EXPECT_EQ(EVSETUPFORDW(10, 100, 0), 3);
    EXPECT_EQ(lastError().code, 33821);
    EXPECT_EQ(lastError().errorClass, 3);
    EXPECT_NE(g().symbolHead, nullptr);
    EXPECT_EQ(columnLimit, 0);
}

TEST_F(Setup, WorksheetSetupThenScalarsKeepsTheHandle) {
    defineX();
    EVSETTRACEFUNC(quietTrace);
    // An error, a symbol and a trace callback are put in place first, so that the cleared values
    // below prove the set-up reset them.
    EVFLAGERROR(3, 33795, "x");
    ASSERT_EQ(EVSETUPFORDW(10, 100, 42), 0);
    EXPECT_EQ(g().symbolHead, nullptr);
    EXPECT_EQ(g().symbolTail, nullptr);
    EXPECT_EQ(lastError().code, 0);
    EXPECT_EQ(columnLimit, 10);
    EXPECT_EQ(rowLimit, 100);
    EXPECT_EQ(g().lvalWriter, &EVPUTLVALINDW);
    EXPECT_EQ(g().traceCallback, nullptr);
    EXPECT_EQ(g().worksheetHandle, 42);

    // Going back to scalars zeroes both limits and swaps the writer, but the worksheet handle 42
    // stays stored.
    ASSERT_EQ(EVSETUPFORSCALARS(), 0);
    EXPECT_EQ(columnLimit, 0);
    EXPECT_EQ(rowLimit, 0);
    EXPECT_EQ(g().lvalWriter, &NullLvalWriter);
    EXPECT_EQ(g().worksheetHandle, 42);
}

TEST_F(Setup, ResetKeepsUnitsTraceSettingsAndResetsTheAllocator) {
    // Values unlike the defaults of a new context, so a setting that was kept can be told from one
    // that was reset. Of these four only traceDepth goes back to 0.
    g().trigUnits = 314;
    g().traceFrequency = 7;
    g().traceCount = 5;
    g().traceDepth = 3;
    nextScratchColumn = 12;
    // Gives scratch column 0 a length of at least 1, so the length 0 after the set-up shows that
    // the store was emptied.
    DwPutScratchCell(g().scratchStore, _DWGETDWREPRESENTATION(1.0L), 0, 0, 1);
    ASSERT_EQ(EVSETUPFORSCALARS(), 0);
    EXPECT_EQ(g().trigUnits, 314);
    EXPECT_EQ(g().traceFrequency, 7);
    EXPECT_EQ(g().traceCount, 5);
    EXPECT_EQ(g().traceDepth, 0);
    EXPECT_EQ(nextScratchColumn, 0);
    EXPECT_EQ(DwColumnLength(g().scratchStore, 0), 0);
}

TEST_F(Setup, RegisteredWriterAndTraceCallback) {
    EXPECT_EQ(EVSETLVALFUNC(recordingWriter), 0);
    EXPECT_EQ(g().lvalWriter, &recordingWriter);
    // Null is accepted and stored as null; it isn't replaced by NullLvalWriter, which the scalar
    // set-up installs.
    EXPECT_EQ(EVSETLVALFUNC(nullptr), 0);
    EXPECT_EQ(g().lvalWriter, nullptr);
    EXPECT_EQ(EVSETTRACEFUNC(quietTrace), 0);
    EXPECT_EQ(g().traceCallback, &quietTrace);
    EXPECT_EQ(EVSETTRACEFUNC(nullptr), 0);
    EXPECT_EQ(g().traceCallback, nullptr);
}

TEST_F(Setup, CleanupEmptiesTheSymbolTable) {
    defineX();
    EXPECT_EQ(EVCLEANUP(), 0);
    EXPECT_EQ(g().symbolHead, nullptr);
}

} // namespace
