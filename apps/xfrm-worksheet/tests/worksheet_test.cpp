// The desktop host as a worksheet people work in: the undo stack across runs and edits,
// the trace dialog holding the editor, Exit while another window runs, copy and paste
// with spreadsheets, the grid's edits and moves, titles, fitted numbers, the status bar,
// the plot, the save question, recent and dropped files, and the function help.
#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>
#include <QRegularExpression>
#include <QUrl>

#include "cell_text.h"
#include "desktop_test.h"
#include "help.h"
#include "host_support.h"
#include "platform/dialogs.h"
#include "plot_dock.h"
#include "qt_backend.h"
#include "scripted_user.h"
#include "worksheet_grid.h"
#include "worksheet_model.h"
#include "worksheet_window.h"

namespace {

// The cast is unchecked and relies on the plot drawing line or scatter series, which both derive
// from QXYSeries. No series, or more than one, gives an empty list, so a comparison with expected
// points fails instead of reading the wrong series.
QList<QPointF> seriesPoints(PlotDock *plot) {
    const QList<QAbstractSeries *> series = plot->chart()->series();
    if (series.size() != 1) return {};
    return static_cast<QXYSeries *>(series.first())->points();
}

// Selects the rectangle from (column, row) over columns by rows.
void selectCells(WorksheetWindow *window, int column, int row, int columns, int rows) {
    WorksheetModel *model = window->model();
    // The current cell is set first because setCurrentIndex changes the selection as well;
    // ClearAndSelect then replaces that with the exact rectangle. The helper takes column before
    // row while model->index takes row before column, so selectCells(window, 1, 0, 1, 2) covers
    // rows 0 and 1 of column 1.
    window->grid()->setCurrentIndex(model->index(row, column));
    window->grid()->selectionModel()->select(
        QItemSelection(model->index(row, column), model->index(row + rows - 1, column + columns - 1)),
        QItemSelectionModel::ClearAndSelect);
}

// The window in front with the keyboard, as when the user works in it.
bool activate(WorksheetWindow *window) {
    // Keyboard focus, and with it QApplication::focusWidget(), works only in the active window.
    // The wait can time out and return false, so callers check the result before they send keys.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// Rows count from 0. The tests often ask for one row more than they expect to be filled, so that a
// value left or pushed below the data shows up as a difference.
QStringList columnTexts(WorksheetWindow *window, int column, int rows) {
    QStringList texts;
    for (int r = 0; r < rows; ++r) texts << window->model()->cellText(column, r);
    return texts;
}

} // namespace

// The whole script is queued before editTransform is called, because that call runs the editor's
// own event loop and the steps act from inside it. Text already in the editor is deleted first, so
// that the run sees the given text alone.
QString DesktopTest::runTransform(WorksheetWindow *window, const QString &text) {
    ScriptedUser user;
    user.when(QStringLiteral("the editor"), [] { return editorEdit() != nullptr; }, [] {
        QPlainTextEdit *edit = editorEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
    });
    typeTransform(user, text);
    // Execute waits until the editor holds exactly the given text, so a half-typed transform is
    // not run.
    user.when(QStringLiteral("the typed text"), [text] { return editorEdit()->toPlainText() == text; },
              [] { ClickControl(EditorWidget(), kExecute); });
    QString shown;
    bool closed = false;
    // Either outcome ends this wait: a box means the run failed, and a missing editor means it
    // succeeded. The action records which one it was, for the step after it and for the return
    // value.
    user.when(QStringLiteral("the error or the closed editor"), [&] {
        return VisibleMessageBox() != nullptr || !EditorWidget();
    }, [&] {
        if (QMessageBox *box = VisibleMessageBox()) {
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        } else {
            closed = true;
        }
    });
    // After a success, closed lets this step through with nothing left to do. After a failure the
    // editor must be back, with neither the trace dialog nor the box in the way, before Close is
    // clicked; that click is what lets editTransform return.
    user.when(QStringLiteral("the editor after the run"), [&] {
        return closed || (EditorWidget() && !TraceWidget() && !VisibleMessageBox());
    }, [&] {
        if (!closed) ClickControl(EditorWidget(), kClose);
    });
    user.start();
    window->editTransform();
    // A successful run closes the editor; the script sees that once the loop runs again.
    (void)QTest::qWaitFor([&] { return user.finished() || !user.failure().startsWith(QStringLiteral("never")); });
    // A script that got stuck is reported through the same string as a transform error, so a
    // caller that compares with an empty string fails and prints the reason.
    if (!user.finished()) return QStringLiteral("script: ") + user.failure();
    return shown;
}

// ---- Undo across runs and edits ----

void DesktopTest::failedExecuteLeavesUndoAndCleanState() {
    WorksheetWindow *window = openSample("x\n1\n2\n3\n");
    QVERIFY(window);
    QUndoStack *undo = window->undoStack();
    // A syntax error changes nothing: no undo entry, nothing to save.
    QVERIFY(runTransform(window, QStringLiteral("col(2) = (")).contains(QStringLiteral("Parse failure")));
    QCOMPARE(undo->count(), 0);
    QVERIFY(!window->isWindowModified());

    QCOMPARE(runTransform(window, QStringLiteral("col(2) = col(1) * 2")), QString());
    // cellText counts column and row from 0, so (1, 2) is row 3 of col(2): 3 * 2 = 6. The
    // transform language counts both from 1.
    QCOMPARE(window->model()->cellText(1, 2), QStringLiteral("6"));
    QCOMPARE(undo->count(), 1);
    QVERIFY(window->isWindowModified());

    // A failed run after a good one keeps the good one's undo.
    QVERIFY(!runTransform(window, QStringLiteral("col(3) = sqrt(")).isEmpty());
    // The count stays at 1 because the failed run adds no entry. The single undo below therefore
    // takes back the good run and returns the stack to its clean state.
    QCOMPARE(undo->count(), 1);
    QVERIFY(undo->canUndo());
    undo->undo();
    QCOMPARE(window->model()->cellText(1, 2), QString());
    QVERIFY(!window->isWindowModified()); // back where the file was
}

// The stack is built as a run followed by a typed edit, then walked down and up again. Both cells
// are checked after the first undo, to show that an entry restores its own change and leaves the
// other's alone.
void DesktopTest::undoRedoAcrossRunsAndEdits() {
    WorksheetWindow *window = openSample("x\n1\n2\n");
    QVERIFY(window);
    WorksheetModel *model = window->model();
    QUndoStack *undo = window->undoStack();
    QCOMPARE(runTransform(window, QStringLiteral("col(2) = col(1) * 10")), QString());
    QVERIFY(model->setData(model->index(0, 0), QStringLiteral("999")));
    QCOMPARE(undo->count(), 2);

    // Undo takes back the edit alone, then the run; Redo brings both back.
    undo->undo();
    QCOMPARE(model->cellText(0, 0), QStringLiteral("1"));
    QCOMPARE(model->cellText(1, 0), QStringLiteral("10"));
    undo->undo();
    QCOMPARE(model->cellText(1, 0), QString());
    QCOMPARE(model->cellText(0, 0), QStringLiteral("1"));
    undo->redo();
    QCOMPARE(model->cellText(1, 1), QStringLiteral("20"));
    QCOMPARE(model->cellText(0, 0), QStringLiteral("1"));
    undo->redo();
    QCOMPARE(model->cellText(0, 0), QStringLiteral("999"));

    // A run that writes what is there already is no entry.
    QCOMPARE(runTransform(window, QStringLiteral("cell(1, 1) = 999")), QString());
    // cell(1, 1) already holds 999 from the redone edit, so the run changes nothing. The count
    // stays at 2 and the top entry is still the typing, not the run.
    QCOMPARE(undo->count(), 2);
    QCOMPARE(undo->undoText(), QStringLiteral("Typing"));
    // Typing the same value again is none either.
    QVERIFY(model->setData(model->index(0, 0), QStringLiteral("999")));
    QCOMPARE(undo->count(), 2);
}

// ---- The trace dialog and other windows during a run ----

void DesktopTest::exitFromAnotherWindowLeavesTheRunAlone() {
    WorksheetWindow *stepping = openSample("x\n1\n4\n9\n");
    QVERIFY(stepping);
    WorksheetWindow *other = WorksheetWindow::create(nullptr);
    QVERIFY(other);
    other->show();
    QAction *exitAction = nullptr;
    // The action is found by its menu text, including the mnemonic mark, so changing that text in
    // the window means changing it here too.
    for (QAction *action : other->findChildren<QAction *>())
        if (action->text() == QStringLiteral("E&xit")) exitAction = action;
    QVERIFY(exitAction);

    ScriptedUser user;
    typeTransform(user, QStringLiteral("col(2) = sqrt(col(1))"));
    executeSingleStepping(user);
    // A non-empty expression label shows that the run has stopped at a step. Exit is then
    // triggered on the other window while the first window's run is still on the stack.
    user.when(QStringLiteral("the first step"), [] { return !labelText(TraceWidget(), kExpression).isEmpty(); },
              [&] { exitAction->trigger(); });
    user.when(QStringLiteral("the window that stays says why"),
              [] { return VisibleMessageBox(QStringLiteral("still open")) != nullptr; }, [&] {
                  // Checks inside a step use fail(), since a QVERIFY here would return from the
                  // lambda only and the test would go on. The box is looked at before it is
                  // dismissed, while the idle window should already be gone and the trace dialog
                  // still there.
                  if (other->isVisible()) user.fail(QStringLiteral("the idle window did not close"));
                  if (!TraceWidget()) user.fail(QStringLiteral("the run was stopped"));
                  VisibleMessageBox()->button(QMessageBox::Ok)->click();
              });
    // Go lets the paused run continue to its end, which closes the editor and lets editTransform
    // return. The last step has to do this, or the call below would stay in its loop until the
    // script times out.
    user.when(QStringLiteral("the trace dialog, still stepping"), [] {
        return TraceWidget() && !VisibleMessageBox();
    }, [] { ClickControl(TraceWidget(), kGo); });
    user.start();
    stepping->editTransform();
    QVERIFY2(user.finished(), qPrintable(user.failure()));
    // The third row is sqrt(9) = 3, so the rows after the interruption were computed too.
    QCOMPARE(stepping->model()->cellText(1, 2), QStringLiteral("3")); // the run went to its end
    // The comparison is retried with the event loop running, which gives the closed window time to
    // leave the list.
    QTRY_COMPARE(WorksheetWindow::windows().size(), 1);
    QCOMPARE(WorksheetWindow::windows().first(), stepping);
}

// Two runs share one window. The first is single-stepped to compare the enabled look of editor and
// trace dialog; the second runs freely, is paused halfway and then cancelled. Both end through the
// error box that follows Cancel.
void DesktopTest::traceDialogHoldsTheEditorVisibly() {
    WorksheetWindow *window = openSample("x\n1\n4\n");
    QVERIFY(window);
    ScriptedUser user;
    typeTransform(user, QStringLiteral("col(2) = sqrt(col(1))"));
    executeSingleStepping(user);
    user.when(QStringLiteral("the first step"), [] { return !labelText(TraceWidget(), kExpression).isEmpty(); }, [&] {
        QWidget *trace = TraceWidget();
        // While the trace dialog is up, the editor's controls must be disabled and the dialog's
        // own enabled. Both sides are checked, since disabling too much would leave the user
        // unable to step or cancel.
        if (Control(EditorWidget(), kExecute)->isEnabled() || editorEdit()->isEnabled())
            user.fail(QStringLiteral("the editor does not look disabled"));
        if (!Control(trace, kStep)->isEnabled()) user.fail(QStringLiteral("the trace dialog looks disabled"));
        Qt::WindowFlags flags = trace->windowFlags();
        if (flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
            user.fail(QStringLiteral("the fixed-size dialog offers minimise or maximise"));
        if (!(flags & Qt::WindowCloseButtonHint)) user.fail(QStringLiteral("no close button"));
        // Equal minimum and maximum sizes are how Qt expresses a window that cannot be resized.
        if (trace->minimumSize() != trace->maximumSize()) user.fail(QStringLiteral("the trace dialog resizes"));
        ClickControl(trace, kCancel);
    });
    user.when(QStringLiteral("the error"), [] { return VisibleMessageBox() != nullptr; },
              [] { VisibleMessageBox()->button(QMessageBox::Ok)->click(); });
    // The enabled state is read only after the trace dialog and the error box are gone. Asked
    // earlier, the editor would rightly still be disabled.
    user.when(QStringLiteral("the editor back"), [] { return EditorWidget() && !TraceWidget() && !VisibleMessageBox(); }, [&] {
        if (!Control(EditorWidget(), kExecute)->isEnabled() || !editorEdit()->isEnabled())
            user.fail(QStringLiteral("the editor still looks disabled"));
        ClickControl(EditorWidget(), kClose);
    });
    user.start();
    window->editTransform();
    QVERIFY2(user.finished(), qPrintable(user.failure()));

    // The plain mode shows the row being written, and so does the status bar; paused, the
    // dialog says it is watching, and the animation is gone.
    ScriptedUser plain;
    // The editor still holds the first script's transform, and Single-Step was switched on for
    // that run. Both are reset here, or the loop would be typed into old text and stop at its
    // first step.
    plain.when(QStringLiteral("the editor"), [] { return editorEdit() != nullptr; }, [] {
        editorEdit()->selectAll();
        QTest::keyClick(editorEdit(), Qt::Key_Delete);
        CheckDlgButton(WindowOfWidget(EditorWidget()), kSingleStep, 0);
    });
    // The loop is long so that the script's 5 millisecond timer can catch the run while rows are
    // still being written.
    typeTransform(plain, QStringLiteral("for i = 1 to 100000 do col(2) = col(1) * i end for"));
    plain.when(QStringLiteral("the typed loop"), [] { return editorEdit()->toPlainText().endsWith(QStringLiteral("end for")); },
               [] { ClickControl(EditorWidget(), kExecute); });
    // In the plain mode the result line starts with a parenthesis once it names a row, which tells
    // a run in progress from a dialog that has only just appeared.
    plain.when(QStringLiteral("a row being written"), [] {
        return TraceWidget() && labelText(TraceWidget(), kResult).startsWith(u'(');
    }, [&] {
        QWidget *trace = TraceWidget();
        if (labelText(trace, kMode) != QStringLiteral("Evaluating Transform..."))
            plain.fail("line 1 reads " + labelText(trace, kMode));
        if (!window->runStatus().contains(QStringLiteral("rows written")))
            plain.fail("the status bar reads " + window->runStatus());
        ClickControl(trace, kGo); // Pause
    });
    // One button serves as both Pause and Go, so its caption is what shows that the run has
    // actually stopped. The qobject_cast gives null while there is no trace dialog, and the step
    // goes on waiting.
    plain.when(QStringLiteral("paused"), [] {
        QWidget *trace = TraceWidget();
        auto *go = trace ? qobject_cast<QPushButton *>(Control(trace, kGo)) : nullptr;
        return go && go->text() == QStringLiteral("&Go");
    }, [&] {
        QWidget *trace = TraceWidget();
        if (labelText(trace, kMode) != QStringLiteral("Watching Expression..."))
            plain.fail("paused, line 1 reads " + labelText(trace, kMode));
        // The frames have every second id: 651, 653 and so on up to 673, twelve in all.
        for (int id = kFirstFrame; id < kFirstFrame + 2 * 12; id += 2)
            if (Control(trace, id)->isVisible()) plain.fail(QStringLiteral("a frame of the animation is shown"));
        ClickControl(trace, kCancel);
    });
    plain.when(QStringLiteral("the error"), [] { return VisibleMessageBox() != nullptr; },
               [] { VisibleMessageBox()->button(QMessageBox::Ok)->click(); });
    plain.when(QStringLiteral("the editor back"), [] { return EditorWidget() && !TraceWidget() && !VisibleMessageBox(); },
               [] { ClickControl(EditorWidget(), kClose); });
    plain.start();
    window->editTransform();
    QVERIFY2(plain.finished(), qPrintable(plain.failure()));
    // The run's text must be cleared from the status bar even when the run was cancelled.
    QVERIFY(window->runStatus().isEmpty());
}

// ---- Editing ----

void DesktopTest::pasteRoundTripWithSpreadsheetText() {
    WorksheetWindow *window = openSample("a\n1\n");
    QVERIFY(window);
    WorksheetModel *model = window->model();
    // As a spreadsheet copies: CR LF, a quoted field holding a tab, an empty field.
    QApplication::clipboard()->setText(QStringLiteral("name\tvalue\r\nalpha\t1.5\r\n\"x\ty\"\t-2\r\n\t3e2\r\n"));
    // The paste starts at the selected cell, here the second column and second row. The empty
    // first entries in the lists below, and the untouched 1 in column 0, show that nothing was
    // written above or to the left.
    selectCells(window, 1, 1, 1, 1);
    window->pasteClipboard();
    QCOMPARE(columnTexts(window, 1, 5), QStringList({"", "name", "alpha", "x\ty", ""}));
    QCOMPARE(columnTexts(window, 2, 5), QStringList({"", "value", "1.5", "-2", "300"}));
    QCOMPARE(model->cellText(0, 0), QStringLiteral("1"));

    // The pasted rectangle is selected; copying it gives the text back, numbers whole.
    window->copySelection();
    // The copy differs from what was pasted in two ways: lines end in LF alone, and 3e2 comes back
    // as 300 because it was stored as a number. The field holding a tab is quoted again, or it
    // would read as two cells.
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("name\tvalue\nalpha\t1.5\n\"x\ty\"\t-2\n\t300\n"));
    QVERIFY(model->setData(model->index(0, 3), QStringLiteral("0.1")));
    selectCells(window, 3, 0, 1, 1);
    window->copySelection();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0.1\n"));

    // One cell pasted into a larger selection fills it; Undo takes back one paste.
    selectCells(window, 4, 0, 1, 3);
    window->pasteClipboard();
    // The fourth row lies just outside the selection and must stay empty.
    QCOMPARE(columnTexts(window, 4, 4), QStringList({"0.1", "0.1", "0.1", ""}));
    window->undoStack()->undo();
    QCOMPARE(columnTexts(window, 4, 3), QStringList({"", "", ""}));
    window->undoStack()->undo(); // the typed 0.1
    window->undoStack()->undo(); // the first paste
    QCOMPARE(columnTexts(window, 2, 5), QStringList({"", "", "", "", ""}));
}

// The table covers edits that shift or overwrite cells, the second part covers the keys, and the
// last part covers the end of the worksheet. Each table case is undone before the next, so all of
// them start from the same three rows.
void DesktopTest::editsOfRowsColumnsAndFills() {
    WorksheetWindow *window = openSample("a,b\n1,10\n2,20\n3,30\n");
    QVERIFY(window);
    WorksheetModel *model = window->model();
    QUndoStack *undo = window->undoStack();
    WorksheetGrid *grid = window->grid();
    struct Case {
        const char *name;
        int column, row, columns, rows;
        void (WorksheetWindow::*edit)();
        QStringList a, b, titles;
    };
    // The lists a and b are the first four rows of columns 0 and 1 after the edit, and titles are
    // the headers above them. Inserting at row 1 turns 1, 2, 3 into 1, empty, 2, 3; deleting
    // column 0 moves b and its title one place left; filling down repeats the top row of the
    // selection.
    const Case cases[] = {
        {"insert a row", 0, 1, 1, 1, &WorksheetWindow::insertRows, {"1", "", "2", "3"}, {"10", "", "20", "30"}, {"a", "b"}},
        {"delete two rows", 1, 0, 1, 2, &WorksheetWindow::deleteRows, {"3", "", "", ""}, {"30", "", "", ""}, {"a", "b"}},
        {"insert a column", 0, 0, 1, 1, &WorksheetWindow::insertColumns, {"", "", "", ""}, {"1", "2", "3", ""}, {"", "a"}},
        {"delete a column", 0, 2, 1, 1, &WorksheetWindow::deleteColumns, {"10", "20", "30", ""}, {"", "", "", ""}, {"b", ""}},
        {"fill down", 0, 0, 2, 3, &WorksheetWindow::fillDown, {"1", "1", "1", ""}, {"10", "10", "10", ""}, {"a", "b"}},
        {"clear", 1, 1, 1, 2, &WorksheetWindow::clearSelection, {"1", "2", "3", ""}, {"10", "", "", ""}, {"a", "b"}},
    };
    for (const Case &c : cases) {
        selectCells(window, c.column, c.row, c.columns, c.rows);
        (window->*c.edit)();
        QCOMPARE(columnTexts(window, 0, 4), c.a);
        QCOMPARE(columnTexts(window, 1, 4), c.b);
        QCOMPARE(QStringList({model->title(0), model->title(1)}), c.titles);
        undo->undo();
        QCOMPARE(columnTexts(window, 0, 4), QStringList({"1", "2", "3", ""}));
        QCOMPARE(columnTexts(window, 1, 4), QStringList({"10", "20", "30", ""}));
        QCOMPARE(model->title(0), QStringLiteral("a"));
    }
    // One undo per case brought the index back to 0, so no edit was split into several entries.
    QCOMPARE(undo->index(), 0); // each edit was one entry
    QVERIFY(!window->isWindowModified());

    // The keys: Ctrl+D fills, Delete clears.
    QVERIFY(activate(window));
    grid->setFocus();
    selectCells(window, 1, 0, 1, 2);
    QTest::keyClick(grid, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(columnTexts(window, 1, 3), QStringList({"10", "10", "30"}));
    // The selection from the fill is still in place, so Delete clears the same two cells and
    // leaves the 30 below them.
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(columnTexts(window, 1, 3), QStringList({"", "", "30"}));
    QTest::keyClick(grid, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(columnTexts(window, 1, 3), QStringList({"10", "10", "30"}));

    // Nothing is pushed past the worksheet's last row: the insert and the paste that would
    // are refused whole.
    const int last = int(DW_MAX_ROWS) - 1;
    // The last row is filled so that inserting a row there would push the 7 off the sheet. The
    // two-line paste starting in that row would need one row more than there is.
    QVERIFY(window->editCell(0, last, CellValueOfTyped(QStringLiteral("7"))));
    // Counted after the 7 went in, so any later difference comes from an edit that should have
    // been refused.
    int entries = undo->count();
    for (void (WorksheetWindow::*edit)() : {&WorksheetWindow::insertRows, &WorksheetWindow::pasteClipboard}) {
        QApplication::clipboard()->setText(QStringLiteral("1\n2\n"));
        model->reach(1, last);
        selectCells(window, 1, last, 1, 1);
        ScriptedUser user;
        user.when(QStringLiteral("the refusal"), [] { return VisibleMessageBox(QStringLiteral("nothing was")); },
                  [] { VisibleMessageBox()->button(QMessageBox::Ok)->click(); });
        // The refusal is a message box with its own loop, so the script must be running before the
        // edit is called; nothing else would press Ok.
        user.start();
        (window->*edit)();
        QVERIFY2(user.finished(), qPrintable(user.failure()));
        QCOMPARE(undo->count(), entries);
        QCOMPARE(model->cellText(0, last), QStringLiteral("7"));
    }
}

// The new title is followed through each place that uses it: the header, undo and redo, the lookup
// by name in a transform, and the first line of the saved file.
void DesktopTest::renamedTitleIsFoundAndSaved() {
    WorksheetWindow *window = openSample("x\n1\n2\n");
    QVERIFY(window);
    WorksheetModel *model = window->model();
    QHeaderView *header = window->grid()->horizontalHeader();
    // The click goes to the header's viewport, as a header is a scroll area that gets its mouse
    // events there. The point is the middle of the first section, away from the borders that
    // resize columns.
    QPoint middle(header->sectionViewportPosition(0) + header->sectionSize(0) / 2, header->height() / 2);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    auto *line = header->viewport()->findChild<QLineEdit *>(QStringLiteral("titleEdit"));
    QVERIFY(line);
    QCOMPARE(line->text(), QStringLiteral("x"));
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("speed"));
    QTest::keyClick(line, Qt::Key_Return);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("speed"));
    window->undoStack()->undo();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("x"));
    window->undoStack()->redo();
    // Escape leaves the title as it was.
    QLineEdit *again = window->grid()->renameColumn(0);
    QTest::keyClicks(again, QStringLiteral("zzz"));
    // A QPointer turns null when its object is destroyed, so the wait below can tell a deleted
    // field from one that is merely hidden.
    QPointer<QLineEdit> field(again);
    QTest::keyClick(again, Qt::Key_Escape);
    QTRY_VERIFY(!field); // gone, not just left open
    QCOMPARE(model->title(0), QStringLiteral("speed"));
    // The rename was one entry, undone and redone, and the abandoned edit added none.
    QCOMPARE(window->undoStack()->count(), 1);

