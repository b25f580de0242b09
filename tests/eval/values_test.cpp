// The value model: the missing value, appending, reading, shaping, sizes and indexed
// access over scalars, scratch columns and blocks, and the exported conversions.
#include <cmath>
#include <functional>
#include <limits>

#include "eval/eval_fixture.h"

namespace {

using evaltest::EvalTest;
using evaltest::RenderCell;
using evaltest::RenderValue;

// Fixture whose helpers build values through the same AppendValue and ShapeResult calls that the
// tests examine, so a fault in either shows up as a failure inside a helper too. Scratch columns
// are handed out from the shared counter nextScratchColumn, so each column or block built moves
// the numbers that later ones get.
class Values : public EvalTest {
protected:
    static DwCell number(long double x) { return NumberToCell(x); }

    // An empty descriptor is the required starting point: AppendValue decides from the current
    // kind whether to make a scalar, start a column or extend one.
    RangeRef empty() {
        RangeRef r;
        MakeEmptyDescriptor(&r);
        return r;
    }

    // A scratch column holding the given numbers.
    RangeRef column(std::initializer_list<long double> xs) {
        // One number leaves a scalar, since a column is allocated only at the second append;
        // column({1}) is therefore how the tests obtain a scalar.
        RangeRef r = empty();
        for (long double x : xs) EXPECT_EQ(AppendValue(g(), &r, number(x)), 0);
        return r;
    }

    // A scratch block of the given size, filled column by column with 1, 2, 3, ...
    RangeRef block(uint16_t width, uint16_t height) {
        // The shape descriptor only lends its size and holds no cells. Its ends are exclusive, so
        // starting from 0 they equal the width and height; ShapeResult then reserves the real
        // columns for r.
        RangeRef shape = empty();
        shape.valueKind = VALUE_SCRATCH_BLOCK;
        shape.payload.block = {0, 0, width, height, 0, 0, 0, 0};
        RangeRef r = empty();
        ShapeResult(&r, &shape, nullptr, nullptr, nullptr);
        // With width 2 and height 3, column 0 gets 1 2 3 and column 1 gets 4 5 6, so the element
        // at (column, row) is column * height + row + 1.
        for (int i = 1; i <= width * height; ++i) EXPECT_EQ(AppendValue(g(), &r, number(i)), 0);
        return r;
    }

