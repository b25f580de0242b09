// The worksheet grid's model over the worksheet library: nothing is copied, every shown
// cell is read from the worksheet when the view asks for it.
#include "worksheet_model.h"

#include <charconv>
#include <string>

#include "host_support.h"

namespace {

// The library's own number display: 10 decimals in a 20-character field, tiny as zero.
QString numberText(long double x) {
    char text[20];
    FormatDisplayNumber(x, text, sizeof text);
    return QString::fromLatin1(text);
}

// A whole decimal number in the C locale, as the CSV reader takes one.
bool readNumber(const std::string &text, long double *out) {
    const char *first = text.data();
    const char *last = first + text.size();
    if (first != last && *first == '+') ++first;
    if (first != last && (*first == '+' || *first == '-') && first != text.data()) return false;
    long double value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last) return false;
    *out = value;
    return true;
}

} // namespace

void WorksheetModel::setWorksheet(DwHandle worksheet, int columns, int rows) {
    beginResetModel();
    worksheet_ = worksheet;
    columns_ = worksheet ? columns : 0;
    rows_ = worksheet ? rows : 0;
    endResetModel();
}

void WorksheetModel::refresh() {
    if (columns_ == 0 || rows_ == 0) return;
    emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
    emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::DisplayRole});
}

int WorksheetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : rows_; }

int WorksheetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columns_;
}

QString WorksheetModel::cellText(int column, int row) const {
    DwCell cell;
    if (DwGetCellWide(worksheet_, static_cast<uint16_t>(column), static_cast<uint32_t>(row), &cell) != 0)
        return QString();
    switch (DwCellKindOf(&cell)) {
    case DW_CELL_NUMBER: {
        long double x = 0;
        DwCellToNumber(&cell, &x);
        return numberText(x);
    }
    case DW_CELL_TEXT: {
        std::size_t length = 0;
        const char *text = DwCellTextPointer(&cell, &length);
        return QString::fromUtf8(text, static_cast<qsizetype>(length));
    }
    default: return QString();
    }
}

QVariant WorksheetModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || !worksheet_) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        QString text = cellText(index.column(), index.row());
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    if (role == Qt::TextAlignmentRole) {
        DwCell cell;
        DwGetCellWide(worksheet_, static_cast<uint16_t>(index.column()),
                      static_cast<uint32_t>(index.row()), &cell);
        bool number = DwCellKindOf(&cell) == DW_CELL_NUMBER;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

QVariant WorksheetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical) return section + 1;
    const char *title = worksheet_ ? DwGetTitle(worksheet_, static_cast<uint16_t>(section)) : nullptr;
    if (title && *title) return QString::fromUtf8(title);
    return section + 1; // the column's number, as the language counts
}

Qt::ItemFlags WorksheetModel::flags(const QModelIndex &index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool WorksheetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !worksheet_) return false;
    auto column = static_cast<uint16_t>(index.column());
    auto row = static_cast<uint32_t>(index.row());
    std::string text = value.toString().trimmed().toStdString();
    long double x = 0;
    int16_t result = 0;
    if (text.empty()) result = DwClearCellWide(worksheet_, column, row);
    else if (readNumber(text, &x)) result = DwPutNumberWide(worksheet_, column, row, x);
    else result = DwPutTextWide(worksheet_, column, row, text.data(), text.size());
    if (result != 0) return false;
    emit dataChanged(index, index);
    if (edited_) edited_();
    return true;
}