    QCOMPARE(runTransform(window, QStringLiteral("col(2) = col(\"speed\") * 3")), QString());
    QCOMPARE(model->cellText(1, 1), QStringLiteral("6"));
    QString path = files_.filePath(QStringLiteral("renamed.csv"));
    QString error;
    QVERIFY2(window->saveFile(path, &error), qPrintable(error));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The transform made a second column without a title, hence the empty field after the comma.
    // The line also shows that the renamed title is written and that the line ends in LF.
    QCOMPARE(saved.readLine(), QByteArray("speed,\n"));
}

// ---- The grid ----

void DesktopTest::gridSpansTheUsedPartAndMoves() {
    WorksheetWindow *window = openSample("a,b,c\n1,2,3\n4,5,6\n");
    QVERIFY(window);
    WorksheetModel *model = window->model();
    WorksheetGrid *grid = window->grid();
    QCOMPARE(model->rowCount(), WorksheetModel::kMinRows);
    // cell takes the column first and the row second, so this fills 300 rows of the fourth column.
    // The row count then grows to the used rows plus the margin, while four columns still fit the
    // minimum width.
    QCOMPARE(runTransform(window, QStringLiteral("for i = 1 to 300 do cell(4, i) = i end for")), QString());
    QCOMPARE(model->rowCount(), 300 + WorksheetModel::kRowMargin);
    QCOMPARE(model->columnCount(), WorksheetModel::kMinColumns);

    QVERIFY(activate(window));
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    // Ctrl+End goes to the last used cell, row 300 of column 4, and not to the end of the larger
    // grid drawn around it.
    QCOMPARE(grid->currentIndex(), model->index(299, 3));
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(grid->currentIndex(), model->index(0, 0));
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(grid->currentIndex(), model->index(1, 0));
    QTest::keyClick(grid, Qt::Key_Tab);
    QCOMPARE(grid->currentIndex(), model->index(1, 1));
    // Typing into a cell and Enter: the cell takes it, the cursor moves down.
    QTest::keyClick(grid, '4'); // opens the cell's editor, which then has the keyboard
    // The first digit opened an editor inside the cell, so the remaining keys go to whichever
    // widget has the focus now. Sent to the grid, they would bypass that editor.
    QTest::keyClick(QApplication::focusWidget(), '2');
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(model->cellText(1, 1), QStringLiteral("42")); // the editor commits queued
    QCOMPARE(grid->currentIndex(), model->index(2, 1));

    // The bar above the grid: a reference to go to, the content to change.
    QLineEdit *reference = window->referenceBox(), *content = window->contentBox();
    // The cursor is at model row 2, column 1, which the box shows as column 2, row 3: counted from
    // 1 and with the column first.
    QCOMPARE(reference->text(), QStringLiteral("cell(2, 3)"));
    reference->setText(QStringLiteral("cell(4, 250)"));
    QTest::keyClick(reference, Qt::Key_Return);
    QCOMPARE(grid->currentIndex(), model->index(249, 3));
    QCOMPARE(content->text(), QStringLiteral("250"));
    // Columns count from 1, so column 0 does not exist. The cursor has to stay, and the box has to
    // return to the current cell instead of keeping the bad text.
    reference->setText(QStringLiteral("cell(0, 5)"));
    QTest::keyClick(reference, Qt::Key_Return);
    QCOMPARE(grid->currentIndex(), model->index(249, 3)); // no such cell: nowhere to go
    QCOMPARE(reference->text(), QStringLiteral("cell(4, 250)"));
    content->setText(QStringLiteral("a note"));
    QTest::keyClick(content, Qt::Key_Return);
    QCOMPARE(model->cellText(3, 249), QStringLiteral("a note"));
    window->undoStack()->undo();
    QCOMPARE(model->cellText(3, 249), QStringLiteral("250"));

    // Moving past the margin makes room; columns with data fit their contents.
    grid->setCurrentIndex(model->index(model->rowCount() - 1, 0));
    // The cursor was put on the last row there was, and the model answers by adding rows below it,
    // so moving down does not end at the margin.
    QVERIFY(model->rowCount() > 300 + WorksheetModel::kRowMargin);
    QVERIFY(grid->columnWidth(0) < 96);
}

