// The worksheet grid: a table view over the worksheet model that moves as spreadsheets do
// (Enter down, Tab right, Ctrl+End to the last used cell), clears the selection with
// Delete or Backspace, renames a column when its header is double-clicked, fits the
// columns to their contents and shows numbers to the width of their cells.
#pragma once

#include <functional>
#include <vector>

#include <QTableView>

#include "worksheet_patch.h"

class QLineEdit;
class WorksheetModel;

class WorksheetGrid : public QTableView {
public:
    // The widest a column gets when fitted on opening a file.
    static constexpr int kFitCap = 240;

    explicit WorksheetGrid(WorksheetModel *model, QWidget *parent = nullptr);

    // The selection as rectangles, and its bounding rectangle (the current cell when
    // nothing is selected).
    std::vector<CellRect> selectedRects() const;
    CellRect selectionBounds() const;
    // Moves to the last used cell (Ctrl+End).
    void goToLastUsedCell();
    // Fits every column holding data to its contents, none wider than cap.
    void fitColumns(int cap = kFitCap);
    // Starts renaming a column in place; the line edit that takes the title.
    QLineEdit *renameColumn(int column);

    void setClearHandler(std::function<void()> handler) { clear_ = std::move(handler); }
    void setRenameHandler(std::function<void(int column, const QString &title)> handler) {
        rename_ = std::move(handler);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void moveTo(int column, int row);

    WorksheetModel *model_;
    std::function<void()> clear_;
    std::function<void(int, const QString &)> rename_;
};
