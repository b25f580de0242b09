// The desktop host's test class, shared by its files: desktop_test.cpp (files, boxes, the
// library's dialogs, screenshots) and worksheet_test.cpp (undo, editing, titles, the grid,
// the status bar, the plot, files and help), and the helpers they share.
#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

class QPlainTextEdit;
class QWidget;
class ScriptedUser;
class WorksheetWindow;

// Editor and trace dialog controls.
constexpr int kExecute = 100, kClose = 101, kOpen = 104, kSingleStep = 111, kRadians = 121;
constexpr int kGo = 600, kStep = 602, kCancel = 604, kMode = 606, kExpression = 608, kResult = 610;
constexpr int kFirstFrame = 651;

QString labelText(QWidget *dialog, int id);
QPlainTextEdit *editorEdit();
// A step that types text into the editor once it is on the screen.
void typeTransform(ScriptedUser &user, const QString &text);
// Steps that switch Single-Step on and press Execute.
void executeSingleStepping(ScriptedUser &user);

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void highlighterColoursTheLanguage_data();
    void highlighterColoursTheLanguage();
    void csvOpensIntoTheGridAndSavesBack();
    void openAsksForTheDialectAndSavingKeepsIt();
    void worksheetWindowAnswersTheLibrary();
    void messageBoxesHaveTheStyleButtons_data();
    void messageBoxesHaveTheStyleButtons();
    void executeSingleStepsThenGoes();
    void cancelStopsTheRunKeepingRows_data();
    void cancelStopsTheRunKeepingRows();
    void failedExecutePutsTheCaretOnTheLine();
    void openDialogRefusesOtherFiles();
    void escapeClosesAndTheTextStays();
    void f1ShowsTheTopicOfTheEditor();
    void editorSnapsBackToItsSmallestSize();
    void fourWindowsAtMost();
    void screenshots();

    // The worksheet as people work in it (worksheet_test.cpp).
    void failedExecuteLeavesUndoAndCleanState();
    void undoRedoAcrossRunsAndEdits();
    void exitFromAnotherWindowLeavesTheRunAlone();
    void traceDialogHoldsTheEditorVisibly();
    void pasteRoundTripWithSpreadsheetText();
    void editsOfRowsColumnsAndFills();
    void renamedTitleIsFoundAndSaved();
    void gridSpansTheUsedPartAndMoves();
    void numbersFitTheirCells_data();
    void numbersFitTheirCells();
    void statusBarShowsCellAndSelection();
    void plotFollowsTheTransformAndExports();
    void saveQuestionKeepsTheFileFromEnter();
    void recentFilesAndDroppedFiles();
    void helpListsTheBuiltinFunctions();

private:
    WorksheetWindow *openSample(const QByteArray &csv);
    QString writeFile(const QString &name, const QByteArray &bytes);
    // Runs text from the editor over window; a failing run's error is acknowledged and the
    // editor closed. The error shown, "" when the run succeeded.
    QString runTransform(WorksheetWindow *window, const QString &text);

    QTemporaryDir files_;
};