// The column names and types here must match the QFETCH calls in the test, which look them up by
// name when it runs.
void DesktopTest::numbersFitTheirCells_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("room"); // characters
    QTest::addColumn<QString>("shown");
    QTest::newRow("fits whole") << 1234.56789 << 20 << "1234.56789";
    QTest::newRow("fewer decimals") << 1234.56789 << 7 << "1234.57";
    QTest::newRow("no decimals") << 1234.56789 << 4 << "1235";
    QTest::newRow("exponent") << 123456789.0 << 5 << "1e+08";
    // Six characters would also hold -0.000, but that reads as zero. The exponent form is just as
    // long and keeps the sign and the size of the number.
    QTest::newRow("small, not zero") << -0.000123456 << 6 << "-1e-04";
    // Even 1e+08 needs five characters, so with room for three a filler is shown instead of cut
    // digits that would read as another number.
    QTest::newRow("nothing fits") << 123456789.0 << 3 << "###";
}

void DesktopTest::numbersFitTheirCells() {
    QFETCH(double, x);
    QFETCH(int, room);
    QFETCH(QString, shown);
    // FittedNumber asks a function whether a text fits. Counting characters here instead of
    // measuring pixels keeps the result independent of the font.
    QCOMPARE(FittedNumber(x, [room](const QString &text) { return text.size() <= room; }), shown);
}

