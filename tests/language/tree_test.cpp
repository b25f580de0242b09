// Expression trees: freeing and copying by the ownership of each kind, generated names
// and text copies.
#include <gtest/gtest.h>

#include <cstring>

#include "language/tree.h"
#include "language_support.h"
#include "support/heap.h"
#include "support_files/recorded_boxes.h"

namespace {

// Checks how expression trees are copied and freed, with ownership as the main concern: a copy has
// its own nodes and texts but shares the symbol entries. Trees come from parse() and exprOf(), and
// the allocation count is compared around the copying. A copy that fails part-way must bring the
// count back and leave the source usable. Generated names and text copies are checked at the end.
class TreeTest : public ParseTest {};

TEST_F(TreeTest, NewNodeIsEmptyAndZeroed) {
    ExprNode *node = AllocNode(NODE_ADD);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->kind, NODE_ADD);
    EXPECT_EQ(node->valueKind, VALUE_EMPTY);
    EXPECT_EQ(node->left, nullptr);
    EXPECT_EQ(node->right, nullptr);
    EXPECT_EQ(node->extraWord, nullptr);
    FreeExpr(node);
    // Null is an accepted argument.
    FreeExpr(nullptr);
}

TEST_F(TreeTest, CopyOfACallSharesTheSymbolAndOwnsItsArguments) {
    ASSERT_EQ(parse("y = f(a + 1, \"t\") * -(b)"), 0);
    ExprNode *source = exprOf("y");
    long live = LiveAllocations();
    ExprNode *copy = EVCOPYNEWEXPR(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Shape(copy), Shape(source));
    EXPECT_NE(copy->left, source->left);                     // the call, copied
    EXPECT_EQ(copy->left->symbol, source->left->symbol);     // its function, shared
    EXPECT_NE(copy->left->right, source->left->right);       // its arguments, copied
    // From the call, right is the argument list, the next right its second element, and left the
    // expression in it: the text "t".
    ExprNode *text = copy->left->right->right->left;
    EXPECT_NE(text->text, source->left->right->right->left->text);
    EXPECT_EQ(std::memcmp(&text->range, &source->left->right->right->left->range, sizeof(RangeRef)), 0);
    EXPECT_EQ(copy->right->right->kind, source->right->right->kind); // the parentheses bit
    EXPECT_GT(LiveAllocations(), live);
    FreeExpr(copy);
    EXPECT_EQ(LiveAllocations(), live);
    // Had the copy shared nodes or texts with the source, freeing it would have damaged them.
    EXPECT_EQ(Shape(source), "(f((a + 1),\"t) * (-b))");
}

TEST_F(TreeTest, CopyOfAKindOutsideTheTableFailsWithABox) {
    BoxRecorder boxes;
    // FreeExpr takes this kind but copying does not, and the box names it by its number.
    ExprNode *bound = AllocNode(NODE_BOUND_COPY);
    EXPECT_EQ(EVCOPYNEWEXPR(bound), nullptr);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].owner, 0);
    EXPECT_EQ(boxes.boxes[0].text, "Unknown node type 156\n");
    EXPECT_EQ(boxes.boxes[0].caption, "Error");
    EXPECT_EQ(boxes.boxes[0].style, MB_OK | MB_ICONEXCLAMATION);
    FreeExpr(bound);
}

TEST_F(TreeTest, FailedCopyFreesItsPartAndNeverTheSource) {
    BoxRecorder boxes;
    ASSERT_EQ(parse("y = a * (b + 2) - c"), 0);
    ExprNode *source = exprOf("y");
    // Hide the source's children behind a node of unknown kind.
    ExprNode *sum = source->left->right;
    ExprNode *odd = AllocNode(200);
    odd->left = sum;
    // The copy meets the odd node below the root, so nodes may already have been made that have to
    // be freed again.
    source->left->right = odd;
    long live = LiveAllocations();
    EXPECT_EQ(EVCOPYNEWEXPR(source), nullptr);
    EXPECT_EQ(LiveAllocations(), live);
    source->left->right = sum;
    // Frees the one node only; its left child belongs to the source again.
    LibFree(odd);
    EXPECT_EQ(Shape(source), "((a * (b + 2)) - c)");
}

TEST_F(TreeTest, CopyWithoutMemoryFreesWhatItMade) {
    ASSERT_EQ(parse("y = {1, \"two\", x[3]} + g(-x) ^ 2"), 0);
    ExprNode *source = exprOf("y");
    long live = LiveAllocations();
    int failures = 0;
    // Lets the first allocation fail, then the second, and so on, until a copy succeeds. The
    // number of failures is thus the number of allocations in a full copy, and a change in what is
    // copied changes it.
    for (long n = 1;; ++n) {
        SetAllocationFailure(n);
        ExprNode *copy = EVCOPYNEWEXPR(source);
        SetAllocationFailure(0);
        if (copy) {
            EXPECT_EQ(Shape(copy), Shape(source));
            FreeExpr(copy);
            break;
        }
        ++failures;
        EXPECT_EQ(LiveAllocations(), live) << n;
    }
    EXPECT_EQ(failures, 19); // 15 nodes and the source texts of 4 constants
    EXPECT_EQ(LiveAllocations(), live);
}

// Compares two successive names, such as "_7" and "_8", since the counter may have moved before
// this test.
TEST_F(TreeTest, UniqueNamesCountUp) {
    std::string first = MakeUniqueName();
    std::string second = MakeUniqueName();
    ASSERT_EQ(first[0], '_');
    EXPECT_EQ(second, "_" + std::to_string(std::stoi(first.substr(1)) + 1));
}

TEST_F(TreeTest, CopyTextTakesThePrefixOrRecordsOutOfMemory) {
    // The length counts characters without the terminating zero, which CopyText adds. The caller
    // owns the result.
    char *copy = CopyText(currentContext, "abcdef", 3);
    EXPECT_STREQ(copy, "abc");
    LibFree(copy);
    SetAllocationFailure(1);
    EXPECT_EQ(CopyText(currentContext, "abcdef", 3), nullptr);
    SetAllocationFailure(0);
    EXPECT_EQ(lastError().errorClass, 1);
    EXPECT_EQ(lastError().code, 33794);
}

} // namespace
