// Help: the F1 topic from the desktop window's task properties, which every library box
// and dialog sets while it is shown, with a short text per topic; and the window of the
// built-in functions, read from the tables of the user's guide.
#include "help.h"

#include <cstdio>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/platform.h"
#include "worksheet_window.h"

namespace {

// Answers F1 with a modal box for the current topic, and lists the built-in functions in a window
// of their own. For F1, the event filter takes the key, two 16-bit window properties are joined
// into a topic number, and a switch turns that into text. The function list is parsed out of the
// Markdown guide held in the resources, once per process, and the window builds its tree and its
// filter from that list.
uint16_t topicHalf(const char *prefix) {
    char name[16];
    // The task number is padded to four hex digits: task 0x1a reads "Hi001a.t" and "Lo001a.t".
    std::snprintf(name, sizeof name, "%s%04x.%s", prefix, CurrentTask(), "t");
    return GetWindowProperty(DesktopWindow(), name);
}

// A table row of the guide's "Built-in functions" part: its cells, "\|" kept inside one.
QStringList tableCells(const QString &line) {
    QStringList cells;
    QString cell;
    // Starting at 1 skips the row's leading pipe, which would otherwise yield an empty first cell.
    for (qsizetype i = 1; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size() && line[i + 1] == u'|') {
            cell += u'|';
            ++i;
        } else if (line[i] == u'|') {
            // A cell is stored only when its closing pipe is met, so "| a | b |" gives "a" and
            // "b", and text after the last pipe is dropped.
            cells << cell.trimmed();
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

QString plainText(QString markdown) {
    return markdown.remove(u'`').replace(QStringLiteral("**"), QString());
}

} // namespace

// The list is made on the first call and kept, so the reference stays valid for later callers. If
// the guide cannot be opened, the list is empty and stays so for the rest of the process.
const QList<FunctionHelp> &BuiltinFunctionHelp() {
    static const QList<FunctionHelp> rows = [] {
        QList<FunctionHelp> made;
        QFile guide(QStringLiteral(":/language.md"));
        if (!guide.open(QIODevice::ReadOnly | QIODevice::Text)) return made;
        static const QRegularExpression call(QStringLiteral("^`[A-Za-z][A-Za-z0-9]*\\("));
        bool inFunctions = false;
        QString section;
        for (const QString &line : QString::fromUtf8(guide.readAll()).split(u'\n')) {
            // Each second-level heading switches the state on or off, so the part ends at the next
            // one. A "### " line does not match here, as its third character is not a blank, and
            // only renames the section.
            if (line.startsWith(QLatin1String("## "))) inFunctions = line == QLatin1String("## Built-in functions");
            if (!inFunctions) continue;
            if (line.startsWith(QLatin1String("### "))) section = line.mid(4).trimmed();
            if (!line.startsWith(QLatin1String("| `"))) continue;
            QStringList cells = tableCells(line);
            // Tables may also hold rows that begin with code but are no calls; the first cell must
            // open with a name and a parenthesis, as "`mean(" does.
            if (cells.size() < 2 || !call.match(cells[0]).hasMatch()) continue;
            made.append(FunctionHelp{section, plainText(cells[0]), plainText(cells[1])});
        }
        return made;
    }();
    return rows;
}

// One window serves the whole application: a second call brings the open one to the front,
// whatever parent it is given. Closing deletes the dialog, which clears the QPointer, so the next
// call builds a new one.
void ShowFunctionHelp(QWidget *parent) {
    static QPointer<QDialog> shown;
    if (shown) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    auto *dialog = new QDialog(parent);
    shown = dialog;
    dialog->setObjectName(QStringLiteral("functionHelp"));
    dialog->setWindowTitle(QStringLiteral("Built-in Functions"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    auto *filter = new QLineEdit(dialog);
    filter->setPlaceholderText(QStringLiteral("Find a function"));
    filter->setClearButtonEnabled(true);
    auto *list = new QTreeWidget(dialog);
    list->setHeaderLabels({QStringLiteral("Function"), QStringLiteral("Result")});
    list->setRootIsDecorated(true);
    list->setWordWrap(true);
    QTreeWidgetItem *group = nullptr;
    for (const FunctionHelp &row : BuiltinFunctionHelp()) {
        // Rows come in the guide's order, so a new group starts whenever the section differs from
        // that of the row before; no lookup of earlier groups is needed.
        if (!group || group->text(0) != row.section) {
            group = new QTreeWidgetItem(list, {row.section});
            group->setFirstColumnSpanned(true);
            group->setExpanded(true);
        }
        auto *item = new QTreeWidgetItem(group, {row.call, row.description});
        item->setToolTip(1, row.description);
    }
    list->header()->resizeSection(0, 260);
    layout->addWidget(filter);
    layout->addWidget(list);
    // Matches the text against both columns, ignoring case, and hides a section once none of its
    // rows match. An empty text shows every row again.
    QObject::connect(filter, &QLineEdit::textChanged, list, [list](const QString &text) {
        for (int g = 0; g < list->topLevelItemCount(); ++g) {
            QTreeWidgetItem *section = list->topLevelItem(g);
            bool any = false;
            for (int i = 0; i < section->childCount(); ++i) {
                QTreeWidgetItem *item = section->child(i);
                bool match = text.isEmpty() || item->text(0).contains(text, Qt::CaseInsensitive) ||
                             item->text(1).contains(text, Qt::CaseInsensitive);
                item->setHidden(!match);
                any = any || match;
            }
            section->setHidden(!any);
        }
    });
    dialog->resize(760, 520);
    dialog->show();
}

// The high half is widened before the shift, so its top bit cannot run into the sign of an int.
// Halves 0x0001 and 0x0002 give 0x00010002.
uint32_t CurrentHelpTopic() {
    return static_cast<uint32_t>(topicHalf("Hi")) << 16 | topicHalf("Lo");
}

QString HelpTextOf(uint32_t topic) {
    switch (topic) {
    case TransformHelpTopic:
        return QStringLiteral(
            "Transforms\n\n"
            "A transform computes worksheet columns from others, one assignment or "
            "statement per line:\n\n"
            "    col(3) = sqrt(col(1)) * 2\n"
            "    cell(1, 1) = mean(col(2))\n"
            "    for i = 1 to 10 do cell(4, i) = i^2 end for\n\n"
            "Columns and rows count from 1. A ';' starts a comment. Transform files "
            "(*.xfm) keep the text and the angle unit.");
    case kEditorHelpTopic:
        return QStringLiteral(
            "The transform editor\n\n"
            "Type the transform into the edit box and press Execute to run it over the "
            "worksheet. Watch shows each expression and its value while it runs; "
            "Single-Step stops at every step until you press Step or Go; Cancel stops the "
            "run, keeping what was already written. New, Open, Save and Save as work on "
            "transform files; Revert goes back to the last stored text. The trig unit "
            "applies to sin, cos, tan and their inverses.\n\n"
            "Edit > Undo in the worksheet window takes back an Execute that changed the "
            "worksheet, one run at a time.");
    case HELP_NULL:
        return QStringLiteral("No help is available for this item.");
    default:
        return QStringLiteral(
            "The worksheet\n\n"
            "File > Open reads a CSV or tab-separated file (the first row holds the column "
            "titles); File > Save writes it back the same way. Type into the cells (Enter "
            "moves down, Tab right); copy and paste rectangles with spreadsheets; Ctrl+D "
            "fills down; double-click a column's header to rename it. Edit > Undo and Redo "
            "step through the edits and the runs. View > Plot draws the selected columns. "
            "Transform > Edit Transform opens the transform editor for this window. Each "
            "worksheet window has a transform of its own; up to four windows can be open. "
            "Help > Built-in Functions lists the functions a transform can call.");
    }
}

// The topic is read while the box is being constructed, before exec() starts its own event loop.
// Plain text format keeps the line breaks and the indented examples as they are written.
void ShowHelp(QWidget *parent) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Help"),
                    HelpTextOf(CurrentHelpTopic()), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("helpBox"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Works on the application object, so it sees keys before the widget they are meant for. Other
// events go on to the base class; an F1 press is always consumed here, whether or not a box opens.
bool HelpKeyFilter::eventFilter(QObject *target, QEvent *event) {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1)
        return QObject::eventFilter(target, event);
    // One help box at a time: F1 inside it does nothing more.
    static bool showing = false;
    // exec() in ShowHelp delivers events through this same filter, so the flag must be set before
    // the call and cleared after it. Auto-repeat is swallowed too, or a held key would open the
    // box again as soon as it closed.
    if (showing || static_cast<QKeyEvent *>(event)->isAutoRepeat()) return true;
    showing = true;
    ShowHelp(QApplication::activeWindow());
    showing = false;
    return true;
}