void DesktopTest::statusBarShowsCellAndSelection() {
    WorksheetWindow *window = openSample("x,y\n1,10\n2,20\n3,30\n");
    QVERIFY(window);
    selectCells(window, 0, 0, 1, 3);
    // The three selected cells hold 1, 2 and 3, so the sum is 6 and the mean 6 / 3 = 2.
    QCOMPARE(window->selectionStatus(), QStringLiteral("Count: 3   Sum: 6   Mean: 2"));
    selectCells(window, 1, 1, 1, 1);
    QCOMPARE(window->cellStatus(), QStringLiteral("cell(2, 2)   20"));
    QCOMPARE(window->findChild<QLabel *>(QStringLiteral("cellStatus"))->text(), window->cellStatus());
    // The full value where the cell shows fewer digits: in the status bar and the tool tip.
    QCOMPARE(runTransform(window, QStringLiteral("cell(3, 1) = 1 / 3")), QString());
    // The model takes the row first, so index(0, 2) is the cell that the transform calls cell(3,
    // 1).
    QModelIndex third = window->model()->index(0, 2);
    QString full = window->model()->data(third, Qt::ToolTipRole).toString();
    QVERIFY2(full.startsWith(QStringLiteral("0.3333333333333")) && full.size() > 14, qPrintable(full));
    selectCells(window, 2, 0, 1, 1);
    QVERIFY(window->cellStatus().endsWith(full));
}

