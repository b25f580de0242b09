// The symbol table: look-up, appending and prepending, iteration, codes, removal and
// freeing, through the exports and the internal operations.
#include <gtest/gtest.h>

#include <cstring>

#include "language/symbols.h"
#include "language/tree.h"
#include "language_support.h"
#include "support/heap.h"

namespace {

// Exercises the symbol table of the current context, a linked list with a head and a tail in which
// name and kind together identify an entry. Exported defines append and CreateSymbol prepends;
// look-up, iteration and removal are then checked against the resulting order. The failure codes
// recur: 33795 for not found or no more entries, 33796 for an entry that exists already, 33798 for
// an unknown kind, 33794 for lack of memory.
class SymbolTest : public ParseTest {
protected:
    EvalGlobals *g() { return currentContext; }
    // Meant for new names: a repeated one fails the expectation, though the test goes on with the
    // entry returned.
    SymbolEntry *define(const char *name, uint16_t kind) {
        SymbolEntry *entry = nullptr;
        EXPECT_EQ(EVDEFINESYMBOL(name, kind, &entry), 0) << name;
        return entry;
    }
    // Makes a name for CreateSymbol. Who frees it depends on the kind: the test with a binding
    // does so itself, the one with a variable leaves it to EVKILLSYMBOLTABLE.
    static char *heapName(const char *name) {
        return CopyText(currentContext, name, static_cast<uint16_t>(std::strlen(name)));
    }
};

TEST_F(SymbolTest, OneNameMayBeAVariableAndAFunction) {
    SymbolEntry *variable = define("x", SYMBOL_VARIABLE);
    SymbolEntry *function = define("x", SYMBOL_FUNCTION);
    EXPECT_NE(variable, function);
    EXPECT_EQ(symbol("x", SYMBOL_VARIABLE), variable);
    EXPECT_EQ(symbol("x", SYMBOL_FUNCTION), function);
    // table() gives "name:kind" in list order; 129 is a variable, 133 a function.
    EXPECT_EQ(table(), (std::vector<std::string>{"x:129", "x:133"}));
}

TEST_F(SymbolTest, NamesCompareCaseSensitively) {
    define("x", SYMBOL_VARIABLE);
    // Starts as a non-null dummy, so the null found afterwards proves that a failed look-up clears
    // the result.
    SymbolEntry *out = reinterpret_cast<SymbolEntry *>(1);
    EXPECT_EQ(EVGETSYMBOL("X", SYMBOL_VARIABLE, &out, 0), 33795);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(EVGETSYMBOL("x", SYMBOL_BUILTIN, &out, 0), 33795);
}

TEST_F(SymbolTest, SecondDefineReturnsTheExistingEntryAndKeepsNoText) {
    SymbolEntry *first = define("x", SYMBOL_VARIABLE);
    // Counted after the first define, so a name copy kept by the second would show.
    long live = LiveAllocations();
    char caller[] = "x";
    SymbolEntry *out = nullptr;
    EXPECT_EQ(EVDEFINESYMBOL(caller, SYMBOL_VARIABLE, &out), 33796);
    EXPECT_EQ(out, first);
    // The existing entry keeps its own name and does not take over the caller's buffer.
    EXPECT_NE(first->name, caller);
    EXPECT_EQ(LiveAllocations(), live);
}

TEST_F(SymbolTest, DefinesAppendAndCreatePrepends) {
    define("a", SYMBOL_VARIABLE);
    define("b", SYMBOL_VARIABLE);
    SymbolEntry *c = nullptr;
    ASSERT_EQ(CreateSymbol(g(), heapName("c"), SYMBOL_BINDING, &c), 0);
    EXPECT_EQ(table(), (std::vector<std::string>{"c:134", "a:129", "b:129"}));
    // Prepending to a filled table moves the head and must leave the tail at b.
    EXPECT_EQ(g()->symbolHead, c);
    EXPECT_EQ(std::string(g()->symbolTail->name), "b");
    EXPECT_EQ(c->flags, 0);
    EXPECT_EQ(c->code, 0);
    // A binding borrows its name; free it ourselves.
    char *name = c->name;
    // The name pointer was fetched before this call because the entry must not be read after its
    // removal.
    EXPECT_EQ(RemoveSymbol(g(), "c", SYMBOL_BINDING), 0);
    LibFree(name);
}

// With an empty table, prepending has to set the tail too and appending the head too. Killing the
// table must clear both, or the next define would link to a freed entry.
TEST_F(SymbolTest, FirstEntryOfAnEmptyTableIsHeadAndTailInEitherMode) {
    SymbolEntry *p = nullptr;
    ASSERT_EQ(CreateSymbol(g(), heapName("p"), SYMBOL_VARIABLE, &p), 0);
    EXPECT_EQ(g()->symbolHead, p);
    EXPECT_EQ(g()->symbolTail, p);
    EXPECT_EQ(EVKILLSYMBOLTABLE(), 0);
    EXPECT_EQ(g()->symbolHead, nullptr);
    EXPECT_EQ(g()->symbolTail, nullptr);
    SymbolEntry *a = define("a", SYMBOL_VARIABLE);
    EXPECT_EQ(g()->symbolHead, a);
    EXPECT_EQ(g()->symbolTail, a);
}

TEST_F(SymbolTest, IterationVisitsEveryEntryThenStops) {
    define("a", SYMBOL_VARIABLE);
    define("f", SYMBOL_FUNCTION);
    define("b", SYMBOL_VARIABLE);
    // Null means start at the head. The end sets the cursor back to null, so one more call would
    // begin again.
    SymbolEntry *cursor = nullptr;
    EXPECT_EQ(EVGETNEXTSYMBOL(&cursor), 0);
    EXPECT_EQ(EVGETNEXTSYMBOL(&cursor), 0);
    EXPECT_EQ(EVGETNEXTSYMBOL(&cursor), 0);
    EXPECT_STREQ(cursor->name, "b");
    EXPECT_EQ(EVGETNEXTSYMBOL(&cursor), 33795);
    EXPECT_EQ(cursor, nullptr);
}

TEST_F(SymbolTest, IterationStopsAtAnEntryOfUnknownKind) {
    SymbolEntry *odd = define("odd", SYMBOL_VARIABLE);
    define("b", SYMBOL_VARIABLE);
    // The kind of the entry under the cursor is checked before the step, so the cursor stays where
    // it was.
    odd->kind = 77;
    SymbolEntry *cursor = odd;
    EXPECT_EQ(EVGETNEXTSYMBOL(&cursor), 33798);
    EXPECT_EQ(cursor, odd);
    // Put back because freeing an entry of unknown kind is itself an internal error.
    odd->kind = SYMBOL_VARIABLE;
}

// With the mark as last argument the search begins at the marked entry, inclusive: m and y are
// found, the earlier x is not. If no entry is marked, nothing is found.
TEST_F(SymbolTest, ScopeMarkStartsTheLookUp) {
    SymbolEntry *out = nullptr;
    define("x", SYMBOL_VARIABLE);
    EXPECT_EQ(EVGETSYMBOL("x", SYMBOL_VARIABLE, &out, SYMBOL_SCOPE_MARK), 33795);
    SymbolEntry *marked = define("m", SYMBOL_VARIABLE);
    SymbolEntry *later = define("y", SYMBOL_VARIABLE);
    marked->flags |= SYMBOL_SCOPE_MARK;
    EXPECT_EQ(EVGETSYMBOL("x", SYMBOL_VARIABLE, &out, SYMBOL_SCOPE_MARK), 33795);
    EXPECT_EQ(EVGETSYMBOL("y", SYMBOL_VARIABLE, &out, SYMBOL_SCOPE_MARK), 0);
    EXPECT_EQ(out, later);
    EXPECT_EQ(EVGETSYMBOL("m", SYMBOL_VARIABLE, &out, SYMBOL_SCOPE_MARK), 0);
    EXPECT_EQ(out, marked);
}

TEST_F(SymbolTest, CodesAreTheHostsToKeep) {
    SymbolEntry *x = define("x", SYMBOL_VARIABLE);
    EXPECT_EQ(EVGETSYMBOLCODE(x), 0);
    EXPECT_EQ(EVSETSYMBOLCODE(x, 4711), 4711);
    EXPECT_EQ(EVGETSYMBOLCODE(x), 4711);
}

TEST_F(SymbolTest, PrintingTheTableDoesNothing) {
    define("x", SYMBOL_VARIABLE);
    EXPECT_EQ(EVPRINTSYMBOLTABLE(1, 2), 0);
    EXPECT_EQ(table(), (std::vector<std::string>{"x:129"}));
}

// Takes away the last entry, then the first, then the sole one left. After c is gone the tail must
// step back to b, since later defines append there.
TEST_F(SymbolTest, RemovingKeepsTheTailRight) {
    define("a", SYMBOL_VARIABLE);
    SymbolEntry *b = define("b", SYMBOL_VARIABLE);
    define("c", SYMBOL_VARIABLE);
    EXPECT_EQ(RemoveSymbol(g(), "c", SYMBOL_VARIABLE), 0);
    EXPECT_EQ(g()->symbolTail, b);
    EXPECT_EQ(RemoveSymbol(g(), "c", SYMBOL_VARIABLE), 33795);
    EXPECT_EQ(RemoveSymbol(g(), "a", SYMBOL_VARIABLE), 0);
    EXPECT_EQ(g()->symbolHead, b);
    EXPECT_EQ(RemoveSymbol(g(), "b", SYMBOL_VARIABLE), 0);
    EXPECT_EQ(g()->symbolHead, nullptr);
    EXPECT_EQ(g()->symbolTail, nullptr);
}

TEST_F(SymbolTest, NextVariableToEvaluateSkipsReferencedAndOtherKinds) {
    define("a", SYMBOL_VARIABLE)->flags |= SYMBOL_REFERENCED;
    define("f", SYMBOL_FUNCTION);
    SymbolEntry *b = define("b", SYMBOL_VARIABLE);
    define("c", SYMBOL_VARIABLE)->flags |= SYMBOL_REFERENCED;
    // From null the search passes a, which is referenced, and f, a function, and stops at b. The
    // next call passes c and ends with a null cursor.
    SymbolEntry *cursor = nullptr;
    EXPECT_EQ(NextVariableToEvaluate(g(), &cursor), 0);
    EXPECT_EQ(cursor, b);
    EXPECT_EQ(NextVariableToEvaluate(g(), &cursor), 33795);
    EXPECT_EQ(cursor, nullptr);
}

TEST_F(SymbolTest, FreeingAnEntryOfUnknownKindIsAnInternalError) {
    // A local entry that is in no table; the call must record the error without freeing it.
    SymbolEntry entry = {};
    entry.kind = 99;
    KillSymbolStuff(g(), &entry);
    EXPECT_EQ(lastError().errorClass, 2);
    EXPECT_EQ(lastError().code, 33798);
    EXPECT_EQ(lastError().text, "_EVKillSymbolStuff");
}

TEST_F(SymbolTest, DefineWithoutMemoryLeavesTheTableAsItWas) {
    define("a", SYMBOL_VARIABLE);
    long live = LiveAllocations();
    // Failure 2 strikes when the name copy already exists, so the unchanged allocation count shows
    // that the copy was released.
    for (long n : {1L, 2L}) { // the name copy, then the entry
        SetAllocationFailure(n);
        SymbolEntry *out = nullptr;
        EXPECT_EQ(EVDEFINESYMBOL("b", SYMBOL_VARIABLE, &out), 2) << n;
        // Switched off before the checks, so that they do not run into the failure themselves.
        SetAllocationFailure(0);
        EXPECT_EQ(lastError().errorClass, 2);
        EXPECT_EQ(lastError().code, 33794);
        EXPECT_EQ(LiveAllocations(), live);
        EXPECT_EQ(table(), (std::vector<std::string>{"a:129"}));
    }
}

// Parsing keeps the entries already present and appends its own names behind them.
TEST_F(SymbolTest, ValuesSetFromOutsideComeBeforeParsedNames) {
    ASSERT_EQ(EVSETVARIABLE("x", 2.0L), 0);
    ASSERT_EQ(parse("y = 1"), 0);
    EXPECT_EQ(table(), (std::vector<std::string>{"x:129", "y:129"}));
}

} // namespace
