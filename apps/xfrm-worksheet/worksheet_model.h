// The worksheet grid's model: the cells of a worksheet of the worksheet library, read
// when shown, with titles as column headers and numbers formatted as the library does.
#pragma once

#include <QAbstractTableModel>

#include <functional>

#include "dw.h"

class WorksheetModel : public QAbstractTableModel {
public:
    WorksheetModel(QObject *parent = nullptr) : QAbstractTableModel(parent) {}

    // Shows worksheet (0 = none) with the given number of columns and rows.
    void setWorksheet(DwHandle worksheet, int columns, int rows);
    DwHandle worksheet() const { return worksheet_; }
    // The cells changed behind the model's back (a transform ran): show them again.
    void refresh();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Typing a cell: a number when the text reads as one, else a text; empty clears it.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    // The text a cell shows ("" for an empty cell).
    QString cellText(int column, int row) const;
    // Called after the user typed a cell.
    void setEdited(std::function<void()> edited) { edited_ = std::move(edited); }

private:
    DwHandle worksheet_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    std::function<void()> edited_;
};