// The plot is made once from a selection and must follow later changes to those cells by itself: a
// run, a change of kind and an undo are each checked against the series without plotting again.
void DesktopTest::plotFollowsTheTransformAndExports() {
    WorksheetWindow *window = openSample("t,v\n0,1\n1,4\n2,9\n");
    QVERIFY(window);
    selectCells(window, 0, 0, 2, 3);
    window->plotSelection();
    PlotDock *plot = window->plot();
    QVERIFY(plot->isVisible());
    QCOMPARE(seriesPoints(plot), QList<QPointF>({{0, 1}, {1, 4}, {2, 9}}));
    QCOMPARE(runTransform(window, QStringLiteral("col(2) = col(1) * 10")), QString());
    // The first selected column gives x and the second y. The run replaced v with t * 10, so the
    // points are (0, 0), (1, 10) and (2, 20).
    QCOMPARE(seriesPoints(plot), QList<QPointF>({{0, 0}, {1, 10}, {2, 20}}));
    plot->setKind(PlotDock::Kind::Scatter);
    // value(0) gives null for an empty list where first() would assert, and the cast gives null
    // for another kind of series, so both cases fail the check.
    QVERIFY(qobject_cast<QScatterSeries *>(plot->chart()->series().value(0)));
    window->undoStack()->undo();
    QCOMPARE(seriesPoints(plot), QList<QPointF>({{0, 1}, {1, 4}, {2, 9}}));

    QString error;
    QString png = files_.filePath(QStringLiteral("plot.png")), svg = files_.filePath(QStringLiteral("plot.svg"));
    QVERIFY2(plot->exportImage(png, &error), qPrintable(error));
    // Loading the file back shows that it is a readable image, which a successful return alone
    // would not. The SVG gets a lighter check, for its opening tag.
    QVERIFY(!QImage(png).isNull());
    QVERIFY2(plot->exportImage(svg, &error), qPrintable(error));
    QFile drawing(svg);
    QVERIFY(drawing.open(QIODevice::ReadOnly));
    QVERIFY(drawing.readAll().contains("<svg"));
}

