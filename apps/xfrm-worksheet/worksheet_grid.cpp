// The worksheet grid's moves, keys, column renaming and fitting, and the delegate that
// shows numbers to the width of their cells (the full value in the tool tip).
#include "worksheet_grid.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include "worksheet_model.h"

namespace {

// Numbers drawn to fit their cell: fewer digits where the column is narrow, "###" where
// not even one fits, never a number cut short at the edge.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base call comes first because it fills in the font, rectangle and ordinary text; only a
    // number's text is then replaced. Empty and text cells keep what the base put there, and so
    // does an index whose model is not a WorksheetModel itself, such as one from a proxy.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        auto *model = dynamic_cast<const WorksheetModel *>(index.model());
        if (!model) return;
        CellValue value = ReadCell(model->worksheet(), index.column(), index.row());
        if (value.kind != DW_CELL_NUMBER) return;
        // A column of the default width 96 leaves 88 pixels for the digits.
        int room = option->rect.width() - 8; // the item's margins on both sides
        QFontMetrics metrics(option->font);
        option->text = FittedNumber(value.number, [&](const QString &text) {
            return metrics.horizontalAdvance(text) <= room;
        });
    }
};

// Escape pressed in a field: what the field does then.
class EscapeFilter : public QObject {
public:
    // The parent owns the filter, so a filter made with the field as its parent goes when the
    // field goes.
    EscapeFilter(QObject *parent, std::function<void()> escaped) : QObject(parent), escaped_(std::move(escaped)) {}

protected:
    // Returning true swallows Escape, so neither the field nor the widgets around it act on the
    // key as well. Other events go on to the field untouched.
    bool eventFilter(QObject *target, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
            return QObject::eventFilter(target, event);
        escaped_();
        return true;
    }

private:
    std::function<void()> escaped_;
};

} // namespace

WorksheetGrid::WorksheetGrid(WorksheetModel *model, QWidget *parent) : QTableView(parent), model_(model) {
    setModel(model);
    // The view does not take ownership of a delegate, hence the parent given here.
    setItemDelegate(new CellDelegate(this));
    setObjectName(QStringLiteral("worksheetGrid"));
    horizontalHeader()->setDefaultSectionSize(96);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    connect(horizontalHeader(), &QHeaderView::sectionDoubleClicked, this,
            [this](int section) { renameColumn(section); });
}

// The rectangles come in the selection's order, one per range. With nothing selected the current
// cell stands in for it, and the list is empty only when there is no current cell either.
std::vector<CellRect> WorksheetGrid::selectedRects() const {
    std::vector<CellRect> rects;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        rects.push_back(CellRect{range.left(), range.top(), range.width(), range.height()});
    if (rects.empty() && currentIndex().isValid())
        rects.push_back(CellRect{currentIndex().column(), currentIndex().row(), 1, 1});
    return rects;
}

// Right and bottom are one past the last cell. Rectangles {1, 2, 2, 3} and {5, 0, 1, 1} give left
// 1, top 0, right 6, bottom 5, so {1, 0, 5, 5}. The result can cover cells that are not selected;
// callers that must spare those use selectedRects().
CellRect WorksheetGrid::selectionBounds() const {
    std::vector<CellRect> rects = selectedRects();
    if (rects.empty()) return CellRect{0, 0, 1, 1};
    int left = rects[0].column, top = rects[0].row;
    int right = left + rects[0].columns, bottom = top + rects[0].rows;
    for (const CellRect &r : rects) {
        left = std::min(left, r.column);
        top = std::min(top, r.row);
        right = std::max(right, r.column + r.columns);
        bottom = std::max(bottom, r.row + r.rows);
    }
    return CellRect{left, top, right - left, bottom - top};
}

void WorksheetGrid::moveTo(int column, int row) {
    column = std::max(column, 0);
    row = std::max(row, 0);
    // The model must grow before the index is made, since it has no index for a row it does not
    // show yet. At the worksheet's capacity it stops growing, and the clamping below then keeps
    // the move on the last row or column.
    model_->reach(column, row);
    QModelIndex target = model_->index(std::min(row, model_->rowCount() - 1),
                                       std::min(column, model_->columnCount() - 1));
    if (!target.isValid()) return;
    setCurrentIndex(target);
    scrollTo(target);
}

