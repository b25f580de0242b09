// The library's binding surface: the ordinal table, the version question, start and stop.
#include <gtest/gtest.h>

#include <map>

#include "dw.h"

namespace {

template <typename Fn>
void *asProcedure(Fn *fn) {
    return reinterpret_cast<void *>(fn);
}

TEST(Ordinals, EachOrdinalGivesItsOperationAndNoOtherHasOne) {
    const std::map<uint16_t, void *> table = {
        {3, asProcedure(&DwStart)},
        {4, asProcedure(&DwStop)},
        {33, asProcedure(&DwCreateScratch)},
        {34, asProcedure(&DwDestroyScratch)},
        {36, asProcedure(&DwPutWorksheetCell)},
        {37, asProcedure(&DwGetWorksheetCell)},
        {40, asProcedure(&DwPutScratchCell)},
        {41, asProcedure(&DwGetScratchCell)},
        {45, asProcedure(&DwColumnLength)},
        {53, asProcedure(&DwCellHoldsNumber)},
        {56, asProcedure(&DwNumberToCell)},
        {57, asProcedure(&DwTextToCell)},
        {58, asProcedure(&DwMakeEmptyCell)},
        {61, asProcedure(&DwCellToNumber)},
        {62, asProcedure(&DwCellToText)},
        {63, asProcedure(&DwRowLength)},
        {65, asProcedure(&DwFindColumnByTitle)},
        {83, asProcedure(&DwEmptyScratch)},
        {84, asProcedure(&DwSort)},
        {90, asProcedure(&DwGetWorksheetRun)},
        {91, asProcedure(&DwPutWorksheetRun)},
        {92, asProcedure(&DwGetScratchRun)},
        {93, asProcedure(&DwPutScratchRun)},
        {94, asProcedure(&DwCellsToNumbers)},
        {95, asProcedure(&DwNumbersToCells)},
        {96, asProcedure(&DwPutWorksheetCellWide)},
        {97, asProcedure(&DwGetWorksheetCellWide)},
        {98, asProcedure(&DwPutScratchCellWide)},
        {99, asProcedure(&DwGetScratchCellWide)},
        {100, asProcedure(&DwColumnLengthWide)},
        {101, asProcedure(&DwRowLengthWide)},
        {102, asProcedure(&DwSortWide)},
        {103, asProcedure(&DwGetWorksheetRunWide)},
        {104, asProcedure(&DwPutWorksheetRunWide)},
        {105, asProcedure(&DwGetScratchRunWide)},
        {106, asProcedure(&DwPutScratchRunWide)},
    };
    for (uint32_t ordinal = 0; ordinal <= 0xFFFF; ++ordinal) {
        auto found = table.find(static_cast<uint16_t>(ordinal));
        void *expected = found == table.end() ? nullptr : found->second;
        ASSERT_EQ(DWPROCBYORDINAL(static_cast<uint16_t>(ordinal)), expected) << ordinal;
    }
}

TEST(Version, AnswersOnePointZeroWithTheTextLength) {
    uint16_t length = 0;
    EXPECT_EQ(IdentifyDLLVersion(0, &length), 0x00010000u); // major 1, minor 0
    EXPECT_EQ(length, 4);  // "1.00"
    EXPECT_GE(IdentifyDLLVersion(0, nullptr), 90u);
}

TEST(StartStop, AlwaysSucceed) {
    EXPECT_EQ(DwStart(0), 0);
    EXPECT_EQ(DwStart(7), 0);
    EXPECT_EQ(DwStop(7), 0);
    EXPECT_EQ(DwStop(0), 0);
    EXPECT_EQ(DwStop(0), 0);  // one stop too many is harmless
}

} // namespace
