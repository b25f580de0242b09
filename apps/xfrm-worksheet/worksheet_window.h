// A worksheet window of the desktop host: the grid over one worksheet of the worksheet
// library, its CSV file, its own transform context and editor, the undo stack of its
// edits and runs, the status bar and the plot dock, and the window of the layer that
// answers the library's private worksheet queries.
#pragma once

#include <QMainWindow>
#include <QString>

#include "apps/common/csv.h"
#include "dw.h"
#include "worksheet_patch.h"
#include "xfrm.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QUndoStack;
class PlotDock;
class WorksheetGrid;
class WorksheetModel;

// The private message of the worksheet window and its selectors (first parameter).
constexpr uint16_t kWorksheetQuery = 0x0D00;
constexpr uint16_t kQueryLastCell = 116;   // columns - 1 in the low half, rows - 1 in the high
constexpr uint16_t kQuerySize = 117;       // columns in the low half, rows in the high
constexpr uint16_t kQueryDataHandle = 120; // the worksheet's data handle

// How the host names itself to the library (the owner of its contexts).
constexpr uint16_t kHostOwner = 0x5857;
// The help topic of the editor the host opens (its high and low halves).
constexpr uint32_t kEditorHelpTopic = 0x04000001u;

class WorksheetWindow : public QMainWindow {
public:
    // A new window with an empty worksheet, or null (after saying why) when no transform
    // context is left: one window per context, four at most.
    static WorksheetWindow *create(QWidget *messageParent);
    // The open windows, oldest first.
    static const QList<WorksheetWindow *> &windows();
    // File > Exit: closes every window that can close now; a window whose editor is open
    // stays (its run goes on) and says so.
    static void exitAll();

    ~WorksheetWindow() override;

    // Reads a CSV (or tab-separated) file into the window, in the usual dialect or the one
    // given; false with the reason.
    bool openFile(const QString &path, QString *error);
    bool openFile(const QString &path, const CsvFormat &format, QString *error);
    // Writes the worksheet as CSV to path, replacing the file only once it is complete.
    bool saveFile(const QString &path, QString *error);
    // Runs the transform editor on the window's context; returns when it closes.
    void editTransform();
    // Opens a transform file (*.xfm) in the editor, as its Open would.
    void openTransformFile(const QString &path);

    // The undo stack of edits and runs; an entry only where something changed.
    QUndoStack *undoStack() const { return undo_; }

    // The grid's edits, each one entry of the undo stack.
    bool editCell(int column, int row, const CellValue &value);
    void renameColumn(int column, const QString &title);
    void copySelection();
    void cutSelection();
    void pasteClipboard();
    void clearSelection();
    void fillDown();
    void insertRows();
    void deleteRows();
    void insertColumns();
    void deleteColumns();
    // View > Plot: the selected columns in the plot dock.
    void plotSelection();

    WindowHandle layerWindow() const { return layerWindow_; }
    uint16_t contextId() const { return contextId_; }
    DwHandle worksheet() const { return worksheet_; }
    WorksheetModel *model() const { return model_; }
    WorksheetGrid *grid() const { return grid_; }
    PlotDock *plot() const { return plot_; }
    const QString &fileName() const { return fileName_; }
    bool editorOpen() const { return editorOpen_; }
    // The status bar's parts: the current cell and its full value, the selection's
    // count, sum and mean, and the run's progress.
    QString cellStatus() const;
    QString selectionStatus() const;
    QString runStatus() const;
    // The bar above the grid: the current cell's reference, which takes a reference to go
    // to ("cell(3, 10)" or "3, 10"), and its content, which takes a new one.
    QLineEdit *referenceBox() const { return referenceBox_; }
    QLineEdit *contentBox() const { return contentBox_; }

    // The window's answer to the private message (selector 116, 117 or 120).
    int32_t answerQuery(uint16_t selector);

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    WorksheetWindow(uint16_t contextId);
    void buildMenus();
    void buildStatusBar();
    QWidget *buildCellBar();
    void goToReference(const QString &reference);
    void updateState();
    void updateStatus();
    void updateRecentMenu();
    void noteRecentFile(const QString &path);
    void syncLayerRect();
    void startRun();
    void finishRun();
    void showProgress();
    void shiftSelection(bool rows, bool insert);
    void worksheetChanged();
    bool pushPatch(const QString &what, WorksheetPatch patch, bool alreadyApplied = false);
    bool confirmDiscard();
    bool closeContext();
    void chooseAndOpen();
    void openNamed(const QString &path, const CsvFormat &format = UsualReadingFormat());
    bool chooseAndSave(bool askName);
    void reportFailure(const QString &text);
    QString displayName() const;

    uint16_t contextId_ = 0;
    WindowHandle layerWindow_ = 0;
    DwHandle worksheet_ = 0;
    DwHandle beforeRun_ = 0; // the worksheet as the running Execute found it
    uint16_t columns_ = 0;
    uint32_t rows_ = 0;
    bool crlf_ = false;
    CsvFormat format_ = UsualReadingFormat(); // the dialect the file was read in
    CsvOriginal original_;                    // its cells' own texts, for saving
    bool editorOpen_ = false;
    QString fileName_;
    WorksheetModel *model_ = nullptr;
    WorksheetGrid *grid_ = nullptr;
    PlotDock *plot_ = nullptr;
    QUndoStack *undo_ = nullptr;
    QLabel *cellLabel_ = nullptr;
    QLabel *selectionLabel_ = nullptr;
    QLabel *runLabel_ = nullptr;
    QTimer *refresh_ = nullptr;
    QMenu *recentMenu_ = nullptr;
    QLineEdit *referenceBox_ = nullptr;
    QLineEdit *contentBox_ = nullptr;
};
