// Editing a column's title from its header.
#include "column_titles.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QTableView>

// Hooks the grid's header so that a double-click prompts for a column's title and stores the
// trimmed answer. worksheet() is asked at each double-click instead of keeping a handle; Cancel or
// an unchanged title ends it there, and changed() runs only after DwSetTitle returns 0.
void AllowTitleEdit(QTableView *grid, std::function<DwHandle()> worksheet,
                    std::function<void()> changed) {
    QObject::connect(grid->horizontalHeader(), &QHeaderView::sectionDoubleClicked, grid,
                     [grid, worksheet, changed](int section) {
        DwHandle sheet = worksheet();
        if (!sheet || section < 0 || section >= DW_MAX_COLUMNS) return;
        const auto column = static_cast<uint16_t>(section);
        const char *old = DwGetTitle(sheet, column);
        bool ok = false;
        QString title = QInputDialog::getText(
            grid, QStringLiteral("Column Title"),
            QStringLiteral("Title of column %1 (empty for none):").arg(section + 1),
            QLineEdit::Normal, old ? QString::fromUtf8(old) : QString(), &ok);
        if (!ok) return;
        // Trimming comes before the comparison, so "Time " typed over "Time" counts as no change.
        QByteArray text = title.trimmed().toUtf8();
        if (QByteArray(old ? old : "") == text) return;
        if (DwSetTitle(sheet, column, text.isEmpty() ? nullptr : text.constData()) == 0) changed();
    });
}
