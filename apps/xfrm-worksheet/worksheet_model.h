// The worksheet grid's model: the cells of a worksheet of the worksheet library, read
// when shown (nothing is held per cell), with titles as column headers and numbers
// formatted as the library does. It spans the used part of the worksheet plus a margin
// to type into, growing and shrinking with the data.
#pragma once

#include <QAbstractTableModel>

#include <functional>

#include "cell_text.h"

class WorksheetModel : public QAbstractTableModel {
public:
    // The role of a cell's full value (numbers with every digit), also its tool tip.
    static constexpr int FullValueRole = Qt::UserRole + 1;
    // Rows and columns shown beyond the used part, and the least shown.
    static constexpr int kRowMargin = 100, kColumnMargin = 10;
    static constexpr int kMinRows = 200, kMinColumns = 26;

    WorksheetModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    // Shows worksheet (0 = none) in a worksheet of capacity columns by rows.
    void setWorksheet(DwHandle worksheet, int columns, int rows);
    DwHandle worksheet() const { return worksheet_; }
    // The cells changed behind the model's back (a transform ran, an edit was undone):
    // show them again, the extent following the used part.
    void refresh();
    // Shows at least through (column, row), as when the user moves past the margin.
    void reach(int column, int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Typing a cell goes to the edit handler (the window's undo stack).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The text a cell shows ("" for an empty cell), as the library writes numbers.
    QString cellText(int column, int row) const;
    // The title of a column ("" when it has none).
    QString title(int column) const;
    // Where typed cells go: false when the cell was not changed.
    using EditHandler = std::function<bool(int column, int row, const CellValue &value)>;
    void setEditHandler(EditHandler handler) { edit_ = std::move(handler); }

private:
    void resizeTo(int columns, int rows);

    DwHandle worksheet_ = 0;
    int capacityColumns_ = 0, capacityRows_ = 0;
    int columns_ = 0, rows_ = 0;       // shown
    int reachColumn_ = 0, reachRow_ = 0; // shown at least, for the user's moves
    EditHandler edit_;
};