    // Takes the value by reference because every read advances the position kept in the
    // descriptor. A height of 0 reads a block without padding.
    std::string read(RangeRef &r, uint16_t height = 0) { return RenderCell(*ReadNext(g(), &r, height)); }
};

TEST_F(Values, TheMissingValueHasAllEightyBitsSet) {
    long double m = MissingValue();
    // The bits are compared because a NaN is unequal to itself, so an ordinary equality check
    // could not succeed.
    EXPECT_TRUE(evaltest::HasMissingPattern(m));
    EXPECT_TRUE(IsMissing(m));
    // Any NaN counts as missing; infinities do not.
    EXPECT_TRUE(IsMissing(std::numeric_limits<long double>::quiet_NaN()));
    EXPECT_TRUE(IsMissing(-std::numeric_limits<long double>::quiet_NaN()));
    EXPECT_FALSE(IsMissing(std::numeric_limits<long double>::infinity()));
    EXPECT_FALSE(IsMissing(0.0L));
    // As a cell it holds no number and converts back to the same bits.
    DwCell cell = MissingCell();
    EXPECT_FALSE(HoldsNumber(cell));
    EXPECT_TRUE(evaltest::HasMissingPattern(_DWGETNUMERICREPRESENTATION(cell)));
}

TEST_F(Values, AppendingGrowsEmptyToScalarToScratchColumn) {
    // A known counter makes the allocation visible: the scalar takes no column, the second append
    // takes 7, and the third stays in it, leaving the counter at 8.
    nextScratchColumn = 7;
    RangeRef r = empty();
    ASSERT_EQ(AppendValue(g(), &r, number(1)), 0);
    EXPECT_EQ(r.valueKind, VALUE_SCALAR);
    EXPECT_EQ(EVRANGESIZE(&r), 1);
    // A scalar gives its cell at every read and never has more.
    EXPECT_EQ(read(r), "1");
    EXPECT_EQ(read(r), "1");
    EXPECT_FALSE(HasMore(g(), &r));
    // Growing past one element has to carry the scalar's 1 into row 0 before 2 goes to row 1; the
    // rendered column at the end shows that it was not lost.
    ASSERT_EQ(AppendValue(g(), &r, number(2)), 0);
    ASSERT_EQ(AppendValue(g(), &r, number(3)), 0);
    EXPECT_EQ(r.valueKind, VALUE_SCRATCH_COLUMN);
    EXPECT_EQ(r.payload.column.column, 7); // newly allocated, first element at row 0
    EXPECT_EQ(r.payload.column.firstRow, 0);
    EXPECT_EQ(nextScratchColumn, 8);
    EXPECT_EQ(RenderValue(g(), r), "col(1 2 3)");
}

TEST_F(Values, AScratchColumnReadsMissingPastItsEnd) {
    RangeRef r = column({4, 5});
    EXPECT_TRUE(HasMore(g(), &r));
    EXPECT_EQ(read(r), "4");
    EXPECT_EQ(read(r), "5");
    EXPECT_FALSE(HasMore(g(), &r));
    EXPECT_EQ(read(r), "missing");
    RewindValue(g(), &r);
    EXPECT_EQ(read(r), "4");
}

TEST_F(Values, ABlockIsReadColumnByColumnAndPaddedToAHeight) {
    RangeRef r = block(2, 3);
    std::string cells;
    // Ten reads are two columns of five rows: rows 3 and 4 lie below the block's three and come
    // back empty. Only the eleventh read is past the last column, and that gives missing instead
    // of empty.
    for (int i = 0; i < 10; ++i) cells += read(r, 5) + " ";
    EXPECT_EQ(cells, "1 2 3 empty empty 4 5 6 empty empty ");
    EXPECT_FALSE(HasMore(g(), &r));
    EXPECT_EQ(read(r, 5), "missing");
}

TEST_F(Values, BlockSizeAndElementAt) {
    RangeRef r = block(2, 3);
    EXPECT_EQ(EVRANGESIZE(&r), 6);
    EXPECT_EQ(RenderCell(*ElementAt(g(), &r, 1, 2)), "6");
    // Each index is checked against its own dimension. Row 3 of column 0 must not run on into
    // column 1, where a flat offset of 3 would find the value 4.
    EXPECT_EQ(RenderCell(*ElementAt(g(), &r, 2, 0)), "missing");
    EXPECT_EQ(RenderCell(*ElementAt(g(), &r, 0, 3)), "missing");
    DwCell out;
    EXPECT_EQ(EVINDEXEDGETNUM(&r, 0, 1, &out), &out);
    EXPECT_EQ(RenderCell(out), "2");
    // A full block stores nothing more.
    EXPECT_EQ(AppendValue(g(), &r, number(99)), 0);
    // The refused append still returned 0, so the status alone does not tell a caller whether the
    // number was stored.
    EXPECT_EQ(RenderValue(g(), r), "block2x3(1 2 3 4 5 6)");
}

TEST_F(Values, ShapeResultTakesTheLargestBlock) {
    RangeRef wide = block(3, 1);
    RangeRef tall = block(1, 4);
    RangeRef scalar = column({1});
    RangeRef r = empty();
    // Preset to 9 so that the zeros below prove the call writes both outputs even when neither
    // operand is a block.
    uint16_t width = 9;
    uint32_t height = 9;
    ShapeResult(&r, &scalar, &scalar, &width, &height);
    EXPECT_EQ(r.valueKind, VALUE_EMPTY); // no block operand: the shape stays
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    // Read after the operands are built, because they used up columns themselves. Width and height
    // are maximised separately: 3x1 and 1x4 give 3x4, larger than either, and reserve three
    // columns.
    uint16_t first = nextScratchColumn;
    ShapeResult(&r, &wide, &tall, &width, &height);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(r.valueKind, VALUE_SCRATCH_BLOCK);
    EXPECT_EQ(r.payload.block.firstColumn, first);
    EXPECT_EQ(r.payload.block.endColumn, first + 3);
    EXPECT_EQ(nextScratchColumn, first + 3);
}

TEST_F(Values, PairHasMoreFollowsTheOperandFamilies) {
    RangeRef scalar = column({1});
    RangeRef shortColumn = column({1, 2});
    RangeRef longColumn = column({1, 2, 3});
    RangeRef blk = block(2, 2);
    // The checks depend on the read positions, so their order matters. Exhausting the short column
    // here sets up the two cases below: another column keeps the pair going, a block does not.
    ReadNext(g(), &shortColumn, 0);
    ReadNext(g(), &shortColumn, 0); // exhausted
    EXPECT_TRUE(PairHasMore(g(), &scalar, &longColumn));
    EXPECT_FALSE(PairHasMore(g(), &scalar, &scalar));
    EXPECT_TRUE(PairHasMore(g(), &shortColumn, &longColumn)); // runs to the longer one
    EXPECT_TRUE(PairHasMore(g(), &longColumn, &scalar));
    EXPECT_FALSE(PairHasMore(g(), &shortColumn, &blk)); // stops with the column
    EXPECT_TRUE(PairHasMore(g(), &blk, &longColumn));
    ReadNext(g(), &blk, 0);
    ReadNext(g(), &blk, 0); // into the second column
    // The long column is still unread, yet the pair ends: two reads of a 2x2 block use up its
    // first column, and that is what bounds a column paired with a block.
    EXPECT_FALSE(PairHasMore(g(), &longColumn, &blk)); // past the block's first column
    EXPECT_FALSE(PairHasMore(g(), nullptr, &longColumn));
    RangeRef none = empty();
    // A null operand just ends the pair, but an empty one also records an internal error, under
    // the same tag HasMore uses.
    EXPECT_FALSE(PairHasMore(g(), &none, &longColumn));
    EXPECT_EQ(lastError().text, "EVM");
}

TEST_F(Values, InitRangeFillsWithCopies) {
    RangeRef r = empty();
    ASSERT_EQ(EVINITRANGE(&r, 4, 2.5L), 0);
    EXPECT_EQ(RenderValue(g(), r), "col(2.5 2.5 2.5 2.5)");
    uint16_t columnBefore = r.payload.column.column;
    ASSERT_EQ(EVINITRANGE(&r, 2, 1), 0); // the same column refilled from its top
    EXPECT_EQ(RenderValue(g(), r), "col(1 1)");
    EXPECT_EQ(r.payload.column.column, columnBefore);
    // The count picks the kind: one copy collapses the column to a scalar, and none leaves the
    // value empty.
    ASSERT_EQ(EVINITRANGE(&r, 1, 3), 0);
    EXPECT_EQ(RenderValue(g(), r), "3");
    ASSERT_EQ(EVINITRANGE(&r, 0, 3), 0);
    EXPECT_EQ(RenderValue(g(), r), "none");
}

TEST_F(Values, IndexedPutGrowsAColumn) {
    RangeRef r = column({1, 2, 3});
    ASSERT_EQ(EVINDEXEDPUTNUMBER(&r, 0, 3, number(4)), 0);
    EXPECT_EQ(EVRANGESIZE(&r), 4);
    // Writing at row 5 of a four-element column skips row 4, which becomes an empty cell and
    // counts towards the size of 6.
    ASSERT_EQ(EVINDEXEDPUTNUMBER(&r, 0, 5, number(6)), 0);
    EXPECT_EQ(EVRANGESIZE(&r), 6);
    EXPECT_EQ(RenderValue(g(), r), "col(1 2 3 4 empty 6)");
    RangeRef s = column({1});
    // On a scalar the row is ignored: index 9 replaces the only cell and does not grow the value
    // into a column.
    ASSERT_EQ(EVINDEXEDPUTNUMBER(&s, 0, 9, number(8)), 0);
    EXPECT_EQ(RenderValue(g(), s), "8");
}

TEST_F(Values, ClearingKeepsConstantsAndScratchColumnNumbers) {
    ASSERT_EQ(EVSETVARIABLE("k", 5), 0);
    ExprNode *constant = variable("k")->expr;
    // Clearing reports success but leaves the number, which is the constant's own definition and
    // could not be computed again.
    EXPECT_EQ(ClearValue(g(), &constant->range), 0);
    EXPECT_EQ(RenderValue(g(), constant->range), "5");

    RangeRef r = column({1, 2});
    // A cleared column stays a column with no rows and keeps its number, so the next append
    // refills it without taking another from the counter. A scalar has no column to keep and
    // becomes empty.
    uint16_t columnBefore = r.payload.column.column;
    EXPECT_EQ(ClearValue(g(), &r), 0);
    EXPECT_EQ(RenderValue(g(), r), "col()");
    EXPECT_EQ(r.payload.column.column, columnBefore);
    ASSERT_EQ(AppendValue(g(), &r, number(9)), 0);
    EXPECT_EQ(RenderValue(g(), r), "col(9)");

    RangeRef scalar = column({1});
    EXPECT_EQ(ClearValue(g(), &scalar), 0);
    EXPECT_EQ(scalar.valueKind, VALUE_EMPTY);
}

TEST_F(Values, Conversions) {
    EXPECT_EQ(_DWGETNUMERICREPRESENTATION(*_DWGETDWREPRESENTATION(2.5L)), 2.5L);
    DwCell text;
    DwTextToCell("abc", &text);
    EXPECT_TRUE(evaltest::HasMissingPattern(_DWGETNUMERICREPRESENTATION(text)));
    DwCell out;
    EXPECT_EQ(DWGETDWFORM(-7.25L, &out), &out);
    EXPECT_EQ(RenderCell(out), "-7.25");
    // 80 bits survive the round trip.
    long double fine = 1.0L + 0x1p-63L;
    // For 1.0 the lowest bit of the 64-bit significand is worth 2^-63. A detour through double,
    // with 53 bits, would round the sum back to 1 and fail here.
    EXPECT_EQ(_DWGETNUMERICREPRESENTATION(*_DWGETDWREPRESENTATION(fine)), fine);
}

TEST_F(Values, ArgumentsAndTests) {
    ASSERT_TRUE(parse("y = max(1, \"t\", 3)"));
    // The right side of a call is a chain of list cells, each with an argument on its left and the
    // next cell on its right. ArgumentAt counts from 1 and gives null past the end.
    ExprNode *args = variable("y")->expr->right;
    EXPECT_EQ(CountArguments(g(), args), 3);
    EXPECT_EQ(ArgumentAt(args, 2)->text, std::string("\"t")); // keeps its opening quote
    EXPECT_EQ(ArgumentAt(args, 4), nullptr);
    EXPECT_TRUE(IsStringConstant(ArgumentAt(args, 2)));
    EXPECT_FALSE(IsStringConstant(ArgumentAt(args, 1)));
    // A cell of another kind ends the count with an internal error of class 2.
    args->right->kind = NODE_ADD;
    bool failed = false;
    // Only the first cell is counted before the bad one stops the walk. The result 1 looks like a
    // valid count, so the flag is what tells the two apart.
    EXPECT_EQ(CountArguments(g(), args, &failed), 1);
    EXPECT_TRUE(failed);
    EXPECT_EQ(lastError().errorClass, 2);
    EXPECT_EQ(lastError().text, "EVNP");
    // The tree still belongs to y, so the list is made well formed again before anything else
    // walks it.
    args->right->kind = NODE_ARG_LIST;

    RangeRef one = column({1});
    RangeRef two = column({1, 2});
    EXPECT_TRUE(IsSingleValue(nullptr));
    EXPECT_TRUE(IsSingleValue(&one));
    EXPECT_FALSE(IsSingleValue(&two));
    // A copy shares the cells but has its own read position.
    ReadNext(g(), &two, 0);
    RangeRef copy = empty();
    copy.tag = NODE_ADD;
    CopyValue(&copy, &two);
    // The copy takes over the value but not the tag, which stays that of the destination.
    EXPECT_EQ(copy.tag, NODE_ADD);
    RewindValue(g(), &copy);
    EXPECT_EQ(read(copy), "1");
    EXPECT_EQ(read(two), "2");
    ResetToScratchColumn(&copy);
    EXPECT_EQ(RenderValue(g(), copy), "col()");
    EXPECT_EQ(copy.payload.column.column, 0);
}

TEST_F(Values, FailWithMissingMakesTheResultMissing) {
    RangeRef r = column({1, 2});
    EXPECT_EQ(FailWithMissing(g(), &r, ErrorClass::EvaluatorFailure, kErrMustBeScalar,
                              "cell: column"),
              3);
    // The two numbers are gone: the result is now the missing scalar, while the returned 3 is the
    // status of the failure.
    EXPECT_EQ(RenderValue(g(), r), "missing");
    EXPECT_EQ(lastError().code, 33807);
    EXPECT_EQ(lastError().text, "cell: column");
}

// Every operation that meets a value kind it does not know records its tag.
TEST_F(Values, UnknownValueKindsRecordTheirTags) {
    // One operation and the tag it must record. Those that return a status give 3; those that
    // return a cell, a flag or a size give missing, false or 0, and rewinding returns nothing, so
    // there only the recorded error shows the failure.
    struct Case {
        const char *tag;
        std::function<void(EvalGlobals *, RangeRef *)> operation;
    };
    const Case cases[] = {
        {"EVPN", [](EvalGlobals *g, RangeRef *r) { EXPECT_EQ(AppendValue(g, r, NumberToCell(1)), 3); }},
        {"EVGN", [](EvalGlobals *g, RangeRef *r) {
             EXPECT_EQ(RenderCell(*ReadNext(g, r, 0)), "missing");
         }},
        {"EVM", [](EvalGlobals *g, RangeRef *r) { EXPECT_FALSE(HasMore(g, r)); }},
        {"EVRR", [](EvalGlobals *g, RangeRef *r) { RewindValue(g, r); }},
        {"EVClrR", [](EvalGlobals *g, RangeRef *r) { EXPECT_EQ(ClearValue(g, r), 3); }},
        {"EVArrayRef", [](EvalGlobals *g, RangeRef *r) {
             EXPECT_EQ(RenderCell(*ElementAt(g, r, 0, 0)), "missing");
         }},
        {"EVArrayRef", [](EvalGlobals *, RangeRef *r) {
             EXPECT_EQ(EVINDEXEDPUTNUMBER(r, 0, 0, NumberToCell(1)), 3);
         }},
        {"EVRS", [](EvalGlobals *g, RangeRef *r) {
             EXPECT_EQ(EVRANGESIZE(r), 0);
             EXPECT_EQ(RenderValue(g, *r), "missing"); // made the missing scalar
         }},
    };
    for (const Case &c : cases) {
        RangeRef r = empty();
        r.valueKind = 9;
        // Overwrites the previous case's error. All cases share one code and two neighbours share
        // the tag EVArrayRef, so a case that recorded nothing could otherwise pass on the error
        // left before it.
        EVFLAGERROR(0, 0, nullptr);
        c.operation(g(), &r);
        EXPECT_EQ(lastError().code, 33798) << c.tag;
        EXPECT_EQ(lastError().errorClass, 3) << c.tag;
        EXPECT_EQ(lastError().text, c.tag);
    }
}

TEST_F(Values, TraceCallbackPacesAppendsAndCanRefuseThem) {
    // Static because the callback is a plain function pointer and its lambda cannot capture. It is
    // initialised only once per process, hence the separate reset for repeated runs.
    static int calls;
    calls = 0;
    EVSETTRACEFUNC([](void *, int16_t code) -> int16_t {
        EXPECT_EQ(code, 0);
        return ++calls == 3 ? 1 : 0;
    });
    EVSETTRACEFREQ(2);
    // Pacing depends on this running count, so it starts from 0 to make the very first append call
    // back; with a frequency of 2 the counts 0, 2 and 4 are the ones that do.
    g()->traceCount = 0;
    RangeRef r = empty();
    // Calls at the 1st, 3rd and 5th element; the third call refuses the 5th.
    for (int i = 1; i <= 4; ++i) ASSERT_EQ(AppendValue(g(), &r, NumberToCell(i)), 0);
    EXPECT_EQ(AppendValue(g(), &r, NumberToCell(5)), 3);
    EXPECT_EQ(lastError().code, 33810);
    EXPECT_EQ(RenderValue(g(), r), "col(1 2 3 4)");
    EVSETTRACEFREQ(100);
}

} // namespace