void WorksheetGrid::goToLastUsedCell() {
    DwHandle worksheet = model_->worksheet();
    // Counts become positions by taking one away; an empty worksheet, or none, leads to the first
    // cell.
    int columns = worksheet ? DwUsedColumns(worksheet) : 0;
    int rows = worksheet ? int(DwUsedRowsWide(worksheet)) : 0;
    moveTo(std::max(columns - 1, 0), std::max(rows - 1, 0));
}

void WorksheetGrid::fitColumns(int cap) {
    DwHandle worksheet = model_->worksheet();
    int columns = worksheet ? DwUsedColumns(worksheet) : 0;
    for (int c = 0; c < columns; ++c) {
        resizeColumnToContents(c);
        // The cap is applied after fitting: contents that need 300 pixels get 240 with the default
        // cap, while a column fitted to 120 stays at 120.
        if (columnWidth(c) > cap) setColumnWidth(c, cap);
    }
}

// The field lies over the header section and deletes itself when the rename ends either way, so a
// caller must not delete it or hold on to the pointer.
QLineEdit *WorksheetGrid::renameColumn(int column) {
    QHeaderView *header = horizontalHeader();
    auto *line = new QLineEdit(header->viewport());
    line->setObjectName(QStringLiteral("titleEdit"));
    line->setText(model_->title(column));
    line->selectAll();
    // A narrow column still gets a field 60 pixels wide to type in.
    line->setGeometry(header->sectionViewportPosition(column), 0, std::max(header->sectionSize(column), 60),
                      header->height());
    line->show();
    line->setFocus();
    // Enter or leaving the field keeps the title; Escape keeps the old one.
    line->installEventFilter(new EscapeFilter(line, [this, line] {
        // The mark must be set before hiding: hiding takes the focus away, which can raise
        // editingFinished, and the handler below would then store the title the user gave up.
        line->setProperty("cancelled", true);
        line->hide();
        // Deletion is put off because this runs inside the field's own event handling, in a filter
        // the field owns.
        line->deleteLater();
        setFocus();
    }));
    connect(line, &QLineEdit::editingFinished, this, [this, line, column] {
        if (line->property("cancelled").toBool() || !line->isVisible()) return;
        line->setProperty("cancelled", true); // once: Enter and the focus leaving both finish
        QString title = line->text();
        line->hide();
        line->deleteLater();
        if (rename_) rename_(column, title);
        setFocus();
    });
    return line;
}

// Keys are taken over only when a cell is current and no cell is being edited; the rest go to the
// table view.
void WorksheetGrid::keyPressEvent(QKeyEvent *event) {
    QModelIndex current = currentIndex();
    bool editing = state() == QAbstractItemView::EditingState;
    if (!editing && current.isValid()) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The Enter of the number pad carries KeypadModifier, so it is allowed beside the
            // plain key. Enter with Shift, Ctrl or Alt is left to the view.
            if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
                moveTo(current.column(), current.row() + 1);
                return;
            }
            break;
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            // The key is used up even without a handler, so it never reaches the view as typing.
            if (clear_) clear_();
            return;
        case Qt::Key_End:
            if (event->modifiers() & Qt::ControlModifier) {
                // The view's own Ctrl+End would go to the end of the shown margin, past the data.
                goToLastUsedCell();
                return;
            }
            break;
        default: break;
        }
    }
    QTableView::keyPressEvent(event);
}

void WorksheetGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
    // The item delegate sends SubmitModelCache for Enter, after committing the text. Tab and
    // Escape bring other hints and keep the view's own behaviour.
    if (hint != QAbstractItemDelegate::SubmitModelCache) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    // Enter in a cell being typed keeps it and moves down, as spreadsheets do.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    QModelIndex current = currentIndex();
    if (current.isValid()) moveTo(current.column(), current.row() + 1);
}

void WorksheetGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous) {
    QTableView::currentChanged(current, previous);
    // Arrow keys, mouse clicks and calls from code all pass through here, so the margin grows
    // however the current cell moved.
    if (current.isValid()) model_->reach(current.column(), current.row());
}
