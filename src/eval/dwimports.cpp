// Binding the worksheet library's operations by ordinal.
#include "eval/dwimports.h"

namespace {
// Fills dw, the table through which the evaluator calls the worksheet library, once while this
// library is being loaded.
template <typename Fn>
void bindOrdinal(Fn &slot, uint16_t ordinal) {
    // The cast is unchecked: an ordinal paired with a slot of another signature still compiles and
    // goes wrong only when called.
    slot = reinterpret_cast<Fn>(DWPROCBYORDINAL(ordinal));
}
} // namespace

DwImports dw;

void BindDwImports() {
    bindOrdinal(dw.start, 3);
    bindOrdinal(dw.stop, 4);
    bindOrdinal(dw.createScratch, 33);
    bindOrdinal(dw.destroyScratch, 34);
    bindOrdinal(dw.putWorksheetCell, 36);
    bindOrdinal(dw.getWorksheetCell, 37);
    bindOrdinal(dw.putScratchCell, 40);
    bindOrdinal(dw.getScratchCell, 41);
    bindOrdinal(dw.columnLength, 45);
    bindOrdinal(dw.holdsNumber, 53);
    bindOrdinal(dw.numberToCell, 56);
    bindOrdinal(dw.textToCell, 57);
    bindOrdinal(dw.makeEmptyCell, 58);
    bindOrdinal(dw.cellToNumber, 61);
    bindOrdinal(dw.cellToText, 62);
    bindOrdinal(dw.rowLength, 63);
    bindOrdinal(dw.findColumnByTitle, 65);
    bindOrdinal(dw.emptyScratch, 83);
    bindOrdinal(dw.sort, 84);
    bindOrdinal(dw.getWorksheetRun, 90);
    bindOrdinal(dw.putWorksheetRun, 91);
    bindOrdinal(dw.getScratchRun, 92);
    bindOrdinal(dw.putScratchRun, 93);
    bindOrdinal(dw.cellsToNumbers, 94);
    bindOrdinal(dw.numbersToCells, 95);
    // These two are taken by address, so they need no ordinal.
    dw.identifyVersion = &IdentifyDLLVersion;
    dw.columnCells = &DwColumnCells;
}

namespace {
// Binding at load, as the old system's loader resolved the imports.
struct BindAtLoad {
    // Runs after dw is initialized, because dw is defined above it in the same file; static
    // initializers elsewhere may run before the binding.
    BindAtLoad() { BindDwImports(); }
} bindAtLoad;
} // namespace