// ---- Files and help ----

void DesktopTest::saveQuestionKeepsTheFileFromEnter() {
    WorksheetWindow *window = openSample("x\n1\n");
    QVERIFY(window);
    QVERIFY(window->model()->setData(window->model()->index(0, 0), QStringLiteral("2")));
    ScriptedUser user;
    user.when(QStringLiteral("the save question"), [] { return VisibleMessageBox(QStringLiteral("Save the changes")); }, [&] {
        QMessageBox *box = VisibleMessageBox();
        QStringList texts;
        for (QAbstractButton *button : box->buttons()) texts << button->text();
        // The order of buttons in a box depends on the platform's style, so the texts are sorted
        // before they are compared. The ampersand sorts before letters, which puts Cancel last.
        texts.sort();
        if (texts != QStringList({"&Don't Save", "&Save", "Cancel"})) user.fail("buttons " + texts.join(u','));
        QTest::keyClick(box, Qt::Key_Return); // the file exists: Enter must not overwrite it
    });
    user.start();
    // close() returns false because Enter must act as Cancel here: the window stays open with its
    // change, and the file on disk keeps its old bytes.
    QVERIFY(!window->close());
    QVERIFY2(user.finished(), qPrintable(user.failure()));
    QFile file(window->fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("x\n1\n"));

    // Untitled, Save asks for a name first: there it is the default.
    WorksheetWindow *untitled = WorksheetWindow::create(nullptr);
    QVERIFY(untitled);
    QVERIFY(untitled->model()->setData(untitled->model()->index(0, 0), QStringLiteral("5")));
    ScriptedUser again;
    again.when(QStringLiteral("the save question"), [] { return VisibleMessageBox(QStringLiteral("Untitled")); }, [&] {
        QMessageBox *box = VisibleMessageBox();
        if (!box->defaultButton() || box->defaultButton()->text() != QStringLiteral("&Save"))
            again.fail(QStringLiteral("Save is not the default"));
        // Don't Save is chosen so that closing can finish without a file dialog, which this script
        // has no step for.
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("&Don't Save")) button->click();
    });
    again.start();
    QVERIFY(untitled->close());
    QVERIFY2(again.finished(), qPrintable(again.failure()));
}

