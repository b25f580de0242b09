// The desktop host's worksheet window: menus, CSV files, the editor on the window's own
// transform context, the undo of the last Execute, and the layer window that tells the
// library the worksheet's size and data handle.
#include "worksheet_window.h"

#include <algorithm>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>

#include "apps/common/file_io.h"
#include "apps/common/worksheet_file.h"
#include "column_titles.h"
#include "open_dialect.h"
#include "help.h"
#include "platform/backend.h"
#include "platform/dialogs.h"
#include "qt_backend.h"
#include "worksheet_model.h"

namespace {

constexpr char kLayerClass[] = "xfrmWorksheet";
constexpr char kContextProperty[] = "hAppInst";
constexpr char kProgramName[] = "xfrm worksheet";
// Room for new columns beside the data, and every row a worksheet has: what the
// command-line host gives a transform too.
constexpr uint16_t kDefaultColumns = 256;
constexpr uint16_t kDefaultRows = DW_MAX_ROWS;
constexpr int kRefreshMilliseconds = 150;
constexpr uint32_t kLayerStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX |
                                 WS_MINIMIZEBOX | WS_VISIBLE;

QList<WorksheetWindow *> &openWindows() {
    static QList<WorksheetWindow *> windows;
    return windows;
}

int32_t layerWindowProc(WindowHandle window, uint16_t message, uint16_t selector, int32_t) {
    if (message != kWorksheetQuery) return 0;
    auto *self = static_cast<WorksheetWindow *>(const_cast<void *>(GetWindowData(window)));
    return self ? self->answerQuery(selector) : 0;
}

// Makes `to` hold exactly the cells and titles of `from`.
void copyWorksheet(DwHandle from, DwHandle to) {
    uint16_t toColumns = DwUsedColumns(to);
    uint16_t fromColumns = DwUsedColumns(from);
    for (uint16_t c = 0; c < toColumns; ++c) {
        uint32_t length = DwColumnLengthWide(to, c);
        for (uint32_t r = 0; r < length; ++r) DwClearCellWide(to, c, r);
    }
    for (uint16_t c = 0; c < std::max(toColumns, fromColumns); ++c) {
        const char *title = DwGetTitle(from, c);
        if (title || DwGetTitle(to, c)) DwSetTitle(to, c, title ? title : "");
    }
    for (uint16_t c = 0; c < fromColumns; ++c) {
        uint32_t length = DwColumnLengthWide(from, c);
        for (uint32_t r = 0; r < length; ++r) {
            DwCell cell;
            if (DwGetCellWide(from, c, r, &cell) != 0) continue;
            switch (DwCellKindOf(&cell)) {
            case DW_CELL_NUMBER: {
                long double x = 0;
                DwCellToNumber(&cell, &x);
                DwPutNumberWide(to, c, r, x);
                break;
            }
            case DW_CELL_TEXT: {
                std::size_t size = 0;
                const char *text = DwCellTextPointer(&cell, &size);
                DwPutTextWide(to, c, r, text, size);
                break;
            }
            default: break;
            }
        }
    }
}

std::string localPath(const QString &path) { return QFile::encodeName(path).toStdString(); }

} // namespace

// ---- Making and closing ----

WorksheetWindow *WorksheetWindow::create(QWidget *messageParent) {
    uint16_t id = 0;
    if (EVOPENTFCONTEXT(&id, kHostOwner, 0) != 0) {
        QMessageBox::information(messageParent, QString::fromLatin1(kProgramName),
                                 QStringLiteral("Every worksheet window has a transform of its "
                                                "own, and four are open. Close one to open "
                                                "another."));
        return nullptr;
    }
    auto *window = new WorksheetWindow(id);
    if (!window->layerWindow_ || !window->worksheet_) {
        window->reportFailure(QStringLiteral("The worksheet window cannot be made."));
        window->closeContext();
        delete window;
        return nullptr;
    }
    return window;
}

const QList<WorksheetWindow *> &WorksheetWindow::windows() { return openWindows(); }

