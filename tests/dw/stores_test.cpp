// Stores: handles, puts and gets, growth, extents, titles and long texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dw/helpers.h"

using namespace dwtest;

namespace {

// Gives each test one empty store of each kind, so calls specific to one kind can be set against
// the calls that take either.
class Stores : public ::testing::Test {
protected:
    void SetUp() override {
        worksheet = DwCreateWorksheet();
        scratch = DwCreateScratch(0, 0, 0, 0, 0);
        ASSERT_NE(worksheet, 0);
        ASSERT_NE(scratch, 0);
    }
    void TearDown() override {
        EXPECT_EQ(DwFreeWorksheet(worksheet), 0);
        EXPECT_EQ(DwDestroyScratch(scratch, 0), 0);
    }
    // Reads through DwGetCell, which takes both kinds of handle. The result codes are not checked,
    // so use it only on cells expected to hold a number.
    long double numberAt(DwHandle store, uint16_t column, uint16_t row) {
        DwCell cell;
        DwGetCell(store, column, row, &cell);
        long double x;
        DwCellToNumber(&cell, &x);
        return x;
    }
    int kindAt(DwHandle store, uint16_t column, uint16_t row) {
        DwCell cell;
        DwGetCell(store, column, row, &cell);
        return DwCellKindOf(&cell);
    }
    DwHandle worksheet = 0, scratch = 0;
};

// ---- Handles ----

TEST_F(Stores, HandlesComeFromOneSpace) {
    // Worksheets and scratch stores must not share a number, because calls such as DwPutNumber
    // take either kind and have only the handle to go by.
    EXPECT_NE(worksheet, scratch);
    DwHandle another = DwCreateWorksheet();
    EXPECT_NE(another, 0);
    EXPECT_NE(another, worksheet);
    EXPECT_NE(another, scratch);
    EXPECT_EQ(DwFreeWorksheet(another), 0);
    // Freeing the same handle again must report failure. No store is created in between, so the
    // number cannot have been given out again.
    EXPECT_NE(DwFreeWorksheet(another), 0);
}

TEST_F(Stores, UnknownAndWrongKindHandlesAreRefused) {
    // Create no store after this point in the test: a freed handle can be reissued, as
    // RunOutAndComeBack shows, and the "freed" case would then name a live store.
    DwHandle freed = DwCreateScratch(0, 0, 0, 0, 0);
    ASSERT_EQ(DwDestroyScratch(freed, 0), 0);
    DwCell five = NumberCell(5.0L);

    // Each case carries two handles, since what counts as the wrong kind depends on the call. The
    // last case swaps the fixture's own live stores: the scratch handle goes to the worksheet
    // calls and the worksheet handle to the scratch calls.
    struct Case {
        const char *name;
        DwHandle worksheetSide, scratchSide;
    } cases[] = {
        {"zero", 0, 0},
        {"never made", 65535, 65535},
        {"freed", freed, freed},
        {"other kind", scratch, worksheet},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(DwPutWorksheetCell(c.worksheetSide, &five, 0, 0, 1), 0);
        EXPECT_NE(DwPutScratchCell(c.scratchSide, &five, 0, 0, 1), 0);
        // Starts out as a number, so finding it empty afterwards proves that the refused get wrote
        // to it and did not leave the old value for the caller to use.
        DwCell out = five;
        EXPECT_NE(DwGetWorksheetCell(c.worksheetSide, &out, 0, 0, 1), 0);
        EXPECT_EQ(DwCellKindOf(&out), DW_CELL_EMPTY);
        out = five;
        EXPECT_NE(DwGetScratchCell(c.scratchSide, &out, 0, 0, 1), 0);
        EXPECT_EQ(DwCellKindOf(&out), DW_CELL_EMPTY);
        // In the last case this hands a live worksheet to the scratch calls. They must refuse
        // without touching it, or the fixture's TearDown would fail.
        EXPECT_NE(DwDestroyScratch(c.scratchSide, 0), 0);
        EXPECT_NE(DwEmptyScratch(c.scratchSide), 0);
        EXPECT_NE(DwFreeWorksheet(c.worksheetSide), 0);
    }
    // These calls serve both kinds of store, so a handle of the other kind is not an error here
    // and is left out. Queries report a bad handle through their ordinary "nothing" value:
    // nullptr, 0, or -1 for a column search.
    for (DwHandle bad : {DwHandle{0}, DwHandle{65535}, freed}) {
        EXPECT_NE(DwPutNumber(bad, 0, 0, 1.0L), 0);
        EXPECT_NE(DwPutText(bad, 0, 0, "x", 1), 0);
        EXPECT_NE(DwClearCell(bad, 0, 0), 0);
        EXPECT_NE(DwSetTitle(bad, 0, "t"), 0);
        EXPECT_EQ(DwGetTitle(bad, 0), nullptr);
        EXPECT_EQ(DwColumnLength(bad, 0), 0);
        EXPECT_EQ(DwRowLength(bad, 0), 0);
        EXPECT_EQ(DwFindColumnByTitle(bad, "t"), -1);
        EXPECT_EQ(DwUsedColumns(bad), 0);
        EXPECT_EQ(DwUsedRows(bad), 0);
    }
    // Nothing of the refused puts landed in the live stores.
    EXPECT_EQ(DwUsedColumns(worksheet), 0);
    EXPECT_EQ(DwUsedColumns(scratch), 0);
}

// A plain TEST without the fixture, so the test itself makes the stores it counts and frees them
// all again.
TEST(StoreHandles, RunOutAndComeBack) {
    std::vector<DwHandle> made;
    // Creation returns 0 once no handle is left, and that ends the loop.
    for (DwHandle h; (h = DwCreateScratch(0, 0, 0, 0, 0)) != 0;) made.push_back(h);
    ASSERT_GT(made.size(), 60000u);
    // Only scratch stores were made, yet a worksheet cannot be created either: both kinds draw on
    // the same supply.
    EXPECT_EQ(DwCreateWorksheet(), 0);
    EXPECT_EQ(DwDestroyScratch(made.back(), 0), 0);
    DwHandle again = DwCreateWorksheet();
    // With exactly one handle free, the new store must receive that number, even though it is of
    // the other kind.
    EXPECT_EQ(again, made.back());
    // This number now belongs to the worksheet freed on the next line, so it must leave the list
    // before the scratch stores are destroyed.
    made.pop_back();
    EXPECT_EQ(DwFreeWorksheet(again), 0);
    // Later tests in the same process need handles, so all of them have to be given back.
    for (DwHandle h : made) ASSERT_EQ(DwDestroyScratch(h, 0), 0);
}

// ---- Puts and gets ----

TEST_F(Stores, PositionsBeyondTheLimitsAreRefused) {
    DwCell one = NumberCell(1.0L);
    const uint16_t lastColumn = DW_MAX_COLUMNS - 1, lastRow = DW_MAX_ROWS - 1;
    // The far corner is the last valid position; the refusals that follow start one step beyond
    // it.
    EXPECT_EQ(DwPutWorksheetCell(worksheet, &one, lastColumn, lastRow, 1), 0);
    EXPECT_EQ(numberAt(worksheet, lastColumn, lastRow), 1.0L);
    // Tries the column too large, the row too large, and both. Spelling out the first pair's type
    // is what lets the other two be written as bare braces.
    for (auto [column, row] : {std::pair<uint16_t, uint16_t>{DW_MAX_COLUMNS, 0},
                               {0, DW_MAX_ROWS}, {65535, 65535}}) {
        EXPECT_NE(DwPutWorksheetCell(worksheet, &one, column, row, 1), 0);
        EXPECT_NE(DwPutScratchCell(scratch, &one, column, row, 1), 0);
        EXPECT_NE(DwPutText(worksheet, column, row, "a long text of more than 14", 27), 0);
        DwCell out = one;
        EXPECT_NE(DwGetWorksheetCell(worksheet, &out, column, row, 1), 0);
        EXPECT_EQ(DwCellKindOf(&out), DW_CELL_EMPTY);
    }
    EXPECT_NE(DwPutWorksheetCell(worksheet, nullptr, 0, 0, 1), 0);
    EXPECT_NE(DwGetWorksheetCell(worksheet, nullptr, 0, 0, 1), 0);
    // A null text with a nonzero length is refused, not stored as an empty text.
    EXPECT_NE(DwPutText(worksheet, 0, 0, nullptr, 3), 0);
}

TEST_F(Stores, PutsReplaceAndGetsFindThem) {
    DwCell two = NumberCell(2.0L), text;
    DwTextToCell("abc", &text);
    ASSERT_EQ(DwPutWorksheetCell(worksheet, &two, 1, 4, 1), 0);
    ASSERT_EQ(DwPutScratchCell(scratch, &text, 1, 4, 1), 0);
    EXPECT_EQ(numberAt(worksheet, 1, 4), 2.0L);
    EXPECT_EQ(kindAt(scratch, 1, 4), DW_CELL_TEXT);

    // Replaces a number with a text in the worksheet; the scratch store gets the opposite change
    // below. Neither kind may leave traces of the old value.
    ASSERT_EQ(DwPutWorksheetCell(worksheet, &text, 1, 4, 1), 0);
    DwCell got;
    DwGetWorksheetCell(worksheet, &got, 1, 4, 1);
    EXPECT_EQ(TextOf(got), "abc");

    ASSERT_EQ(DwPutNumber(scratch, 1, 4, 7.5L), 0);
    DwGetScratchCell(scratch, &got, 1, 4, 1);
    EXPECT_EQ(DwCellHoldsNumber(&got), 1);

    // Cells never put, in columns put and not put, are empty.
    EXPECT_EQ(kindAt(worksheet, 1, 3), DW_CELL_EMPTY);
    EXPECT_EQ(kindAt(worksheet, 1, 5), DW_CELL_EMPTY);
    EXPECT_EQ(kindAt(worksheet, 9, 0), DW_CELL_EMPTY);
}

TEST_F(Stores, SparseGrowthAndShrinking) {
    ASSERT_EQ(DwPutNumber(worksheet, 2, 30000, 1.0L), 0);
    // A length is the last non-empty row plus one, so a single cell in row 30000 gives 30001, with
    // every row above it reading as empty.
    EXPECT_EQ(DwColumnLength(worksheet, 2), 30001);
    EXPECT_EQ(kindAt(worksheet, 2, 29999), DW_CELL_EMPTY);
    EXPECT_EQ(DwUsedRows(worksheet), 30001);

    ASSERT_EQ(DwPutNumber(worksheet, 2, 10, 1.0L), 0);
    ASSERT_EQ(DwClearCell(worksheet, 2, 30000), 0);
    // Clearing the last cell must search upwards for the next non-empty one, not just step back a
    // row: from row 30000 the length falls to 11 because of the cell in row 10.
    EXPECT_EQ(DwColumnLength(worksheet, 2), 11);
    ASSERT_EQ(DwClearCell(worksheet, 2, 5), 0);  // inside: length stays
    EXPECT_EQ(DwColumnLength(worksheet, 2), 11);
    DwCell empty;
    DwMakeEmptyCell(&empty);
    // Putting an empty cell works like clearing. Row 10 held the only remaining value, so the
    // column's length drops to 0.
    ASSERT_EQ(DwPutWorksheetCell(worksheet, &empty, 2, 10, 1), 0);
    EXPECT_EQ(DwColumnLength(worksheet, 2), 0);
    ASSERT_EQ(DwClearCell(worksheet, 2, 20000), 0);  // past the end: nothing to do
    EXPECT_EQ(DwUsedRows(worksheet), 0);
    EXPECT_EQ(DwUsedColumns(worksheet), 0);
}

TEST_F(Stores, StreamingAColumnRowByRow) {
    for (uint16_t row = 0; row < DW_MAX_ROWS; ++row) {
        // Multiples of one half are exact in binary floating point, so the values can be compared
        // with == when read back.
        DwCell cell = NumberCell(row * 0.5L);
        // Each put lands one row past the current end, so the column grows by a single row at a
        // time up to the limit.
        ASSERT_EQ(DwPutScratchCell(scratch, &cell, 0, row, 1), 0);
    }
    EXPECT_EQ(DwColumnLength(scratch, 0), DW_MAX_ROWS);
    for (uint16_t row = 0; row < DW_MAX_ROWS; ++row) {
        DwCell cell;
        DwGetScratchCell(scratch, &cell, 0, row, 1);
        long double x;
        DwCellToNumber(&cell, &x);
        ASSERT_EQ(x, row * 0.5L);
    }
}

TEST_F(Stores, EmptyingAScratchStoreDropsItsCells) {
    ASSERT_EQ(DwPutNumber(scratch, 0, 0, 1.0L), 0);
    // The temporary string lives only until the end of this statement, so the store must take its
    // own copy of the characters.
    ASSERT_EQ(DwPutText(scratch, 5, 100, std::string(50, 'q').c_str(), 50), 0);
    // Emptying drops the cells but keeps the handle valid, unlike DwDestroyScratch.
    ASSERT_EQ(DwEmptyScratch(scratch), 0);
    EXPECT_EQ(DwUsedRows(scratch), 0);
    EXPECT_EQ(kindAt(scratch, 5, 100), DW_CELL_EMPTY);
    ASSERT_EQ(DwPutNumber(scratch, 0, 0, 3.0L), 0);  // still usable
    EXPECT_EQ(numberAt(scratch, 0, 0), 3.0L);
}

// ---- Extents ----

TEST_F(Stores, ColumnAndRowLengths) {
    // Column 0: rows 0 and 3; column 2: row 1; column 4: row 3 holds a missing number.
    ASSERT_EQ(DwPutNumber(worksheet, 0, 0, 1.0L), 0);
    ASSERT_EQ(DwPutText(worksheet, 0, 3, "t", 1), 0);
    ASSERT_EQ(DwPutNumber(worksheet, 2, 1, 1.0L), 0);
    // A missing number counts as a cell for every extent: it gives column 4 a length of 4 and row
    // 3 a length of 5.
    ASSERT_EQ(DwPutNumber(worksheet, 4, 3, MissingValue()), 0);

    const uint16_t columnLengths[] = {4, 0, 2, 0, 4, 0};
    for (uint16_t column = 0; column < 6; ++column)
        EXPECT_EQ(DwColumnLength(worksheet, column), columnLengths[column]) << column;
    // A row's length is its last non-empty column plus one. Row 1 holds a single cell, in column
    // 2, and so measures 3.
    const uint16_t rowLengths[] = {1, 3, 0, 5, 0};
    for (uint16_t row = 0; row < 5; ++row)
        EXPECT_EQ(DwRowLength(worksheet, row), rowLengths[row]) << row;
    // A column out of range has length 0; the query has no separate error value.
    EXPECT_EQ(DwColumnLength(worksheet, 65535), 0);
    EXPECT_EQ(DwUsedColumns(worksheet), 5);
    EXPECT_EQ(DwUsedRows(worksheet), 4);

    // A title alone makes a column used; cells do not come with it.
    ASSERT_EQ(DwSetTitle(worksheet, 7, "later"), 0);
    EXPECT_EQ(DwUsedColumns(worksheet), 8);
    EXPECT_EQ(DwUsedRows(worksheet), 4);
    EXPECT_EQ(DwColumnLength(worksheet, 7), 0);
    // A null title removes the title, and column 7 stops counting as used: the total returns from
    // 8 to 5.
    ASSERT_EQ(DwSetTitle(worksheet, 7, nullptr), 0);
    EXPECT_EQ(DwUsedColumns(worksheet), 5);
}

// ---- Titles ----

TEST_F(Stores, TitlesAreKeptWhole) {
    EXPECT_EQ(DwGetTitle(worksheet, 0), nullptr);
    std::string longTitle(300, 'T');
    ASSERT_EQ(DwSetTitle(worksheet, 0, longTitle.c_str()), 0);
    // Compares a copy made at once, so nothing depends on the returned pointer after the title is
    // replaced below.
    EXPECT_EQ(std::string(DwGetTitle(worksheet, 0)), longTitle);
    ASSERT_EQ(DwSetTitle(worksheet, 0, "Time"), 0);
    EXPECT_STREQ(DwGetTitle(worksheet, 0), "Time");
    EXPECT_NE(DwSetTitle(worksheet, DW_MAX_COLUMNS, "x"), 0);
    // The search must no longer find a title that has been replaced.
    EXPECT_EQ(DwFindColumnByTitle(worksheet, longTitle.c_str()), -1);
}

TEST_F(Stores, FindColumnByTitle) {
    ASSERT_EQ(DwSetTitle(worksheet, 1, "DOSE"), 0);
    ASSERT_EQ(DwSetTitle(worksheet, 3, "Dose"), 0);
    ASSERT_EQ(DwSetTitle(worksheet, 4, "weight"), 0);
    ASSERT_EQ(DwSetTitle(worksheet, 6, "Weight"), 0);
    // An empty title is still a title. Searching for "" must find column 8 and not column 0, which
    // has no title at all.
    ASSERT_EQ(DwSetTitle(worksheet, 8, ""), 0);
    // An exact match anywhere wins, so a search cannot stop at the first case-insensitive hit:
    // "Weight" passes over "weight" in column 4 and finds column 6. Parts of a title and longer
    // words do not match.
    struct Case {
        const char *title;
        int32_t column;
    } cases[] = {
        {"Dose", 3},    // exact beats an earlier case-insensitive match
        {"DOSE", 1},
        {"dose", 1},    // no exact match: the leftmost case-insensitive one
        {"Weight", 6},
        {"WEIGHT", 4},
        {"", 8},
        {"Dos", -1},
        {"Doses", -1},
        {"height", -1},
    };
    for (const Case &c : cases) EXPECT_EQ(DwFindColumnByTitle(worksheet, c.title), c.column) << c.title;
    EXPECT_EQ(DwFindColumnByTitle(worksheet, nullptr), -1);
    EXPECT_EQ(DwFindColumnByTitle(scratch, "Dose"), -1);
}

// ---- Long texts ----

std::string makeLongText(size_t length, char seed) {
    // Fills the text with a repeating run of 53 byte values, so lost or shifted pieces show up in
    // a comparison. Texts made from the seeds 'a' and 'A' with the same length differ everywhere
    // except at the NUL in the middle.
    std::string text(length, '\0');
    for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(seed + i % 53);
    text[length / 2] = '\0';  // embedded NULs are kept too
    return text;
}

TEST_F(Stores, LongTextsAreKeptWhole) {
    const std::string text = makeLongText(100000, 'a');
    // The length must be passed explicitly, because the NUL at position 50000 would end a C string
    // halfway.
    ASSERT_EQ(DwPutText(worksheet, 0, 0, text.data(), text.size()), 0);
    DwCell cell;
    ASSERT_EQ(DwGetWorksheetCell(worksheet, &cell, 0, 0, 1), 0);
    EXPECT_EQ(DwCellKindOf(&cell), DW_CELL_TEXT);
    EXPECT_EQ(DwCellHoldsNumber(&cell), 0);
    EXPECT_EQ(TextOf(cell), text);
    // CellText returns just the first 37 characters of a long text, so the whole text has to be
    // read with TextOf.
    EXPECT_EQ(CellText(cell), text.substr(0, 37));
}

TEST_F(Stores, CopiedCellsKeepTheirLongText) {
    const std::string text = makeLongText(500, 'A');
    ASSERT_EQ(DwPutText(worksheet, 0, 0, text.data(), text.size()), 0);
    DwCell copy;
    DwGetWorksheetCell(worksheet, &copy, 0, 0, 1);
    // The cell being overwritten is the text's only holder. If the put released the old content
    // before taking hold of the new, the text would be gone before it was stored again.
    ASSERT_EQ(DwPutWorksheetCell(worksheet, &copy, 0, 0, 1), 0);  // onto its only holder
    EXPECT_EQ(TextOf(copy), text);
    ASSERT_EQ(DwPutScratchCell(scratch, &copy, 2, 7, 1), 0);
    ASSERT_EQ(DwPutWorksheetCell(worksheet, &copy, 1, 0, 1), 0);

    // The first holder goes away: the copies still resolve, the DwCell variable too.
    ASSERT_EQ(DwClearCell(worksheet, 0, 0), 0);
    // Both worksheet holders are now gone, but the cell in the scratch store still keeps the text
    // alive. That is why the local variable resolves; a DwCell variable alone does not hold a
    // text.
    ASSERT_EQ(DwClearCell(worksheet, 1, 0), 0);
    EXPECT_EQ(TextOf(copy), text);
    DwCell fromScratch;
    DwGetScratchCell(scratch, &fromScratch, 2, 7, 1);
    EXPECT_EQ(TextOf(fromScratch), text);

    // A store freed with the text in it leaves the other store's copy intact.
    DwHandle other = DwCreateWorksheet();
    ASSERT_NE(other, 0);
    ASSERT_EQ(DwPutWorksheetCell(other, &fromScratch, 0, 0, 1), 0);
    // The new worksheet took its hold before this, so emptying the scratch store removes one
    // holder and not the last one.
    ASSERT_EQ(DwEmptyScratch(scratch), 0);
    DwCell fromOther;
    DwGetWorksheetCell(other, &fromOther, 0, 0, 1);
    EXPECT_EQ(TextOf(fromOther), text);
    EXPECT_EQ(DwFreeWorksheet(other), 0);
}

TEST_F(Stores, ATextNoStoreHoldsIsFreed) {
    const std::string first = makeLongText(64, 'a');
    const std::string second = makeLongText(64, 'A');
    ASSERT_EQ(DwPutText(worksheet, 0, 0, first.data(), first.size()), 0);
    DwCell stale;
    DwGetCell(worksheet, 0, 0, &stale);
    // Overwrites the only cell that holds the text, so it is freed while the local copy still
    // refers to it.
    ASSERT_EQ(DwPutNumber(worksheet, 0, 0, 1.0L), 0);
    // The freed text's place may be taken by the next long text; the stale copy must not
    // turn into it.
    ASSERT_EQ(DwPutText(worksheet, 1, 0, second.data(), second.size()), 0);
    // The stale copy keeps its kind but reads as an empty text, so callers can tell it neither
    // from the kind nor from an error code.
    EXPECT_EQ(DwCellKindOf(&stale), DW_CELL_TEXT);
    EXPECT_EQ(TextOf(stale), "");
    // Storing a stale copy succeeds and puts an empty text in the cell. It must not take a hold on
    // the second text, which may occupy the same place.
    ASSERT_EQ(DwPutScratchCell(scratch, &stale, 0, 0, 1), 0);
    DwCell stored;
    DwGetScratchCell(scratch, &stored, 0, 0, 1);
    EXPECT_EQ(TextOf(stored), "");
    DwCell kept;
    DwGetCell(worksheet, 1, 0, &kept);
    // Handling the stale copy must leave the newer text whole.
    EXPECT_EQ(TextOf(kept), second);
}

} // namespace
