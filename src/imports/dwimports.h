// The worksheet library's operations as this library imports them: one table of
// procedures bound by ordinal when the library is first used.
#pragma once

#include <cstdint>

#include "dw.h"

struct DwImports {
    int16_t (*start)(uint16_t word);                                                   // 3
    int16_t (*stop)(uint16_t word);                                                    // 4
    DwHandle (*createScratch)(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t);       // 33
    int16_t (*destroyScratch)(DwHandle store, uint16_t zero);                          // 34
    // Cells, lengths, runs and the sort through the wide twins (32-bit rows).
    int16_t (*putWorksheetCell)(DwHandle, const DwCell *, uint16_t, uint32_t);   // 96 (36)
    int16_t (*getWorksheetCell)(DwHandle, DwCell *, uint16_t, uint32_t);         // 97 (37)
    int16_t (*putScratchCell)(DwHandle, const DwCell *, uint16_t, uint32_t);     // 98 (40)
    int16_t (*getScratchCell)(DwHandle, DwCell *, uint16_t, uint32_t);           // 99 (41)
    uint32_t (*columnLength)(DwHandle worksheet, uint16_t column);              // 100 (45)
    int16_t (*holdsNumber)(const DwCell *cell);                                        // 53
    void (*numberToCell)(long double x, DwCell *out);                                  // 56
    void (*textToCell)(const char *text, DwCell *out);                                 // 57
    void (*makeEmptyCell)(DwCell *out);                                                // 58
    void (*cellToNumber)(const DwCell *cell, long double *out);                        // 61
    void (*cellToText)(const DwCell *cell, char *out);                                 // 62
    uint16_t (*rowLength)(DwHandle worksheet, uint32_t row);                   // 101 (63)
    int32_t (*findColumnByTitle)(DwHandle worksheet, const char *title);               // 65
    int16_t (*emptyScratch)(DwHandle store);                                           // 83
    // key column, first and end column, first and end row (ends exclusive)
    int16_t (*sort)(DwHandle, uint16_t, uint16_t, uint16_t, uint32_t, uint32_t);  // 102 (84)
    // Runs of cells of one column, and their conversions: many cells per call.
    int16_t (*getWorksheetRun)(DwHandle, uint16_t, uint32_t, uint32_t, DwCell *);       // 103
    int16_t (*putWorksheetRun)(DwHandle, uint16_t, uint32_t, uint32_t, const DwCell *); // 104
    int16_t (*getScratchRun)(DwHandle, uint16_t, uint32_t, uint32_t, DwCell *);         // 105
    int16_t (*putScratchRun)(DwHandle, uint16_t, uint32_t, uint32_t, const DwCell *);   // 106
    void (*cellsToNumbers)(const DwCell *, uint16_t, long double *, unsigned char *);   // 94
    void (*numbersToCells)(const long double *, uint16_t, DwCell *);                    // 95
    // A column's cells in place (valid until the store changes) and their number.
    const DwCell *(*columnCells)(DwHandle, uint16_t, uint32_t *); // "DwColumnCells"
    // Number cells read in place as extended reals, or null. "DwNumbersInPlace"
    const long double *(*numbersInPlace)(const DwCell *, uint32_t, uint16_t *, uint16_t *);
    // Rows of a column to fill in place with numbers, or null. "DwNumbersToFill"
    long double *(*numbersToFill)(DwHandle, uint16_t, uint32_t, uint32_t);
    void (*setWriteHook)(DwWriteHook hook);                        // "DwSetWriteHook"
    uint32_t (*identifyVersion)(uint32_t target, uint16_t *lengthOut); // "IdentifyDLLVersion"
};

// The bound table. Bound on first use; every entry is set.
extern DwImports dw;

// Binds (again) every entry from the worksheet library by ordinal. Tests use it to undo
// their replacements.
void BindDwImports();

// True while the scratch store's put of runs is the worksheet library's own: filling its
// cells in place (numbersToFill) is then the same as putting them.
bool ScratchRunsAreBound();
