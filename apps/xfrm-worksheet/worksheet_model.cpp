// The worksheet grid's model over the worksheet library: nothing is copied, every shown
// cell is read from the worksheet when the view asks for it, and the extent is the used
// part plus a margin.
#include "worksheet_model.h"

#include <algorithm>

// The model borrows the handle and frees nothing. Whoever frees a worksheet must first point the
// model elsewhere, as every later read goes through this handle.
void WorksheetModel::setWorksheet(DwHandle worksheet, int columns, int rows) {
    beginResetModel();
    worksheet_ = worksheet;
    capacityColumns_ = worksheet ? columns : 0;
    capacityRows_ = worksheet ? rows : 0;
    reachColumn_ = reachRow_ = 0;
    // The reset leaves an empty table, and refresh() then inserts the rows and columns for the new
    // worksheet.
    columns_ = rows_ = 0;
    endResetModel();
    refresh();
}

// Announces growth and shrinking as insertions and removals at the end, so the view keeps its
// selection and current cell where a reset would drop them. The ranges are inclusive: going from
// 200 to 250 rows inserts 200 to 249. Each count has to change between its begin and end calls.
void WorksheetModel::resizeTo(int columns, int rows) {
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    if (columns > columns_) {
        beginInsertColumns({}, columns_, columns - 1);
        columns_ = columns;
        endInsertColumns();
    } else if (columns < columns_) {
        beginRemoveColumns({}, columns, columns_ - 1);
        columns_ = columns;
        endRemoveColumns();
    }
}

void WorksheetModel::refresh() {
    int columns = 0, rows = 0;
    if (worksheet_) {
        int usedColumns = DwUsedColumns(worksheet_), usedRows = int(DwUsedRowsWide(worksheet_));
        // The largest wish wins, then the capacity limits it: 5 used columns show 26, the minimum,
        // while 30 show 40. The +1 turns the reached position into a count.
        columns = std::min(capacityColumns_,
                           std::max({usedColumns + kColumnMargin, kMinColumns, reachColumn_ + 1}));
        rows = std::min(capacityRows_, std::max({usedRows + kRowMargin, kMinRows, reachRow_ + 1}));
    }
    resizeTo(columns, rows);
    // Without cells there is no valid index to name in the signals.
    if (columns_ == 0 || rows_ == 0) return;
    emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
    emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
}

void WorksheetModel::reach(int column, int row) {
    // Nothing happens until the position touches the last shown column or row. With 26 columns
    // shown, moving to column 25 sets reachColumn_ to 35, and so 36 columns if the capacity
    // allows. The reach only grows until another worksheet is set.
    if (column < columns_ - 1 && row < rows_ - 1) return;
    reachColumn_ = std::max(reachColumn_, column + kColumnMargin);
    reachRow_ = std::max(reachRow_, row + kRowMargin);
    refresh();
}

int WorksheetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows_; }

int WorksheetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columns_;
}

QString WorksheetModel::cellText(int column, int row) const {
    return CellDisplayText(ReadCell(worksheet_, column, row));
}

QString WorksheetModel::title(int column) const {
    const char *text = worksheet_ ? DwGetTitle(worksheet_, static_cast<uint16_t>(column)) : nullptr;
    // The text is copied into the QString at once, so the result does not depend on the library's
    // pointer.
    return text ? QString::fromUtf8(text) : QString();
}

QVariant WorksheetModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !worksheet_) return {};
    switch (role) {
    case Qt::DisplayRole: {
        QString text = cellText(index.column(), index.row());
        // An empty cell gives an invalid value, not an empty text, so the view treats it as having
        // nothing to show.
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Qt::EditRole:
    case Qt::ToolTipRole:
    case FullValueRole: {
        // Editing starts from the full value; starting from the shown text would lose digits as
        // soon as the user confirmed it.
        QString text = CellFullText(ReadCell(worksheet_, index.column(), index.row()));
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case Qt::TextAlignmentRole: {
        bool number = ReadCell(worksheet_, index.column(), index.row()).kind == DW_CELL_NUMBER;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    default: return {};
    }
}

QVariant WorksheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical) return section + 1;
    QString text = title(section);
    // The edit role gives an untitled column's empty title as it is, while the display role falls
    // back to the number.
    if (!text.isEmpty() || role == Qt::EditRole) return text;
    return section + 1; // the column's number, as the language counts
}

Qt::ItemFlags WorksheetModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool WorksheetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !worksheet_ || !edit_) return false;
    // No dataChanged is sent from here. A handler that changes the cell has to bring about a
    // refresh(), as the window does through its undo stack.
    return edit_(index.column(), index.row(), CellValueOfTyped(value.toString()));
}
