/* dw.h - the data worksheet library: the cell store behind worksheets and scratch stores.
 *
 * Stores are addressed by 16-bit handles; columns and rows count from 0. A cell is a
 * 16-byte record holding a number (all 80 bits of an extended real), a text or nothing.
 * The transform library reaches the operations through DWPROCBYORDINAL; hosts use the
 * named calls below.
 */
#ifndef DW_H
#define DW_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DW_API __attribute__((visibility("default")))

typedef struct DwCell {
    unsigned char bytes[16];
} DwCell;

typedef uint16_t DwHandle;

/* Limits of one store: the largest column count, the rows that the classic ordinals
 * (16-bit rows) address, and the rows that a store holds, reached through the wide twins
 * and the host's calls (bounded by memory before that). */
#define DW_MAX_COLUMNS 32767
#define DW_MAX_ROWS 32767
#define DW_MAX_ROWS_WIDE 2147483647

/* Results of refused operations (0 is success): an unknown handle or one of the wrong
 * kind, a position beyond the limits or a null argument, no memory left. A refused get
 * still fills its cell, with an empty one. */
#define DW_BAD_HANDLE (-1)
#define DW_BAD_ARGUMENT (-2)
#define DW_NO_MEMORY (-3)

/* Longest text that DwTextToCell takes, and the buffer DwCellToText fills (37 + NUL). */
#define DW_CELL_TEXT_IN 14
#define DW_CELL_TEXT_OUT 38

/* ---- The operations by ordinal (the numbers are the ordinals) ----
 * 36/37 take only worksheets, 40/41, 34 and 83 only scratch stores; 45, 63, 65 and 84
 * take either. A cell made from a NaN holds no number for 53, yet 61 gives the NaN back
 * bit for bit. 62 formats numbers with %.15Lg and gives "" for a NaN or an empty cell. */
DW_API int16_t DwStart(uint16_t word);                                          /*  3 */
DW_API int16_t DwStop(uint16_t word);                                           /*  4 */
DW_API DwHandle DwCreateScratch(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t); /* 33 */
DW_API int16_t DwDestroyScratch(DwHandle store, uint16_t zero);                 /* 34 */
DW_API int16_t DwPutWorksheetCell(DwHandle store, const DwCell *cell,
                                  uint16_t column, uint16_t row, uint16_t one); /* 36 */
DW_API int16_t DwGetWorksheetCell(DwHandle store, DwCell *out,
                                  uint16_t column, uint16_t row, uint16_t one); /* 37 */
DW_API int16_t DwPutScratchCell(DwHandle store, const DwCell *cell,
                                uint16_t column, uint16_t row, uint16_t one);   /* 40 */
DW_API int16_t DwGetScratchCell(DwHandle store, DwCell *out,
                                uint16_t column, uint16_t row, uint16_t one);   /* 41 */
DW_API uint16_t DwColumnLength(DwHandle store, uint16_t column); /* 45; 0xFFFF when longer */
DW_API int16_t DwCellHoldsNumber(const DwCell *cell);                           /* 53 */
DW_API void DwNumberToCell(long double x, DwCell *out);                         /* 56 */
DW_API void DwTextToCell(const char *text, DwCell *out);                        /* 57 */
DW_API void DwMakeEmptyCell(DwCell *out);                                       /* 58 */
DW_API void DwCellToNumber(const DwCell *cell, long double *out);               /* 61 */
DW_API void DwCellToText(const DwCell *cell, char *out /* DW_CELL_TEXT_OUT bytes */); /* 62 */
DW_API uint16_t DwRowLength(DwHandle store, uint16_t row);                      /* 63 */
DW_API int32_t DwFindColumnByTitle(DwHandle store, const char *title);          /* 65 */
DW_API int16_t DwEmptyScratch(DwHandle store);                                  /* 83 */
DW_API int16_t DwSort(DwHandle store, uint16_t keyColumn, uint16_t firstColumn,
                      uint16_t firstRow, uint16_t lastColumn, uint16_t lastRow,
                      uint16_t zero);                                           /* 84 */

/* ---- Runs of cells, beyond the classic ordinals: for users that stream whole columns ----
 * A run is `count` cells of one column from firstRow on. Getting or putting a run is the
 * same as getting or putting its cells one by one in row order with 37/36 (worksheets,
 * 90/91) or 41/40 (scratch stores, 92/93), in one call. The whole run must lie within the
 * limits; a refused put stores nothing, a refused get fills `out` with empty cells.
 * 94 and 95 convert runs as 61 and 56 do one cell; 94 also answers 53 for each cell into
 * holds, when given. */
