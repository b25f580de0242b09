// Patches of worksheet cells and titles: making them for the grid's edits, finding a
// transform's by comparison, applying them either way, and the undo stack's entry.
#include "worksheet_patch.h"

#include <algorithm>

namespace {

std::string titleOf(DwHandle worksheet, int column) {
    const char *title = DwGetTitle(worksheet, static_cast<uint16_t>(column));
    // A missing title and an empty one become the same text, so comparing them records no change.
    return title ? title : "";
}

int lengthOf(DwHandle worksheet, int column) {
    return int(DwColumnLengthWide(worksheet, static_cast<uint16_t>(column)));
}

// The cells of one column moved by count rows from row on (count < 0 moves them up).
void shiftColumnCells(WorksheetPatch &patch, DwHandle worksheet, int column, int row, int count) {
    int length = lengthOf(worksheet, column);
    // Inserting 2 rows at row 3 of a 5-cell column runs to row 7: rows 3 and 4 become empty, 5 and
    // 6 take the old 3 and 4. Deleting 2 at row 1 still runs to row 5, so that rows 3 and 4, whose
    // contents moved up, are emptied.
    int end = std::min(std::max(length, length + count), int(DW_MAX_ROWS_WIDE));
    for (int r = row; r < end; ++r) {
        int from = r - count;
        // Source cells are read from the worksheet, which stays unchanged while the patch is made,
        // so no move can overwrite a cell that is still to be read.
        CellValue value = from >= row && from < length ? ReadCell(worksheet, column, from) : CellValue{};
        PatchCell(patch, worksheet, column, r, std::move(value));
    }
}

} // namespace

void PatchCell(WorksheetPatch &patch, DwHandle worksheet, int column, int row, CellValue value) {
    // A cell outside the library's limits is dropped without notice, so a caller that wants all or
    // nothing has to check the extent beforehand.
    if (column < 0 || row < 0 || column >= DW_MAX_COLUMNS || row >= DW_MAX_ROWS_WIDE) return;
    // The old value comes from the worksheet and not from the patch, so it is right only while the
    // patch is still unapplied.
    CellValue before = ReadCell(worksheet, column, row);
    if (SameCell(before, value)) return;
    patch.cells.push_back(CellChange{column, row, std::move(before), std::move(value)});
}

void PatchTitle(WorksheetPatch &patch, DwHandle worksheet, int column, const std::string &title) {
    std::string before = titleOf(worksheet, column);
    if (before != title) patch.titles.push_back(TitleChange{column, before, title});
}

void ApplyPatch(DwHandle worksheet, const WorksheetPatch &patch, bool forward) {
    // Backwards in reverse order, so that a cell patched twice ends as it began.
    auto applyCell = [&](const CellChange &change) {
        WriteCell(worksheet, change.column, change.row, forward ? change.after : change.before);
    };
    auto applyTitle = [&](const TitleChange &change) {
        // Undoing a column's first title writes an empty text, since a patch holds no other sign
        // for "no title".
        DwSetTitle(worksheet, static_cast<uint16_t>(change.column),
                   (forward ? change.after : change.before).c_str());
    };
    if (forward) {
        std::for_each(patch.cells.begin(), patch.cells.end(), applyCell);
        std::for_each(patch.titles.begin(), patch.titles.end(), applyTitle);
    } else {
        std::for_each(patch.cells.rbegin(), patch.cells.rend(), applyCell);
        std::for_each(patch.titles.rbegin(), patch.titles.rend(), applyTitle);
    }
}

// The caller owns the new worksheet and frees it with DwFreeWorksheet.
DwHandle CopyWorksheet(DwHandle from) {
    DwHandle to = DwCreateWorksheet();
    if (!to) return 0;
    int columns = DwUsedColumns(from);
    for (int c = 0; c < columns; ++c) {
        if (const char *title = DwGetTitle(from, static_cast<uint16_t>(c))) DwSetTitle(to, static_cast<uint16_t>(c), title);
        int length = lengthOf(from, c);
        for (int r = 0; r < length; ++r) {
            CellValue value = ReadCell(from, c, r);
            // A new worksheet starts empty, so only filled cells need writing.
            if (value.kind != DW_CELL_EMPTY) WriteCell(to, c, r, value);
        }
    }
    return to;
}

// Compares every cell of both worksheets and changes neither.
WorksheetPatch DiffWorksheets(DwHandle before, DwHandle after) {
    WorksheetPatch patch;
    int columns = std::max(DwUsedColumns(before), DwUsedColumns(after));
    for (int c = 0; c < columns; ++c) {
        std::string was = titleOf(before, c), now = titleOf(after, c);
        if (was != now) patch.titles.push_back(TitleChange{c, was, now});
        // The longer of the two columns counts: if a column went from 5 cells to 3, rows 3 and 4
        // are recorded as becoming empty.
        int rows = std::max(lengthOf(before, c), lengthOf(after, c));
        for (int r = 0; r < rows; ++r) {
            CellValue old = ReadCell(before, c, r), fresh = ReadCell(after, c, r);
            if (!SameCell(old, fresh)) patch.cells.push_back(CellChange{c, r, std::move(old), std::move(fresh)});
        }
    }
    return patch;
}