WorksheetWindow::WorksheetWindow(uint16_t contextId) : contextId_(contextId) {
    setAttribute(Qt::WA_DeleteOnClose);
    model_ = new WorksheetModel(this);
    model_->setEdited([this] {
        modified_ = true;
        updateState();
    });
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("worksheetGrid"));
    grid_->setModel(model_);
    grid_->horizontalHeader()->setDefaultSectionSize(96);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    AllowTitleEdit(grid_, [this] { return worksheet_; }, [this] {
        modified_ = true;
        model_->refresh();
        updateState();
    });
    setCentralWidget(grid_);
    status_ = new QLabel(this);
    statusBar()->addWidget(status_);
    refresh_ = new QTimer(this);
    refresh_->setInterval(kRefreshMilliseconds);
    connect(refresh_, &QTimer::timeout, this, [this] { model_->refresh(); });
    buildMenus();

    static const bool registered = RegisterWindowClass(kLayerClass, layerWindowProc);
    (void)registered;
    layerWindow_ = CreateWindowOfClass(kLayerClass, kProgramName, kLayerStyle, 0, 0, 0, 0, 0, 0, 0);
    if (layerWindow_) {
        SetWindowData(layerWindow_, this);
        SetWindowProperty(layerWindow_, kContextProperty, contextId_);
        BindHostWindow(layerWindow_, this);
    }
    worksheet_ = DwCreateWorksheet();
    columns_ = kDefaultColumns;
    rows_ = kDefaultRows;
    model_->setWorksheet(worksheet_, columns_, rows_);
    resize(900, 600);
    openWindows().append(this);
    updateState();
}

WorksheetWindow::~WorksheetWindow() {
    openWindows().removeAll(this);
    if (contextId_) closeContext();
    if (layerWindow_) {
        UnbindHostWindow(layerWindow_);
        DestroyPlatformWindow(layerWindow_);
    }
    dropSnapshot();
    model_->setWorksheet(0, 0, 0);
    if (worksheet_) DwFreeWorksheet(worksheet_);
}

void WorksheetWindow::closeEvent(QCloseEvent *event) {
    // While the editor runs over this window the window is the layer's to keep.
    if (editorOpen_ || (layerWindow_ && !IsWindowEnabled(layerWindow_)) || !confirmDiscard() ||
        !closeContext()) {
        event->ignore();
        return;
    }
    event->accept();
}

// Offers to save the editor's transform, then gives the context back; false when the
// user cancelled (the context stays).
bool WorksheetWindow::closeContext() {
    if (!contextId_) return true;
    if (EVQUERYSAVE(contextId_) != 0) return false;
    // What EVCLOSETFCONTEXT does after its own question, which was just asked.
    if (EVSETTFCONTEXT(0, contextId_) == 0) {
        EVSHUTDOWNEVAL(0);
        EVRELEASETFCONTEXT(contextId_);
    }
    contextId_ = 0;
    return true;
}

bool WorksheetWindow::confirmDiscard() {
    if (!modified_) return true;
    QString name = fileName_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(fileName_).fileName();
    auto answer = QMessageBox::question(
        this, QString::fromLatin1(kProgramName),
        QStringLiteral("Save the changes to the worksheet '%1'?").arg(name),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::Discard) return true;
    return chooseAndSave(false);
}

// ---- Menus and state ----