DW_API int16_t DwGetWorksheetRun(DwHandle store, uint16_t column, uint16_t firstRow,
                                 uint16_t count, DwCell *out);                    /* 90 */
DW_API int16_t DwPutWorksheetRun(DwHandle store, uint16_t column, uint16_t firstRow,
                                 uint16_t count, const DwCell *cells);            /* 91 */
DW_API int16_t DwGetScratchRun(DwHandle store, uint16_t column, uint16_t firstRow,
                               uint16_t count, DwCell *out);                      /* 92 */
DW_API int16_t DwPutScratchRun(DwHandle store, uint16_t column, uint16_t firstRow,
                               uint16_t count, const DwCell *cells);              /* 93 */
DW_API void DwCellsToNumbers(const DwCell *cells, uint16_t count, long double *out,
                             unsigned char *holds);                              /* 94 */
DW_API void DwNumbersToCells(const long double *x, uint16_t count, DwCell *out); /* 95; out may be x */

/* ---- Wide twins: the same operations with 32-bit rows, up to DW_MAX_ROWS_WIDE ----
 * Each behaves as its classic ordinal (named in the comment) does below DW_MAX_ROWS and
 * reaches every row a store can hold. 102 sorts rows firstRow .. endRow - 1 of columns
 * firstColumn .. endColumn - 1 (ends exclusive). */
DW_API int16_t DwPutWorksheetCellWide(DwHandle store, const DwCell *cell, uint16_t column,
                                      uint32_t row);                           /*  96: 36 */
DW_API int16_t DwGetWorksheetCellWide(DwHandle store, DwCell *out, uint16_t column,
                                      uint32_t row);                           /*  97: 37 */
DW_API int16_t DwPutScratchCellWide(DwHandle store, const DwCell *cell, uint16_t column,
                                    uint32_t row);                             /*  98: 40 */
DW_API int16_t DwGetScratchCellWide(DwHandle store, DwCell *out, uint16_t column,
                                    uint32_t row);                             /*  99: 41 */
DW_API uint32_t DwColumnLengthWide(DwHandle store, uint16_t column);           /* 100: 45 */
DW_API uint16_t DwRowLengthWide(DwHandle store, uint32_t row);                 /* 101: 63 */
DW_API int16_t DwSortWide(DwHandle store, uint16_t keyColumn, uint16_t firstColumn,
                          uint16_t endColumn, uint32_t firstRow, uint32_t endRow); /* 102: 84 */
DW_API int16_t DwGetWorksheetRunWide(DwHandle store, uint16_t column, uint32_t firstRow,
                                     uint32_t count, DwCell *out);             /* 103: 90 */
DW_API int16_t DwPutWorksheetRunWide(DwHandle store, uint16_t column, uint32_t firstRow,
                                     uint32_t count, const DwCell *cells);     /* 104: 91 */
DW_API int16_t DwGetScratchRunWide(DwHandle store, uint16_t column, uint32_t firstRow,
                                   uint32_t count, DwCell *out);               /* 105: 92 */
DW_API int16_t DwPutScratchRunWide(DwHandle store, uint16_t column, uint32_t firstRow,
                                   uint32_t count, const DwCell *cells);       /* 106: 93 */

/* ---- Column memory in place: by name only, beyond the ordinals ----
 * The cells of a column as the store holds them, rows 0 .. *length - 1 (every row past
 * them is empty), without a copy: null with *length 0 for an unknown store or a column
 * with no cells. The pointer is valid until that store is next changed. */
DW_API const DwCell *DwColumnCells(DwHandle store, uint16_t column, uint32_t *length);

/* Number cells read in place: when each of the count cells from `cells` on holds a number
 * (53 answers nonzero), the same memory read as count extended reals, each what 61 gives
 * for its cell; null otherwise (and for count 0). Valid as long as the cells are. The
 * lowest and highest of their 15-bit biased exponents go into *lowest and *highest when
 * given (0 for zeros and subnormals, 0x7FFF for infinities). */
DW_API const long double *DwNumbersInPlace(const DwCell *cells, uint32_t count,
                                           uint16_t *lowest, uint16_t *highest);