WorksheetPatch ClearPatch(DwHandle worksheet, const std::vector<CellRect> &rects) {
    WorksheetPatch patch;
    for (const CellRect &rect : rects) {
        // Clipping to the used part keeps clearing a whole selected column from walking through
        // its empty margin. Overlapping rectangles may record a cell twice, with the same old and
        // new value, which does no harm in either direction.
        int lastColumn = std::min(rect.column + rect.columns, int(DwUsedColumns(worksheet)));
        for (int c = rect.column; c < lastColumn; ++c) {
            int lastRow = std::min(rect.row + rect.rows, lengthOf(worksheet, c));
            for (int r = rect.row; r < lastRow; ++r) PatchCell(patch, worksheet, c, r, CellValue{});
        }
    }
    return patch;
}

WorksheetPatch PastePatch(DwHandle worksheet, const CellRows &rows, const CellRect &target) {
    WorksheetPatch patch;
    if (rows.empty() || rows.front().empty()) return patch;
    // One copied cell takes the target's size, so it fills a selection of 3 by 2 with 6 copies. A
    // larger block uses only the target's corner: 2 by 2 cells pasted onto a 5 by 5 selection
    // change at most 4.
    bool single = rows.size() == 1 && rows.front().size() == 1;
    int height = single ? target.rows : int(rows.size());
    // The first row's width is used to index every row, so the rows must all be at least that
    // wide.
    int width = single ? target.columns : int(rows.front().size());
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            PatchCell(patch, worksheet, target.column + c, target.row + r,
                      single ? rows[0][0] : rows[std::size_t(r)][std::size_t(c)]);
    return patch;
}

WorksheetPatch FillDownPatch(DwHandle worksheet, const CellRect &rect) {
    WorksheetPatch patch;
    for (int c = rect.column; c < rect.column + rect.columns; ++c) {
        CellValue top = ReadCell(worksheet, c, rect.row);
        // Starts below the top cell, so a rectangle one row high gives an empty patch.
        for (int r = rect.row + 1; r < rect.row + rect.rows; ++r) PatchCell(patch, worksheet, c, r, top);
    }
    return patch;
}

WorksheetPatch ShiftRowsPatch(DwHandle worksheet, int row, int count) {
    WorksheetPatch patch;
    int columns = DwUsedColumns(worksheet);
    // Each column moves by its own length, and titles stay, as they belong to columns.
    for (int c = 0; c < columns; ++c) shiftColumnCells(patch, worksheet, c, row, count);
    return patch;
}

WorksheetPatch ShiftColumnsPatch(DwHandle worksheet, int column, int count) {
    WorksheetPatch patch;
    int used = DwUsedColumns(worksheet);
    // With 4 used columns, inserting 1 at column 1 visits columns 1 to 4: column 1 is emptied and
    // 2 to 4 take the old 1 to 3. Deleting 1 there visits 1 to 3, and column 3 is emptied because
    // its source, 4, lies past the used part.
    int end = std::min(std::max(used, used + count), int(DW_MAX_COLUMNS));
    for (int c = column; c < end; ++c) {
        int from = c - count;
        bool inside = from >= column && from < used;
        PatchTitle(patch, worksheet, c, inside ? titleOf(worksheet, from) : std::string());
        // The old contents count too: if 4 cells move onto a column of 10, rows 4 to 9 must be
        // emptied or they would show below the moved ones.
        int rows = std::max(lengthOf(worksheet, c), inside ? lengthOf(worksheet, from) : 0);
        for (int r = 0; r < rows; ++r)
            PatchCell(patch, worksheet, c, r, inside ? ReadCell(worksheet, from, r) : CellValue{});
    }
    return patch;
}

// The command borrows the worksheet, so the undo stack must be cleared before that worksheet is
// freed.
PatchCommand::PatchCommand(const QString &text, DwHandle worksheet, WorksheetPatch patch,
                           std::function<void()> changed, bool alreadyApplied)
    : QUndoCommand(text), worksheet_(worksheet), patch_(std::move(patch)),
      changed_(std::move(changed)), skipRedo_(alreadyApplied) {}

void PatchCommand::undo() {
    ApplyPatch(worksheet_, patch_, false);
    if (changed_) changed_();
}

void PatchCommand::redo() {
    // QUndoStack calls redo() from push(), so a change already made is skipped that one time.
    // After an undo the flag is down and redo applies the patch like any other.
    if (skipRedo_) skipRedo_ = false;
    else ApplyPatch(worksheet_, patch_, true);
    if (changed_) changed_();
}