void WorksheetWindow::buildMenus() {
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New Window"), QKeySequence::New, this, [this] {
        if (WorksheetWindow *window = create(this)) window->show();
    });
    file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, [this] { chooseAndOpen(); });
    saveAction_ = file->addAction(QStringLiteral("&Save"), QKeySequence::Save, this,
                                  [this] { chooseAndSave(false); });
    file->addAction(QStringLiteral("Save &As..."), QKeySequence::SaveAs, this,
                    [this] { chooseAndSave(true); });
    file->addSeparator();
    file->addAction(QStringLiteral("&Close"), QKeySequence::Close, this, [this] { close(); });
    file->addAction(QStringLiteral("E&xit"), QKeySequence::Quit, qApp, &QApplication::closeAllWindows);

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    undoAction_ = edit->addAction(QStringLiteral("&Undo Transform"), QKeySequence::Undo, this, [this] {
        if (!editorOpen_) undoTransform();
    });

    QMenu *transform = menuBar()->addMenu(QStringLiteral("&Transform"));
    QAction *editor = transform->addAction(QStringLiteral("&Edit Transform..."), this,
                                           [this] { editTransform(); });
    editor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    editor->setObjectName(QStringLiteral("editTransformAction"));

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&Help"), QKeySequence::HelpContents, this, [this] { ShowHelp(this); });
    help->addAction(QStringLiteral("&About"), this, [this] {
        char version[XFRM_VERSION_TEXT_SIZE] = {};
        IDENTIFYDLLVERSION(reinterpret_cast<uintptr_t>(version), nullptr);
        QMessageBox::about(this, QStringLiteral("About xfrm worksheet"),
                           QStringLiteral("xfrm worksheet: transforms over data worksheets.\n\n%1")
                               .arg(QString::fromLatin1(version)));
    });
}

void WorksheetWindow::updateState() {
    QString name = fileName_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(fileName_).fileName();
    setWindowTitle(QStringLiteral("%1[*] - %2").arg(name, QString::fromLatin1(kProgramName)));
    setWindowModified(modified_);
    if (layerWindow_) SetPlatformWindowText(layerWindow_, windowTitle().remove("[*]").toUtf8().constData());
    undoAction_->setEnabled(snapshot_ != 0 && !editorOpen_);
    menuBar()->setEnabled(!editorOpen_);
    uint16_t usedColumns = worksheet_ ? DwUsedColumns(worksheet_) : 0;
    uint32_t usedRows = worksheet_ ? DwUsedRowsWide(worksheet_) : 0;
    status_->setText(QStringLiteral("%1 columns, %2 rows of data").arg(usedColumns).arg(usedRows));
}

void WorksheetWindow::syncLayerRect() {
    if (!layerWindow_) return;
    FrameMetrics frame = CurrentBackend().frameMetrics(GetWindowStyle(layerWindow_));
    QRect client = geometry();
    MoveWindow(layerWindow_, client.left() - frame.borderWidth,
               client.top() - frame.borderWidth - frame.captionHeight,
               client.width() + 2 * frame.borderWidth,
               client.height() + 2 * frame.borderWidth + frame.captionHeight, false);
}

void WorksheetWindow::moveEvent(QMoveEvent *event) {
    QMainWindow::moveEvent(event);
    syncLayerRect();
}

void WorksheetWindow::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    syncLayerRect();
}

void WorksheetWindow::reportFailure(const QString &text) {
    QMessageBox::warning(this, QString::fromLatin1(kProgramName), text);
}

// ---- The library's questions ----

int32_t WorksheetWindow::answerQuery(uint16_t selector) {
    switch (selector) {
    // The halves carry at most 0xFFFF rows; XFRM_QUERY_ROWS gives them all.
    case kQueryLastCell:
        return MakeLong(static_cast<uint16_t>(columns_ - 1),
                        static_cast<uint16_t>(std::min<uint32_t>(rows_ - 1, 0xFFFF)));
    case kQuerySize:
        return MakeLong(columns_, static_cast<uint16_t>(std::min<uint32_t>(rows_, 0xFFFF)));
    case XFRM_QUERY_ROWS: return static_cast<int32_t>(rows_);
    case kQueryDataHandle:
        // Asked once at the start of every Execute: the moment to keep the worksheet as
        // it is for Undo Transform.
        if (worksheet_) {
            takeSnapshot();
            ranTransform_ = true;
        }
        return worksheet_;
    default: return 0;
    }
}

// ---- Transforms ----

void WorksheetWindow::editTransform() {
    if (editorOpen_ || !contextId_) return;
    editorOpen_ = true;
    ranTransform_ = false;
    updateState();
    refresh_->start(); // rows appear while a transform runs
    EVTFEDITDIALOG(contextId_, layerWindow_, layerWindow_, static_cast<uint16_t>(kEditorHelpTopic >> 16),
                   static_cast<uint16_t>(kEditorHelpTopic & 0xFFFF), 0, 0);
    refresh_->stop();
    editorOpen_ = false;
    if (ranTransform_) modified_ = true;
    model_->refresh();
    updateState();
}

