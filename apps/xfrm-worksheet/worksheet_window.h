// A worksheet window of the desktop host: the grid over one worksheet of the worksheet
// library, its CSV file, its own transform context and editor, and the window of the
// layer that answers the library's private worksheet queries.
#pragma once

#include <QMainWindow>
#include <QString>

#include "apps/common/csv.h"
#include "dw.h"
#include "xfrm.h"

class QAction;
class QLabel;
class QTableView;
class QTimer;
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

    ~WorksheetWindow() override;

    // Reads a CSV (or tab-separated) file into the window, in the usual dialect or the one
    // given; false with the reason.
    bool openFile(const QString &path, QString *error);
    bool openFile(const QString &path, const CsvFormat &format, QString *error);
    // Writes the worksheet as CSV to path, replacing the file only once it is complete.
    bool saveFile(const QString &path, QString *error);
    // Runs the transform editor on the window's context; returns when it closes.
    void editTransform();
    // Puts the worksheet back as it was before the last Execute; false when there is
    // nothing to undo.
    bool undoTransform();
    bool canUndoTransform() const { return snapshot_ != 0; }

    WindowHandle layerWindow() const { return layerWindow_; }
    uint16_t contextId() const { return contextId_; }
    DwHandle worksheet() const { return worksheet_; }
    WorksheetModel *model() const { return model_; }
    QTableView *grid() const { return grid_; }
    const QString &fileName() const { return fileName_; }
    bool editorOpen() const { return editorOpen_; }

    // The window's answer to the private message (selector 116, 117 or 120).
    int32_t answerQuery(uint16_t selector);

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    WorksheetWindow(uint16_t contextId);
    void buildMenus();
    void updateState();
    void syncLayerRect();
    void takeSnapshot();
    void dropSnapshot();
    bool confirmDiscard();
    bool closeContext();
    void chooseAndOpen();
    bool chooseAndSave(bool askName);
    void reportFailure(const QString &text);

    uint16_t contextId_ = 0;
    WindowHandle layerWindow_ = 0;
    DwHandle worksheet_ = 0;
    DwHandle snapshot_ = 0; // the worksheet before the last Execute
    uint16_t columns_ = 0;
    uint32_t rows_ = 0;
    bool crlf_ = false;
    CsvFormat format_ = UsualReadingFormat(); // the dialect the file was read in
    CsvOriginal original_;                    // its cells' own texts, for saving
    bool modified_ = false;
    bool editorOpen_ = false;
    bool ranTransform_ = false;
    QString fileName_;
    WorksheetModel *model_ = nullptr;
    QTableView *grid_ = nullptr;
    QLabel *status_ = nullptr;
    QTimer *refresh_ = nullptr;
    QAction *undoAction_ = nullptr;
    QAction *saveAction_ = nullptr;
};
