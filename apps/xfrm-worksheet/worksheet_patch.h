// Undoable changes to a worksheet: a patch lists what the changed cells and titles held
// before and after, so that undoing and redoing a change touch only what it changed;
// the edits of the grid (typing, pasting, clearing, filling down, inserting and deleting
// rows and columns, renaming) are made as patches, and a transform's patch is found by
// comparing the worksheet with a copy taken before the run.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QUndoCommand>

#include "cell_text.h"

struct CellChange {
    int column = 0, row = 0;
    CellValue before, after;
};
struct TitleChange {
    int column = 0;
    std::string before, after; // "" for no title
};
struct WorksheetPatch {
    std::vector<CellChange> cells;
    std::vector<TitleChange> titles;
    bool empty() const { return cells.empty() && titles.empty(); }
};

// Records that the cell is to hold value (nothing when it already does).
void PatchCell(WorksheetPatch &patch, DwHandle worksheet, int column, int row, CellValue value);
void PatchTitle(WorksheetPatch &patch, DwHandle worksheet, int column, const std::string &title);
// Puts the patch's after (forward) or before state into the worksheet.
void ApplyPatch(DwHandle worksheet, const WorksheetPatch &patch, bool forward);

// A new worksheet with the cells and titles of from (0 when none can be made).
DwHandle CopyWorksheet(DwHandle from);
// What turned before into after.
WorksheetPatch DiffWorksheets(DwHandle before, DwHandle after);

// The edits of the grid, each the patch that makes it (not yet applied).
struct CellRect {
    int column = 0, row = 0, columns = 1, rows = 1;
};
WorksheetPatch ClearPatch(DwHandle worksheet, const std::vector<CellRect> &rects);
// Pastes rows at (column, row); a single cell copied into a larger selection fills it.
WorksheetPatch PastePatch(DwHandle worksheet, const CellRows &rows, const CellRect &target);
// Fills every column of rect from its top cell down.
WorksheetPatch FillDownPatch(DwHandle worksheet, const CellRect &rect);
// Inserts (count > 0) or deletes (count < 0) rows at row, or columns at column, moving the
// cells (and for columns the titles) after them.
WorksheetPatch ShiftRowsPatch(DwHandle worksheet, int row, int count);
WorksheetPatch ShiftColumnsPatch(DwHandle worksheet, int column, int count);

// An entry of the undo stack: a patch on a worksheet, applied by redo and taken back by
// undo, with changed() told after either. A patch already in the worksheet (a transform
// that ran, a title typed) is not applied again when the entry is pushed.
class PatchCommand : public QUndoCommand {
public:
    PatchCommand(const QString &text, DwHandle worksheet, WorksheetPatch patch,
                 std::function<void()> changed, bool alreadyApplied);
    void undo() override;
    void redo() override;
    const WorksheetPatch &patch() const { return patch_; }

private:
    DwHandle worksheet_;
    WorksheetPatch patch_;
    std::function<void()> changed_;
    bool skipRedo_;
};