// The drag events are built by hand and sent straight to the window, so no real drag is needed.
// Each event keeps only a pointer to its mime data, which therefore has to live until the event
// has been handled.
void DesktopTest::recentFilesAndDroppedFiles() {
    WorksheetWindow *window = openSample("x\n1\n");
    QVERIFY(window);
    QString other = writeFile(QStringLiteral("dropped.csv"), "y\n7\n");
    QStringList recent = QSettings().value(QStringLiteral("recentFiles")).toStringList();
    QCOMPARE(recent.value(0), QFileInfo(window->fileName()).absoluteFilePath());

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(other)});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    // Retried with the event loop running, so the file may be opened after the drop handler has
    // returned.
    QTRY_COMPARE(window->fileName(), other);
    QCOMPARE(window->model()->cellText(0, 0), QStringLiteral("7"));
    recent = QSettings().value(QStringLiteral("recentFiles")).toStringList();
    QCOMPARE(recent.value(0), QFileInfo(other).absoluteFilePath());
    // An opened file moves to the front of the recent list and must appear there once, not once
    // for each opening.
    QCOMPARE(recent.count(QFileInfo(other).absoluteFilePath()), 1);

    // A transform file dropped opens in the editor, as its Open would open it.
    QString transform = writeFile(QStringLiteral("twice.xfm"), "qrv5R\r\ncol(2) = col(1) * 2\r\n");
    ScriptedUser user;
    QString text, title;
    user.when(QStringLiteral("the dropped transform in the editor"), [] {
        return editorEdit() && !editorEdit()->toPlainText().isEmpty();
    }, [&] {
        // Text and title are copied out before Close, as the editor is gone by the time the test
        // compares them.
        text = editorEdit()->toPlainText();
        title = EditorWidget()->windowTitle();
        ClickControl(EditorWidget(), kClose);
    });
    user.start();
    QMimeData transformData;
    transformData.setUrls({QUrl::fromLocalFile(transform)});
    QDragEnterEvent transformEnter(QPoint(50, 50), Qt::CopyAction, &transformData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &transformEnter);
    QVERIFY(transformEnter.isAccepted());
    QDropEvent transformDrop(QPointF(50, 50), Qt::CopyAction, &transformData, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &transformDrop);
    // finished() turns true when the last step is taken off the list, before its queued action has
    // run. Waiting for editorOpen() as well makes sure that Close was really clicked and that text
    // and title have been filled in.
    QVERIFY2(QTest::qWaitFor([&] { return user.finished() && !window->editorOpen(); }), qPrintable(user.failure()));
    // The first line of the file is not part of the transform and is not shown in the editor, and
    // the CR LF endings arrive as LF.
    QCOMPARE(text, QStringLiteral("col(2) = col(1) * 2\n"));
    QCOMPARE(title, QStringLiteral("User-Defined Transform - twice.xfm"));

    // Other files are refused at the door.
    QMimeData picture;
    picture.setUrls({QUrl::fromLocalFile(writeFile(QStringLiteral("image.png"), "x"))});
    QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &refused);
    // Refusing the enter event is enough, since Qt delivers no drop to a widget that did not
    // accept the drag.
    QVERIFY(!refused.isAccepted());
}