void WorksheetWindow::takeSnapshot() {
    dropSnapshot();
    snapshot_ = DwCreateWorksheet();
    if (snapshot_) copyWorksheet(worksheet_, snapshot_);
}

void WorksheetWindow::dropSnapshot() {
    if (snapshot_) DwFreeWorksheet(snapshot_);
    snapshot_ = 0;
}

bool WorksheetWindow::undoTransform() {
    if (!snapshot_ || editorOpen_) return false;
    copyWorksheet(snapshot_, worksheet_);
    dropSnapshot();
    modified_ = true;
    model_->refresh();
    updateState();
    return true;
}

// ---- Files ----

bool WorksheetWindow::openFile(const QString &path, QString *error) {
    return openFile(path, UsualReadingFormat(), error);
}

bool WorksheetWindow::openFile(const QString &path, const CsvFormat &dialect, QString *error) {
    DwHandle fresh = DwCreateWorksheet();
    if (!fresh) {
        *error = QStringLiteral("No worksheet can be made.");
        return false;
    }
    CsvFormat format = dialect;
    CsvExtent extent;
    CsvOriginal original;
    std::string message;
    if (!ReadWorksheetFile(localPath(path), path.toStdString(), fresh, &format, &extent,
                           &original, &message)) {
        DwFreeWorksheet(fresh);
        *error = QString::fromLocal8Bit(message.c_str());
        return false;
    }
    dropSnapshot();
    model_->setWorksheet(0, 0, 0);
    if (worksheet_) DwFreeWorksheet(worksheet_);
    worksheet_ = fresh;
    columns_ = std::max(kDefaultColumns, extent.columns);
    rows_ = std::max<uint32_t>(kDefaultRows, static_cast<uint32_t>(extent.rows));
    crlf_ = extent.crlf;
    format_ = format;
    original_ = std::move(original);
    fileName_ = path;
    modified_ = false;
    model_->setWorksheet(worksheet_, columns_, rows_);
    updateState();
    return true;
}

bool WorksheetWindow::saveFile(const QString &path, QString *error) {
    // The dialect the file was read in; a name ending in .tsv or .csv asks for tabs or,
    // instead of tabs, commas.
    CsvFormat format = format_;
    char named = DelimiterForName(localPath(path));
    if (named == '\t') format.delimiter = '\t';
    else if (format.delimiter == '\t' && path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        format.delimiter = ',';
    format.lineEnd = crlf_ ? "\r\n" : "\n";
    ReplacementFile file(localPath(path));
    std::string reason;
    bool written = file.open(&reason) &&
                   WriteCsv(worksheet_, format, [&](std::string_view piece) {
                       return file.write(piece, &reason);
                   }, &original_) &&
                   file.commit(&reason);
    if (!written) {
        *error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(reason.c_str()));
        return false;
    }
    fileName_ = path;
    modified_ = false;
    updateState();
    return true;
}

void WorksheetWindow::chooseAndOpen() {
    if (editorOpen_ || !confirmDiscard()) return;
    QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open Worksheet"), QFileInfo(fileName_).path(),
        QStringLiteral("Worksheets (*.csv *.tsv *.txt);;All files (*)"));
    if (path.isEmpty()) return;
    CsvFormat format = UsualReadingFormat();
    if (!ChooseOpenDialect(this, path, &format)) return;
    QString error;
    if (!openFile(path, format, &error)) reportFailure(error);
}

bool WorksheetWindow::chooseAndSave(bool askName) {
    if (editorOpen_) return false;
    QString path = fileName_;
    if (askName || path.isEmpty()) {
        path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Save Worksheet"), fileName_,
            QStringLiteral("Comma-separated (*.csv);;Tab-separated (*.tsv);;All files (*)"));
        if (path.isEmpty()) return false;
    }
    QString error;
    if (saveFile(path, &error)) return true;
    reportFailure(error);
    return false;
}
