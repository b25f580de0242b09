// The library as its users bind it: start and stop, the version question and the table
// of operations by ordinal.
#include <cstdint>

#include "dw.h"

namespace {

// Version 1.00: major number in the high half, minor number in the low half.
constexpr uint32_t kVersion = (1u << 16) | 0u;
constexpr char kVersionText[] = "1.00";

// Users start the library once and stop it at the end; nothing else depends on it.
unsigned startDepth = 0;

template <typename Fn>
void *procedure(Fn *fn) {
    return reinterpret_cast<void *>(fn);
}

} // namespace

extern "C" {

int16_t DwStart(uint16_t) {
    ++startDepth;
    return 0;
}

int16_t DwStop(uint16_t) {
    if (startDepth > 0) --startDepth;
    return 0;
}

uint32_t IdentifyDLLVersion(uint32_t, uint16_t *lengthOut) {
    if (lengthOut) *lengthOut = sizeof kVersionText - 1;
    return kVersion;
}

void *DWPROCBYORDINAL(uint16_t ordinal) {
    switch (ordinal) {
    case 3: return procedure(&DwStart);
    case 4: return procedure(&DwStop);
    case 33: return procedure(&DwCreateScratch);
    case 34: return procedure(&DwDestroyScratch);
    case 36: return procedure(&DwPutWorksheetCell);
    case 37: return procedure(&DwGetWorksheetCell);
    case 40: return procedure(&DwPutScratchCell);
    case 41: return procedure(&DwGetScratchCell);
    case 45: return procedure(&DwColumnLength);
    case 53: return procedure(&DwCellHoldsNumber);
    case 56: return procedure(&DwNumberToCell);
    case 57: return procedure(&DwTextToCell);
    case 58: return procedure(&DwMakeEmptyCell);
    case 61: return procedure(&DwCellToNumber);
    case 62: return procedure(&DwCellToText);
    case 63: return procedure(&DwRowLength);
    case 65: return procedure(&DwFindColumnByTitle);
    case 83: return procedure(&DwEmptyScratch);
    case 84: return procedure(&DwSort);
    case 90: return procedure(&DwGetWorksheetRun);
    case 91: return procedure(&DwPutWorksheetRun);
    case 92: return procedure(&DwGetScratchRun);
    case 93: return procedure(&DwPutScratchRun);
    case 94: return procedure(&DwCellsToNumbers);
    case 95: return procedure(&DwNumbersToCells);
    case 96: return procedure(&DwPutWorksheetCellWide);
    case 97: return procedure(&DwGetWorksheetCellWide);
    case 98: return procedure(&DwPutScratchCellWide);
    case 99: return procedure(&DwGetScratchCellWide);
    case 100: return procedure(&DwColumnLengthWide);
    case 101: return procedure(&DwRowLengthWide);
    case 102: return procedure(&DwSortWide);
    case 103: return procedure(&DwGetWorksheetRunWide);
    case 104: return procedure(&DwPutWorksheetRunWide);
    case 105: return procedure(&DwGetScratchRunWide);
    case 106: return procedure(&DwPutScratchRunWide);
    default: return nullptr;
    }
}

} // extern "C"