// The list is checked as data first, against the library's own table of names, so that a built-in
// added without a description fails here under its name. The window and its filter are checked
// afterwards.
void DesktopTest::helpListsTheBuiltinFunctions() {
    const QList<FunctionHelp> &rows = BuiltinFunctionHelp();
    QVERIFY(rows.size() > 30);
    bool sqrtFound = false;
    for (const FunctionHelp &row : rows)
        if (row.call == QStringLiteral("sqrt(x)"))
            sqrtFound = row.description == QStringLiteral("the square root") && row.section == QStringLiteral("Mathematics");
    QVERIFY(sqrtFound);
    // Every built-in of the library is described somewhere in the list.
    for (int i = 0; i < BuiltinNameCount(); ++i) {
        // The word boundaries make the name stand alone: a name that is only part of a longer word
        // in some row does not count as described.
        QRegularExpression word(QStringLiteral("\\b%1\\b").arg(QString::fromLatin1(BuiltinName(i))),
                                QRegularExpression::CaseInsensitiveOption);
        bool described = false;
        for (const FunctionHelp &row : rows) described = described || word.match(row.call + u' ' + row.description).hasMatch();
        QVERIFY2(described, BuiltinName(i));
    }

    WorksheetWindow *window = openSample("x\n1\n");
    QVERIFY(window);
    ShowFunctionHelp(window);
    auto *help = window->findChild<QWidget *>(QStringLiteral("functionHelp"));
    QVERIFY(help && help->isVisible());
    auto *filter = help->findChild<QLineEdit *>();
    auto *list = help->findChild<QTreeWidget *>();
    QTest::keyClicks(filter, QStringLiteral("square root"));
    int shown = 0;
    // The tree has sections at the top and functions below them. Only the functions are counted,
    // by their hidden flag, so a collapsed section does not change the result.
    for (int g = 0; g < list->topLevelItemCount(); ++g)
        for (int i = 0; i < list->topLevelItem(g)->childCount(); ++i)
            shown += !list->topLevelItem(g)->child(i)->isHidden();
    QCOMPARE(shown, 1);
    help->close();
}
