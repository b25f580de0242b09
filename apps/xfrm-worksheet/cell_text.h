// Cells as the desktop host reads, shows, types and exchanges them: a cell's value record,
// the library's number display and the full value, numbers fitted to a width, typed text
// turned into a cell, and rectangles of cells as tab-separated text for the clipboard.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "dw.h"

// What one cell holds, read out of the worksheet (texts kept whole).
struct CellValue {
    int kind = DW_CELL_EMPTY; // DwCellKind
    long double number = 0;
    std::string text;
};

CellValue ReadCell(DwHandle store, int column, int row);
// Puts value into the cell (an empty value clears it); false when the worksheet refused.
bool WriteCell(DwHandle store, int column, int row, const CellValue &value);
// The same content, numbers compared bit for bit.
bool SameCell(const CellValue &a, const CellValue &b);

// A number as the library writes it: 10 decimals, tiny as zero.
QString DisplayNumber(long double x);
// A number with every digit it has: the shortest text that reads back to the same value.
QString FullNumber(long double x);
// The display of x made to fit: fewer decimals, then fewer significant digits in
// exponent form, while fits(text) is false; "###" when nothing fits.
QString FittedNumber(long double x, const std::function<bool(const QString &)> &fits);
// The text a cell shows ("" when empty) and its full value (numbers with every digit).
QString CellDisplayText(const CellValue &value);
QString CellFullText(const CellValue &value);

// What the user typed: a number when the text (trimmed) reads as one in the C locale,
// else a text; empty text means an empty cell.
CellValue CellValueOfTyped(const QString &typed);

// A rectangle of cells, row by row.
using CellRows = std::vector<std::vector<CellValue>>;
// The rectangle as tab-separated lines, numbers with every digit; texts holding a tab,
// a line break or a quote are quoted as spreadsheets do.
QString RowsToTabText(const CellRows &rows);
// Tab-separated text (as spreadsheets copy it: quoted fields, CR LF or LF, one trailing
// line end) as a rectangle, short rows padded with empty cells.
CellRows TabTextToRows(const QString &text);
