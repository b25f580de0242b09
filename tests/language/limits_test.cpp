// Limits: the deepest trees the parser builds (parsed, copied and freed without deep
// machine stacks), and every allocation failure of a parse reported without a leak.
#include <gtest/gtest.h>

#include <string>

#include "state/globals.h"
#include "language/tree.h"
#include "language_support.h"
#include "support/heap.h"

namespace {

class LimitsTest : public ParseTest {};

// x = 1+1+...: 200,000 terms over lines of 100, so every offset fits 16 bits.
std::string longChain(const std::string &head, const std::string &term, int terms) {
    // With three terms this gives head + "1+1+1". A line of 100 further terms of one character is
    // about 200 characters long.
    std::string text = head + term;
    for (int i = 1; i < terms; ++i) {
        text += "+" + term;
        if (i % 100 == 0) text += "\r\n";
    }
    return text;
}

TEST_F(LimitsTest, LongChainParsesCopiesAndFrees) {
    constexpr int kTerms = 200000;
    // The count of live allocations is taken before parsing and compared at the very end, so tree,
    // copy and symbol table must all be gone by then.
    long start = LiveAllocations();
    ASSERT_EQ(parse(longChain("x = ", "1", kTerms)), 0);
    ExprNode *chain = exprOf("x");
    int depth = 0;
    // Addition groups to the left, so each node's left side holds everything before it: 200,000
    // terms make 199,999 nested additions. The loop walks them without recursion.
    for (ExprNode *n = chain; n->kind == NODE_ADD; n = n->left) ++depth;
    EXPECT_EQ(depth, kTerms - 1);

    ExprNode *copy = EVCOPYNEWEXPR(chain);
    ASSERT_NE(copy, nullptr);
    int copied = 0;
    for (ExprNode *n = copy; n->kind == NODE_ADD; n = n->left) ++copied;
    EXPECT_EQ(copied, kTerms - 1);
    // The copy belongs to the test and is freed here; the original belongs to its symbol and goes
    // with the table.
    FreeExpr(copy);
    EXPECT_EQ(EVKILLSYMBOLTABLE(), 0);
    EXPECT_EQ(LiveAllocations(), start);
}

// Positions are 16-bit: what does not fit is refused at its place, never cut short.
TEST_F(LimitsTest, LinesAndTextsBeyondTheLimitsAreRefusedWithTheirPlace) {
    // The loop below goes from 5 characters in steps of 2. At 32767 it adds once more and stops at
    // 32769, and the refusal is placed at column 32767.
    std::string longLine = "x = 1";
    while (longLine.size() <= 32767) longLine += "+1";
    std::string manyLines = "y = 1";
    // Adds 32,767 lines to the first, so the last has index 32767, which is the line reported.
    for (int i = 0; i < 32767; ++i) manyLines += "\r\n+1";
    struct Case {
        const std::string *text;
        uint16_t line, column;
    } cases[] = {{&longLine, 0, 32767}, {&manyLines, 32767, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(EVPARSEMULTILINESTRING(c.text->c_str()), 1);
        int16_t errorClass = 0;
        uint16_t code = 0;
        EVEXAMINEERROR(&errorClass, &code, nullptr);
        EXPECT_EQ(errorClass, 1);
        EXPECT_EQ(code, 33803);
        uint16_t line = 0, column = 0;
        EXPECT_EQ(EVPARSEERRORLOC(&line, &column), 1);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(column, c.column);
        // A refused text defines nothing, not even the x or y at its beginning.
        EXPECT_EQ(currentContext->symbolHead, nullptr);
    }
}

TEST_F(LimitsTest, LongFunctionBodyLosesEveryCachedReference) {
    // The variable a exists before the function that names it 200,000 times. A reference inside a
    // function body must not keep a cached expression.
    ASSERT_EQ(parse("a = 1 " + longChain("f(p) = ", "a", 200000)), 0);
    ExprNode *n = symbol("f", SYMBOL_FUNCTION)->expr;
    for (; n->kind == NODE_ADD; n = n->left) ASSERT_EQ(n->right->cachedExpr, nullptr);
    // The walk ends at the leftmost a, which is no addition and so wasn't covered by the loop.
    EXPECT_EQ(n->cachedExpr, nullptr);
}

// A transform with every kind of node and statement.
const char *kMidSized =
    "f(a, b) = a * b + sqrt(a) ' a note\r\n"
    "y = f(2, 3) ^ -1 + {1, 2, 3}[2] - (not x .LE. 4 and z or 0)\r\n"
    "col(1) = y / 2\r\n"
    "put z into col(2)\r\n"
    "z = \"text\" + 1.5e3 x = -y\r\n";

TEST_F(LimitsTest, EveryAllocationFailureIsReportedAndLeaksNothing) {
    long start = LiveAllocations();
    int failures = 0;
    // Each pass makes the nth allocation fail. The first n greater than the number of allocations
    // a parse needs lets it succeed and ends the loop; 10000 only bounds a run that doesn't get
    // there.
    for (long n = 1; n < 10000; ++n) {
        SetAllocationFailure(n);
        int16_t result = EVPARSEMULTILINESTRING(kMidSized);
        // Switched off before the checks, so that they and the clean-up can allocate.
        SetAllocationFailure(0);
        if (result == 0) break;
        ++failures;
        SCOPED_TRACE(n);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(lastError().code, 33794);
        EXPECT_TRUE(lastError().errorClass == 1 || lastError().errorClass == 2);
        // Symbols built before the failure stay in the table, so they are removed before the leak
        // check and before the next pass.
        EXPECT_EQ(EVKILLSYMBOLTABLE(), 0);
        EXPECT_EQ(LiveAllocations(), start);
    }
    // Guards against a loop that ends early without having tested much. It also shows that the
    // 40th allocation, failed below, does take place during the parse.
    EXPECT_GT(failures, 50);
    EXPECT_EQ(lastError().code, 0);
    EXPECT_EQ(table().size(), 9u);
    // The same after the reset of a set-up.
    SetAllocationFailure(40);
    EXPECT_EQ(EVPARSEMULTILINESTRING(kMidSized), 1);
    SetAllocationFailure(0);
    // Here the set-up has to free the half-built table; the test doesn't empty it itself.
    EXPECT_EQ(EVSETUPFORSCALARS(), 0);
    EXPECT_EQ(LiveAllocations(), start);
}

} // namespace
