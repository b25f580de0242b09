// Binding the worksheet library's operations by ordinal.
#include "imports/dwimports.h"

namespace {
// The cast takes its type from the member being filled, so the compiler cannot check an ordinal
// against the signature; a wrong number shows only when the entry is called.
template <typename Fn>
void bindOrdinal(Fn &slot, uint16_t ordinal) {
    slot = reinterpret_cast<Fn>(DWPROCBYORDINAL(ordinal));
}
} // namespace

DwImports dw;

void BindDwImports() {
    bindOrdinal(dw.start, 3);
    bindOrdinal(dw.stop, 4);
    bindOrdinal(dw.createScratch, 33);
    bindOrdinal(dw.destroyScratch, 34);
    bindOrdinal(dw.putWorksheetCell, 96);
    bindOrdinal(dw.getWorksheetCell, 97);
    bindOrdinal(dw.putScratchCell, 98);
    bindOrdinal(dw.getScratchCell, 99);
    bindOrdinal(dw.columnLength, 100);
    bindOrdinal(dw.holdsNumber, 53);
    bindOrdinal(dw.numberToCell, 56);
    bindOrdinal(dw.textToCell, 57);
    bindOrdinal(dw.makeEmptyCell, 58);
    bindOrdinal(dw.cellToNumber, 61);
    bindOrdinal(dw.cellToText, 62);
    bindOrdinal(dw.rowLength, 101);
    bindOrdinal(dw.findColumnByTitle, 65);
    bindOrdinal(dw.emptyScratch, 83);
    bindOrdinal(dw.sort, 102);
    bindOrdinal(dw.getWorksheetRun, 103);
    bindOrdinal(dw.putWorksheetRun, 104);
    bindOrdinal(dw.getScratchRun, 105);
    bindOrdinal(dw.putScratchRun, 106);
    bindOrdinal(dw.cellsToNumbers, 94);
    bindOrdinal(dw.numbersToCells, 95);
    // These five are taken by name, so a signature that differs from the member's type fails to
    // compile.
    dw.identifyVersion = &IdentifyDLLVersion;
    dw.columnCells = &DwColumnCells;
    dw.numbersInPlace = &DwNumbersInPlace;
    dw.numbersToFill = &DwNumbersToFill;
    dw.setWriteHook = &DwSetWriteHook;
}

namespace {
// Binding at load, as the old system's loader resolved the imports.
struct BindAtLoad {
    // Runs among the static constructors; one in another source file may run earlier and would
    // still find null entries in the table.
    BindAtLoad() { BindDwImports(); }
} bindAtLoad;
} // namespace

// Looks the ordinal up afresh and compares, so a replaced putScratchRun gives false until
// BindDwImports runs again. Other replaced entries do not affect the answer.
bool ScratchRunsAreBound() {
    return dw.putScratchRun == reinterpret_cast<decltype(dw.putScratchRun)>(DWPROCBYORDINAL(106));
}