/* Cells to fill in place: rows firstRow .. firstRow + count - 1 of that column of the store
 * (which grows to hold them), announced to the write hook as a put is, as memory for count
 * extended reals. The caller writes every one of them and turns them into number cells
 * with DwNumbersToCells on the same memory before the store is next used. Null, with the
 * store unchanged, for an unknown store, rows beyond the limits, count 0 or no memory. */
DW_API long double *DwNumbersToFill(DwHandle store, uint16_t column, uint32_t firstRow,
                                    uint32_t count);

/* ---- Write hook: by name only ----
 * hook(store, column) is called before any change to the cells of that column of that
 * store (a put of a cell or a run, a clear), with DW_ALL_COLUMNS before a store is sorted
 * and with DW_STORE_CLEARED before a store is emptied or freed: a user that keeps values
 * derived from cells can bring them up to date first. The hook may read and put cells of
 * any store, that column too; the announced change happens after it returns. Null removes
 * it. */
#define DW_ALL_COLUMNS 0xFFFFu
#define DW_STORE_CLEARED 0xFFFEu
typedef void (*DwWriteHook)(DwHandle store, uint16_t column);
DW_API void DwSetWriteHook(DwWriteHook hook);

/* The procedure with that ordinal, or null when the library has none. */
DW_API void *DWPROCBYORDINAL(uint16_t ordinal);

/* Version question: 32-bit version number, major in the high half and minor in the low half
 * (0.90 is 90); this library is 1.00 and answers 0x00010000. target 0 asks for the number only (no other target is
 * written to); lengthOut, when given, receives the length of the version text "1.00". */
DW_API uint32_t IdentifyDLLVersion(uint32_t target, uint16_t *lengthOut);

/* ---- Host interface ---- */
DW_API DwHandle DwCreateWorksheet(void);              /* 0 when no handle is left */
DW_API int16_t DwFreeWorksheet(DwHandle worksheet);   /* 0 = freed */

/* Titles; a title is any text, kept whole. */
DW_API int16_t DwSetTitle(DwHandle worksheet, uint16_t column, const char *title);
DW_API const char *DwGetTitle(DwHandle worksheet, uint16_t column); /* null when none */

/* Cells from the host's side, on worksheets and scratch stores alike: numbers with all
 * 80 bits, texts of any length (embedded NULs too) kept whole. These take rows below
 * DW_MAX_ROWS; the ...Wide twins take any row below DW_MAX_ROWS_WIDE. */
DW_API int16_t DwPutNumber(DwHandle store, uint16_t column, uint16_t row, long double x);
DW_API int16_t DwPutText(DwHandle store, uint16_t column, uint16_t row, const char *text,
                         size_t length);
DW_API int16_t DwClearCell(DwHandle store, uint16_t column, uint16_t row);
DW_API int16_t DwGetCell(DwHandle store, uint16_t column, uint16_t row, DwCell *out);
DW_API int16_t DwPutNumberWide(DwHandle store, uint16_t column, uint32_t row, long double x);
DW_API int16_t DwPutTextWide(DwHandle store, uint16_t column, uint32_t row, const char *text,
                             size_t length);
DW_API int16_t DwClearCellWide(DwHandle store, uint16_t column, uint32_t row);
DW_API int16_t DwGetCellWide(DwHandle store, uint16_t column, uint32_t row, DwCell *out);

/* What a cell holds. */
enum DwCellKind { DW_CELL_EMPTY = 0, DW_CELL_NUMBER = 1, DW_CELL_TEXT = 2 };
DW_API int DwCellKindOf(const DwCell *cell);
/* The whole text of a text cell (null for other cells); length in *length when given.
 * A short text is read from *cell itself, a long one from the library's text pool, so the
 * pointer is valid while *cell is unchanged and some store still holds that text. */
DW_API const char *DwCellTextPointer(const DwCell *cell, size_t *length);

/* Extents: number of columns up to the last used one, and of rows up to the longest. */
DW_API uint16_t DwUsedColumns(DwHandle store);
DW_API uint16_t DwUsedRows(DwHandle store);      /* 0xFFFF when more */
DW_API uint32_t DwUsedRowsWide(DwHandle store);

/* Room ahead: makes column of store (either kind) ready to hold rows cells, so that runs
 * put up to there move no cells; no cell changes. 0, DW_BAD_HANDLE, DW_BAD_ARGUMENT
 * (column or rows beyond the limits) or DW_NO_MEMORY (nothing reserved). */
DW_API int16_t DwReserveRowsWide(DwHandle store, uint16_t column, uint32_t rows);

#ifdef __cplusplus
}
#endif

#endif /* DW_H */
