// The desktop host's worksheet window: menus, CSV files, the editor on the window's own
// transform context, the undo stack of the grid's edits and the runs, the status bar, the
// plot dock, and the layer window that tells the library the worksheet's size and data
// handle.
#include "worksheet_window.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

#include "apps/common/file_io.h"
#include "apps/common/worksheet_file.h"
#include "help.h"
#include "open_dialect.h"
#include "platform/backend.h"
#include "platform/dialogs.h"
#include "plot_dock.h"
#include "qt_backend.h"
#include "worksheet_grid.h"
#include "worksheet_model.h"

namespace {

// Class of the layer window, a window of the platform layer that stands for this Qt window towards
// the transform library.
constexpr char kLayerClass[] = "xfrmWorksheet";
// The property under which the layer window carries its transform context's id.
constexpr char kContextProperty[] = "hAppInst";
constexpr char kProgramName[] = "xfrm worksheet";
constexpr char kRecentKey[] = "recentFiles";
constexpr int kRecentFiles = 8;
// Room for new columns beside the data, and every row a worksheet has: what the
// command-line host gives a transform too.
constexpr uint16_t kDefaultColumns = 256;
constexpr uint16_t kDefaultRows = DW_MAX_ROWS;
constexpr int kRefreshMilliseconds = 150;
// The style also decides the frame that syncLayerRect() adds around the client area.
constexpr uint32_t kLayerStyle = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX |
                                 WS_MINIMIZEBOX | WS_VISIBLE;

// A static inside the function is made on first use. Each window adds itself in its constructor
// and leaves in its destructor.
QList<WorksheetWindow *> &openWindows() {
    static QList<WorksheetWindow *> windows;
    return windows;
}

// The layer calls this for the layer window's messages; only the worksheet query gets a real
// answer. The window data is still null until the constructor has set it, hence the check.
int32_t layerWindowProc(WindowHandle window, uint16_t message, uint16_t selector, int32_t) {
    if (message != kWorksheetQuery) return 0;
    auto *self = static_cast<WorksheetWindow *>(const_cast<void *>(GetWindowData(window)));
    return self ? self->answerQuery(selector) : 0;
}

std::string localPath(const QString &path) { return QFile::encodeName(path).toStdString(); }

// The Open button of the library's editor (its template's id).
constexpr int16_t kEditorOpenButton = 104;

bool isTransformFile(const QString &path) {
    return QFileInfo(path).suffix().compare(QLatin1String("xfm"), Qt::CaseInsensitive) == 0;
}

bool isWorksheetFile(const QString &path) {
    QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("csv") || suffix == QLatin1String("tsv") || suffix == QLatin1String("txt");
}

QString numberText(long double x) { return DisplayNumber(x); }

} // namespace

// ---- Making and closing ----

WorksheetWindow *WorksheetWindow::create(QWidget *messageParent) {
    uint16_t id = 0;
    // The context is taken before the window is built, so running out of contexts leaves nothing
    // to undo.
    if (EVOPENTFCONTEXT(&id, kHostOwner, 0) != 0) {
        QMessageBox::information(messageParent, QString::fromLatin1(kProgramName),
                                 QStringLiteral("Every worksheet window has a transform of its "
                                                "own, and four are open. Close one to open "
                                                "another."));
        return nullptr;
    }
    auto *window = new WorksheetWindow(id);
    // The constructor cannot return a failure; a missing layer window or worksheet is how it shows
    // one.
    if (!window->layerWindow_ || !window->worksheet_) {
        window->reportFailure(QStringLiteral("The worksheet window cannot be made."));
        // This clears the window's context id, so the destructor does not release the context a
        // second time.
        window->closeContext();
        delete window;
        return nullptr;
    }
    return window;
}

const QList<WorksheetWindow *> &WorksheetWindow::windows() { return openWindows(); }

void WorksheetWindow::exitAll() {
    QList<WorksheetWindow *> busy;
    // The loop runs over a copy, since closing windows changes the list itself.
    for (WorksheetWindow *window : QList<WorksheetWindow *>(openWindows())) {
        if (window->editorOpen_) {
            busy << window;
            continue;
        }
        // Windows closed before the cancelled one stay closed.
        if (!window->close()) return; // the user cancelled a save question: stop exiting
    }
    // Reached after every window without an open editor has closed.
    if (busy.isEmpty()) return;
    // A running transform is the user's to stop: its window stays and says why.
    WorksheetWindow *first = busy.first();
    first->raise();
    QMessageBox::information(first, QString::fromLatin1(kProgramName),
                             QStringLiteral("The transform editor of '%1' is still open. Close it, "
                                            "then exit again.")
                                 .arg(first->displayName()));
}

// Builds the parts in order of need: the undo stack before the menus that take actions from it,
// the model before the grid, and the status labels and cell bar before the first updateStatus(). A
// failure to get the layer window or the worksheet leaves its handle 0 for create() to find.
WorksheetWindow::WorksheetWindow(uint16_t contextId) : contextId_(contextId) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAcceptDrops(true);
    undo_ = new QUndoStack(this);
    model_ = new WorksheetModel(this);
    model_->setEditHandler([this](int column, int row, const CellValue &value) {
        return editCell(column, row, value);
    });
    grid_ = new WorksheetGrid(model_, this);
    grid_->setClearHandler([this] { clearSelection(); });
    grid_->setRenameHandler([this](int column, const QString &title) { renameColumn(column, title); });
    auto *centre = new QWidget(this);
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(buildCellBar());
    layout->addWidget(grid_);
    setCentralWidget(centre);
    plot_ = new PlotDock(this);
    addDockWidget(Qt::RightDockWidgetArea, plot_);
    plot_->hide();
    buildStatusBar();
    refresh_ = new QTimer(this);
    refresh_->setInterval(kRefreshMilliseconds);
    connect(refresh_, &QTimer::timeout, this, [this] {
        model_->refresh();
        showProgress();
    });
    buildMenus();
    connect(undo_, &QUndoStack::cleanChanged, this, [this] { updateState(); });
    // The selection model exists because the grid's constructor set the model. Giving the grid
    // another model would replace it and leave these two connections behind.
    connect(grid_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateStatus(); });
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateStatus(); });

    // A static, so the class is registered once however many windows are made.
    static const bool registered = RegisterWindowClass(kLayerClass, layerWindowProc);
    (void)registered;
    // Made with no size of its own; the move and resize events give it the Qt window's place
    // through syncLayerRect().
    layerWindow_ = CreateWindowOfClass(kLayerClass, kProgramName, kLayerStyle, 0, 0, 0, 0, 0, 0, 0);
    if (layerWindow_) {
        // The pointer stored here is the one layerWindowProc() casts back, so it must be a
        // WorksheetWindow pointer.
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
    updateStatus();
}

WorksheetWindow::~WorksheetWindow() {
    openWindows().removeAll(this);
    // Normally closeEvent() has already given the context back; this is for a window deleted
    // without being closed.
    if (contextId_) closeContext();
    if (layerWindow_) {
        UnbindHostWindow(layerWindow_);
        DestroyPlatformWindow(layerWindow_);
    }
    if (beforeRun_) DwFreeWorksheet(beforeRun_);
    // The undo entries, the plot and the model all hold the worksheet's handle, so each lets go of
    // it before the worksheet is freed below.
    undo_->clear();
    plot_->plot(0, {});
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
    // A second call finds the id 0 and succeeds at once, which lets both closeEvent() and the
    // destructor call this.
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

QString WorksheetWindow::displayName() const {
    return fileName_.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(fileName_).fileName();
}

// The save question: Alt-letters on its buttons, and Enter means Save only where saving
// asks for a name first; where it would overwrite the file, Enter cancels.
bool WorksheetWindow::confirmDiscard() {
    // The undo stack is the only record of unsaved changes: it is clean after opening or saving,
    // and again when the user undoes back to that point.
    if (undo_->isClean()) return true;
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kProgramName),
                    QStringLiteral("Save the changes to the worksheet '%1'?").arg(displayName()),
                    QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("saveQuestion"));
    QPushButton *save = box.addButton(QStringLiteral("&Save"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QStringLiteral("&Don't Save"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    bool overwrites = !fileName_.isEmpty() && QFileInfo::exists(fileName_);
    box.setDefaultButton(overwrites ? cancel : save);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == discard) return true;
    // Saving that fails, or a cancelled file name, returns false, so the caller keeps the window
    // and its changes.
    if (box.clickedButton() == save) return chooseAndSave(false);
    return false;
}

// ---- Menus and state ----

void WorksheetWindow::buildMenus() {
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New Window"), QKeySequence::New, this, [this] {
        // create() has already told the user when it returns null.
        if (WorksheetWindow *window = create(this)) window->show();
    });
    file->addAction(QStringLiteral("&Open..."), QKeySequence::Open, this, [this] { chooseAndOpen(); });
    recentMenu_ = file->addMenu(QStringLiteral("Open &Recent"));
    // Filled each time it opens, since other windows add to the same list and files may have
    // vanished meanwhile.
    connect(recentMenu_, &QMenu::aboutToShow, this, [this] { updateRecentMenu(); });
    file->addAction(QStringLiteral("&Save"), QKeySequence::Save, this, [this] { chooseAndSave(false); });
    file->addAction(QStringLiteral("Save &As..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), this,
                    [this] { chooseAndSave(true); });
    file->addSeparator();
    file->addAction(QStringLiteral("&Close"), QKeySequence::Close, this, [this] { close(); });
    // Tied to the application and not to this window, because exiting closes this window too.
    file->addAction(QStringLiteral("E&xit"), QKeySequence::Quit, qApp, [] { exitAll(); });

    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    // Actions made by the stack follow it by themselves: their texts name the next entry and they
    // are disabled when there is none.
    QAction *undo = undo_->createUndoAction(this, QStringLiteral("&Undo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = undo_->createRedoAction(this, QStringLiteral("&Redo"));
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
    edit->addAction(QStringLiteral("Cu&t"), QKeySequence::Cut, this, [this] { cutSelection(); });
    edit->addAction(QStringLiteral("&Copy"), QKeySequence::Copy, this, [this] { copySelection(); });
    edit->addAction(QStringLiteral("&Paste"), QKeySequence::Paste, this, [this] { pasteClipboard(); });
    edit->addAction(QStringLiteral("C&lear"), this, [this] { clearSelection(); });
    edit->addAction(QStringLiteral("Fill &Down"), QKeySequence(Qt::CTRL | Qt::Key_D), this, [this] { fillDown(); });
    edit->addSeparator();
    edit->addAction(QStringLiteral("&Insert Rows"), QKeySequence(Qt::CTRL | Qt::Key_Plus), this,
                    [this] { insertRows(); });
    edit->addAction(QStringLiteral("D&elete Rows"), QKeySequence(Qt::CTRL | Qt::Key_Minus), this,
                    [this] { deleteRows(); });
    edit->addAction(QStringLiteral("Insert Col&umns"), this, [this] { insertColumns(); });
    edit->addAction(QStringLiteral("Delete Colu&mns"), this, [this] { deleteColumns(); });
    edit->addAction(QStringLiteral("Re&name Column..."), this, [this] {
        // Without a current cell the column is -1, and the first column is renamed instead.
        grid_->renameColumn(std::max(grid_->currentIndex().column(), 0));
    });
    // With several windows open, a shortcut acts only in the window that has the focus.
    for (QAction *action : edit->actions()) action->setShortcutContext(Qt::WindowShortcut);

    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    view->addAction(QStringLiteral("&Plot"), QKeySequence(Qt::CTRL | Qt::Key_P), this, [this] { plotSelection(); });
    view->addAction(QStringLiteral("&Fit Columns"), this, [this] { grid_->fitColumns(); });
    // The grid answers the same keys when they reach it; the menu entry also works while the focus
    // is elsewhere in the window.
    view->addAction(QStringLiteral("&Last Used Cell"), QKeySequence(Qt::CTRL | Qt::Key_End), this,
                    [this] { grid_->goToLastUsedCell(); });

    QMenu *transform = menuBar()->addMenu(QStringLiteral("&Transform"));
    QAction *editor = transform->addAction(QStringLiteral("&Edit Transform..."), this,
                                           [this] { editTransform(); });
    editor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    editor->setObjectName(QStringLiteral("editTransformAction"));

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&Help"), QKeySequence::HelpContents, this, [this] { ShowHelp(this); });
    help->addAction(QStringLiteral("&Built-in Functions"), this, [this] { ShowFunctionHelp(this); });
    help->addAction(QStringLiteral("&About"), this, [this] {
        // Zeroed first, so that it reads as an empty text if nothing is written into it.
        char version[XFRM_VERSION_TEXT_SIZE] = {};
        IDENTIFYDLLVERSION(reinterpret_cast<uintptr_t>(version), nullptr);
        QMessageBox::about(this, QStringLiteral("About xfrm worksheet"),
                           QStringLiteral("xfrm worksheet: transforms over data worksheets.\n\n%1")
                               .arg(QString::fromLatin1(version)));
    });
}

void WorksheetWindow::buildStatusBar() {
    cellLabel_ = new QLabel(this);
    cellLabel_->setObjectName(QStringLiteral("cellStatus"));
    cellLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    selectionLabel_ = new QLabel(this);
    selectionLabel_->setObjectName(QStringLiteral("selectionStatus"));
    runLabel_ = new QLabel(this);
    runLabel_->setObjectName(QStringLiteral("runStatus"));
    // A temporary status message hides widgets added this way, while permanent ones stay visible.
    // The cell's text may thus give way for a while, but the run and the selection do not.
    statusBar()->addWidget(cellLabel_, 1);
    statusBar()->addPermanentWidget(runLabel_);
    statusBar()->addPermanentWidget(selectionLabel_);
}

QWidget *WorksheetWindow::buildCellBar() {
    auto *bar = new QWidget(this);
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(2, 2, 2, 0);
    referenceBox_ = new QLineEdit(bar);
    referenceBox_->setObjectName(QStringLiteral("referenceBox"));
    // Wide enough for a long reference, so the box keeps its width whatever cell is current.
    referenceBox_->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("cell(32767, 1000000)")));
    referenceBox_->setToolTip(QStringLiteral("The current cell; type cell(column, row) to go there"));
    contentBox_ = new QLineEdit(bar);
    contentBox_->setObjectName(QStringLiteral("contentBox"));
    contentBox_->setToolTip(QStringLiteral("The current cell's full value; Enter puts a new one in"));
    layout->addWidget(referenceBox_);
    layout->addWidget(contentBox_, 1);
    connect(referenceBox_, &QLineEdit::returnPressed, this, [this] { goToReference(referenceBox_->text()); });
    connect(contentBox_, &QLineEdit::returnPressed, this, [this] {
        QModelIndex current = grid_->currentIndex();
        if (!current.isValid()) return;
        editCell(current.column(), current.row(), CellValueOfTyped(contentBox_->text()));
        // Focus goes back to the grid, so the arrow keys move between cells again.
        grid_->setFocus();
    });
    return bar;
}

// "cell(3, 10)", "(3, 10)" or "3, 10": column and row as the language counts them.
void WorksheetWindow::goToReference(const QString &reference) {
    // Built once and kept. The word "cell", the brackets and the spaces are optional, and a
    // semicolon may stand for the comma.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(?:cell\\s*)?\\(?\\s*(\\d+)\\s*[,;]\\s*(\\d+)\\s*\\)?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch match = pattern.match(reference);
    // Text that does not match gives 0, as does a number too large for a long, and the check below
    // refuses both as it refuses a typed 0.
    long column = match.hasMatch() ? match.captured(1).toLong() : 0;
    long row = match.hasMatch() ? match.captured(2).toLong() : 0;
    if (column < 1 || row < 1 || column > columns_ || uint32_t(row) > rows_) {
        statusBar()->showMessage(QStringLiteral("No such cell: %1 (write cell(column, row), up to "
                                                "cell(%2, %3))")
                                     .arg(reference.trimmed())
                                     .arg(columns_)
                                     .arg(rows_),
                                 5000);
        // Puts the current cell's reference back in place of the refused text.
        updateStatus();
        return;
    }
    // The cell may lie beyond the shown part, where the model has no index for it yet. "cell(3,
    // 10)" becomes column 2, row 9 here.
    model_->reach(int(column - 1), int(row - 1));
    QModelIndex target = model_->index(int(row - 1), int(column - 1));
    grid_->setCurrentIndex(target);
    grid_->scrollTo(target);
    grid_->setFocus();
}

void WorksheetWindow::updateState() {
    setWindowTitle(QStringLiteral("%1[*] - %2").arg(displayName(), QString::fromLatin1(kProgramName)));
    // Qt shows its modified mark where the title has "[*]"; the layer window has no such mark, so
    // the placeholder is taken out of its copy of the title.
    setWindowModified(!undo_->isClean());
    if (layerWindow_) SetPlatformWindowText(layerWindow_, windowTitle().remove("[*]").toUtf8().constData());
    // Blocks the menu commands while the editor is up, when a run may be writing to the worksheet.
    // Edits that do not come through the menus test editorOpen_ themselves.
    menuBar()->setEnabled(!editorOpen_);
}

QString WorksheetWindow::cellStatus() const {
    QModelIndex current = grid_->currentIndex();
    if (!current.isValid()) return QString();
    QString reference = QStringLiteral("cell(%1, %2)").arg(current.column() + 1).arg(current.row() + 1);
    QString value = CellFullText(ReadCell(worksheet_, current.column(), current.row()));
    return value.isEmpty() ? reference : reference + QStringLiteral("   ") + value;
}

QString WorksheetWindow::selectionStatus() const {
    long count = 0, numbers = 0;
    long double sum = 0;
    int usedColumns = DwUsedColumns(worksheet_);
    // Filled only when there are several rectangles, since a single one cannot hold a cell twice
    // and the set would cost memory for large selections.
    std::set<std::pair<int, int>> seen; // overlapping ranges count a cell once
    std::vector<CellRect> rects = grid_->selectedRects();
    bool overlapping = rects.size() > 1;
    for (const CellRect &rect : rects) {
        for (int c = rect.column; c < std::min(rect.column + rect.columns, usedColumns); ++c) {
            // Clipped to the column's length, so selecting whole columns costs no more than their
            // data.
            int rows = std::min(rect.row + rect.rows, int(DwColumnLengthWide(worksheet_, static_cast<uint16_t>(c))));
            for (int r = rect.row; r < rows; ++r) {
                if (overlapping && !seen.insert({c, r}).second) continue;
                CellValue value = ReadCell(worksheet_, c, r);
                if (value.kind == DW_CELL_EMPTY) continue;
                ++count;
                // A NaN counts as a filled cell but stays out of the sum, which it would turn into
                // NaN. The cells 1, 2 and "a" give Count 3, Sum 3 and Mean 1.5: the mean divides
                // by the numbers alone.
                if (value.kind == DW_CELL_NUMBER && !std::isnan(value.number)) {
                    ++numbers;
                    sum += value.number;
                }
            }
        }
    }
    // For fewer than two filled cells the summary would only repeat the cell's own text.
    if (count < 2) return QString();
    QString text = QStringLiteral("Count: %1").arg(count);
    if (numbers > 0)
        text += QStringLiteral("   Sum: %1   Mean: %2").arg(numberText(sum), numberText(sum / numbers));
    return text;
}

QString WorksheetWindow::runStatus() const { return runLabel_->text(); }

void WorksheetWindow::updateStatus() {
    cellLabel_->setText(cellStatus());
    QModelIndex current = grid_->currentIndex();
    referenceBox_->setText(current.isValid() ? QStringLiteral("cell(%1, %2)").arg(current.column() + 1).arg(current.row() + 1)
                                             : QString());
    // While the user is typing in the box its text is left alone; otherwise a refresh would wipe
    // out what was typed so far.
    if (!contentBox_->hasFocus())
        contentBox_->setText(current.isValid() ? CellFullText(ReadCell(worksheet_, current.column(), current.row()))
                                               : QString());
    selectionLabel_->setText(selectionStatus());
}

// While a run goes on: how many rows the columns it is writing hold so far.
void WorksheetWindow::showProgress() {
    // The copy taken at the start of a run doubles as the sign that one is going on.
    if (!beforeRun_) return;
    uint32_t written = 0;
    int columns = DwUsedColumns(worksheet_);
    for (int c = 0; c < columns; ++c) {
        auto now = DwColumnLengthWide(worksheet_, static_cast<uint16_t>(c));
        // Only columns whose length differs from the copy's count, and the longest of them is
        // shown. If one grew from 0 to 500 rows and another from 20 to 300, the text says 500.
        // Overwriting cells without changing a column's length does not show here.
        if (now != DwColumnLengthWide(beforeRun_, static_cast<uint16_t>(c))) written = std::max(written, now);
    }
    runLabel_->setText(QStringLiteral("Running the transform: %1 rows written").arg(written));
}

void WorksheetWindow::syncLayerRect() {
    if (!layerWindow_) return;
    FrameMetrics frame = CurrentBackend().frameMetrics(GetWindowStyle(layerWindow_));
    // geometry() leaves out the frame, while the layer window's rectangle includes one, so the
    // frame is added around it. A client area of 800 by 600 at (100, 100), with borders of 4 and a
    // caption of 20, gives 808 by 628 at (96, 76). The layer's client area then lies exactly over
    // this window's.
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

// ---- The library's questions and the runs ----

int32_t WorksheetWindow::answerQuery(uint16_t selector) {
    switch (selector) {
    // The halves carry at most 0xFFFF rows; XFRM_QUERY_ROWS gives them all.
    case kQueryLastCell:
        // Positions count from 0, so 256 columns give 255 as the last.
        return MakeLong(static_cast<uint16_t>(columns_ - 1),
                        static_cast<uint16_t>(std::min<uint32_t>(rows_ - 1, 0xFFFF)));
    case kQuerySize:
        return MakeLong(columns_, static_cast<uint16_t>(std::min<uint32_t>(rows_, 0xFFFF)));
    case XFRM_QUERY_ROWS: return static_cast<int32_t>(rows_);
    case kQueryDataHandle:
        // Asked once at the start of every Execute: the moment to keep the worksheet as
        // it is, so that the run's changes become one entry of the undo stack.
        if (worksheet_) startRun();
        return worksheet_;
    default: return 0;
    }
}

void WorksheetWindow::startRun() {
    // The editor can execute several times before it closes. Closing the earlier run here gives
    // each its own undo entry and frees its copy before the next is taken.
    finishRun(); // an earlier Execute from the same editor
    // If no copy can be made this stays 0: the run goes on, but without progress text and without
    // an undo entry.
    beforeRun_ = CopyWorksheet(worksheet_);
    showProgress();
}

// The run's changes as one entry of the undo stack; none when it changed nothing (it
// failed before writing, or wrote what was there).
void WorksheetWindow::finishRun() {
    if (!beforeRun_) return;
    // The worksheet already holds the result, so the run is found by comparison and pushed as
    // already applied; applying it again would only repeat the writing.
    WorksheetPatch patch = DiffWorksheets(beforeRun_, worksheet_);
    DwFreeWorksheet(beforeRun_);
    // Cleared before pushing, so that a second call, such as the one after the editor closes,
    // returns at once.
    beforeRun_ = 0;
    runLabel_->clear();
    pushPatch(QStringLiteral("Transform"), std::move(patch), true);
}

void WorksheetWindow::editTransform() {
    if (editorOpen_ || !contextId_) return;
    // Set before the editor starts: from here on edits, opening, saving and closing are refused
    // until it returns.
    editorOpen_ = true;
    updateState();
    refresh_->start(); // rows appear while a transform runs
    // Returns only when the editor is closed; the timer and the other events of this window are
    // served meanwhile. The help topic's number is handed over in two halves of 16 bits, the high
    // one first.
    EVTFEDITDIALOG(contextId_, layerWindow_, layerWindow_, static_cast<uint16_t>(kEditorHelpTopic >> 16),
                   static_cast<uint16_t>(kEditorHelpTopic & 0xFFFF), 0, 0);
    refresh_->stop();
    editorOpen_ = false;
    // The last run is still unrecorded here, since only the start of another one would have closed
    // it.
    finishRun();
    // Needed even when nothing ran: it also enables the menus again, now that editorOpen_ is
    // false.
    worksheetChanged();
}

void WorksheetWindow::openTransformFile(const QString &path) {
    if (editorOpen_) return;
    // Once the editor is up, its Open takes the file (asking to save a changed text first).
    auto *poll = new QTimer(this);
    // The timer must be running before editTransform() is called, as that call does not return
    // until the editor is closed. The ticks therefore come while the editor is up.
    poll->setInterval(10);
    connect(poll, &QTimer::timeout, this, [this, poll, path] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            WindowHandle editor = WindowOfWidget(top);
            // The editor is known by its owner, so another window's editor is passed over. An
            // editor that is not visible yet is tried again at the next tick.
            if (!editor || GetWindowOwner(editor) != layerWindow_ || !top->isVisible()) continue;
            // The answer has to be waiting before the click is posted, because the click makes the
            // editor ask for a file.
            AnswerNextOpenDialog(path);
            PostPlatformMessage(GetDlgItem(editor, kEditorOpenButton), BM_CLICK, 0, 0);
            poll->deleteLater();
            poll->stop();
            return;
        }
        // If the editor has gone without being found, the polling ends here instead of going on
        // for the window's whole life.
        if (!editorOpen_) poll->deleteLater();
    });
    poll->start();
    editTransform();
}

// ---- Edits ----

void WorksheetWindow::worksheetChanged() {
    // The model goes first, as the status texts and the title should describe the worksheet the
    // grid now shows. Every undo entry calls this after undo and redo, so edits need no refresh of
    // their own.
    model_->refresh();
    if (!plot_->columns().empty()) plot_->refresh();
    updateState();
    updateStatus();
}

bool WorksheetWindow::pushPatch(const QString &what, WorksheetPatch patch, bool alreadyApplied) {
    if (patch.empty()) {
        // A run that changed nothing makes no entry, but the display is still brought up to date.
        if (alreadyApplied) worksheetChanged();
        return false;
    }
    // Pushing runs the entry's redo(), which applies the patch unless it is already in the
    // worksheet and then calls worksheetChanged(). The change has thus been made and shown when
    // push() returns.
    undo_->push(new PatchCommand(what, worksheet_, std::move(patch), [this] { worksheetChanged(); },
                                 alreadyApplied));
    return true;
}

bool WorksheetWindow::editCell(int column, int row, const CellValue &value) {
    if (editorOpen_) return false;
    WorksheetPatch patch;
    PatchCell(patch, worksheet_, column, row, value);
    // The result is not needed: typing the value a cell already holds makes no entry, yet it
    // counts as accepted. Only an open editor makes this function refuse.
    pushPatch(QStringLiteral("Typing"), std::move(patch));
    return true;
}

void WorksheetWindow::renameColumn(int column, const QString &title) {
    if (editorOpen_) return;
    WorksheetPatch patch;
    // Spaces alone become an empty title, which takes the title away. toStdString() gives UTF-8,
    // the encoding in which the model reads titles back.
    PatchTitle(patch, worksheet_, column, title.trimmed().toStdString());
    pushPatch(QStringLiteral("Rename Column"), std::move(patch));
}

void WorksheetWindow::copySelection() {
    // Tabbed text can hold only one rectangle, so separate ranges are copied as the rectangle
    // around them, with the cells between.
    CellRect rect = grid_->selectionBounds();
    CellRows rows(std::size_t(rect.rows));
    for (int r = 0; r < rect.rows; ++r)
        for (int c = 0; c < rect.columns; ++c) rows[std::size_t(r)].push_back(ReadCell(worksheet_, rect.column + c, rect.row + r));
    QApplication::clipboard()->setText(RowsToTabText(rows));
}

void WorksheetWindow::cutSelection() {
    copySelection();
    // Unlike the copy, the clearing keeps to the selected ranges, so cells lying between them are
    // not lost.
    pushPatch(QStringLiteral("Cut"), ClearPatch(worksheet_, grid_->selectedRects()));
}

void WorksheetWindow::pasteClipboard() {
    if (editorOpen_) return;
    CellRows rows = TabTextToRows(QApplication::clipboard()->text());
    if (rows.empty() || rows.front().empty()) return;
    CellRect target = grid_->selectionBounds();
    int width = int(rows.front().size()), height = int(rows.size());
    // One copied cell fills the selection, so the check below has to use the selection's size, as
    // PastePatch() will.
    if (width == 1 && height == 1) width = target.columns, height = target.rows;
    // Checked here because PatchCell() drops cells outside the limits one by one, which would
    // leave half a paste. With 256 columns, 3 copied columns at position 254 would end at 257 and
    // are refused.
    if (target.column + width > columns_ || uint32_t(target.row + height) > rows_) {
        reportFailure(QStringLiteral("The pasted cells (%1 columns by %2 rows) would go past the "
                                     "worksheet's last column or row; nothing was pasted.")
                          .arg(width)
                          .arg(height));
        return;
    }
    pushPatch(QStringLiteral("Paste"), PastePatch(worksheet_, rows, target));
    // Selects what was pasted. The indexes are made after the push, when the model has grown with
    // the new data, and are kept within the shown part.
    grid_->selectionModel()->select(
        QItemSelection(model_->index(target.row, target.column),
                       model_->index(std::min(target.row + height, model_->rowCount()) - 1,
                                     std::min(target.column + width, model_->columnCount()) - 1)),
        QItemSelectionModel::ClearAndSelect);
}

void WorksheetWindow::clearSelection() {
    if (editorOpen_) return;
    pushPatch(QStringLiteral("Clear"), ClearPatch(worksheet_, grid_->selectedRects()));
}

void WorksheetWindow::fillDown() {
    if (editorOpen_) return;
    // Uses the rectangle around the selection, so with separate ranges the cells between them are
    // filled too.
    pushPatch(QStringLiteral("Fill Down"), FillDownPatch(worksheet_, grid_->selectionBounds()));
}

void WorksheetWindow::insertRows() { shiftSelection(true, true); }
void WorksheetWindow::deleteRows() { shiftSelection(true, false); }
void WorksheetWindow::insertColumns() { shiftSelection(false, true); }
void WorksheetWindow::deleteColumns() { shiftSelection(false, false); }

// Inserts or deletes as many rows (or columns) as the selection spans, where it starts;
// an insert that would push cells past the worksheet's last row or column is refused.
void WorksheetWindow::shiftSelection(bool rows, bool insert) {
    if (editorOpen_) return;
    CellRect rect = grid_->selectionBounds();
    int count = rows ? rect.rows : rect.columns;
    QString what = rows ? QStringLiteral("rows") : QStringLiteral("columns");
    uint32_t used = rows ? DwUsedRowsWide(worksheet_) : DwUsedColumns(worksheet_);
    // Depends on the used part and not on where the insert happens: with 250 of 256 columns used,
    // 6 more are accepted and 7 refused. Deleting needs no such check, as it moves cells only
    // towards the start.
    if (insert && used + uint32_t(count) > (rows ? rows_ : columns_)) {
        reportFailure(QStringLiteral("Inserting %1 %2 would push cells past the worksheet's last "
                                     "%3; nothing was inserted.")
                          .arg(count)
                          .arg(what, rows ? QStringLiteral("row") : QStringLiteral("column")));
        return;
    }
    // The sign carries the direction to the patch makers: positive makes room, negative closes up.
    int shift = insert ? count : -count;
    WorksheetPatch patch = rows ? ShiftRowsPatch(worksheet_, rect.row, shift)
                                : ShiftColumnsPatch(worksheet_, rect.column, shift);
    QString name = (insert ? QStringLiteral("Insert ") : QStringLiteral("Delete ")) +
                   (rows ? QStringLiteral("Rows") : QStringLiteral("Columns"));
    pushPatch(name, std::move(patch));
}

void WorksheetWindow::plotSelection() {
    // The set drops columns that several ranges share and puts them in ascending order, whatever
    // order they were selected in.
    std::set<int> chosen;
    for (const CellRect &rect : grid_->selectedRects())
        for (int c = rect.column; c < rect.column + rect.columns; ++c) chosen.insert(c);
    plot_->plot(worksheet_, std::vector<int>(chosen.begin(), chosen.end()));
    plot_->show();
    plot_->raise();
}

// ---- Files ----

bool WorksheetWindow::openFile(const QString &path, QString *error) {
    return openFile(path, UsualReadingFormat(), error);
}

bool WorksheetWindow::openFile(const QString &path, const CsvFormat &dialect, QString *error) {
    // The file is read into a new worksheet, so a file that cannot be read leaves the present one,
    // its undo entries and its name untouched.
    DwHandle fresh = DwCreateWorksheet();
    if (!fresh) {
        *error = QStringLiteral("No worksheet can be made.");
        return false;
    }
    // A copy, because reading may change the format; what comes back is kept for saving.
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
    // Everything that holds the old handle lets go before the worksheet is freed: first the undo
    // entries, then the plot, then the model.
    undo_->clear();
    plot_->plot(0, {});
    model_->setWorksheet(0, 0, 0);
    if (worksheet_) DwFreeWorksheet(worksheet_);
    worksheet_ = fresh;
    // A small file still gets the usual room, and a larger one as much as it needs: 10 columns
    // give 256, 300 give 300.
    columns_ = std::max(kDefaultColumns, extent.columns);
    rows_ = std::max<uint32_t>(kDefaultRows, static_cast<uint32_t>(extent.rows));
    crlf_ = extent.crlf;
    format_ = format;
    original_ = std::move(original);
    fileName_ = path;
    model_->setWorksheet(worksheet_, columns_, rows_);
    // Fitting measures through the model, so it comes after the new worksheet has been set.
    grid_->fitColumns();
    noteRecentFile(path);
    updateState();
    updateStatus();
    return true;
}

bool WorksheetWindow::saveFile(const QString &path, QString *error) {
    // The dialect the file was read in; a name ending in .tsv or .csv asks for tabs or,
    // instead of tabs, commas.
    CsvFormat format = format_;
    // A file read with semicolons keeps them when saved as .csv; only a tab gives way to the comma
    // there.
    char named = DelimiterForName(localPath(path));
    if (named == '\t') format.delimiter = '\t';
    else if (format.delimiter == '\t' && path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        format.delimiter = ',';
    format.lineEnd = crlf_ ? "\r\n" : "\n";
    ReplacementFile file(localPath(path));
    std::string reason;
    // Each step runs only if the one before succeeded, so the new file is committed only after
    // every piece has been written. The first failure leaves its text in reason.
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
    // Marks this state as saved only after the commit. Marking it earlier would let the window
    // close without a question after a failed save.
    undo_->setClean();
    noteRecentFile(path);
    updateState();
    return true;
}

void WorksheetWindow::openNamed(const QString &path, const CsvFormat &format) {
    // The save question comes before anything is read, since a successful read replaces the
    // worksheet and clears the undo stack.
    if (editorOpen_ || !confirmDiscard()) return;
    QString error;
    if (!openFile(path, format, &error)) reportFailure(error);
}

void WorksheetWindow::chooseAndOpen() {
    if (editorOpen_) return;
    QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open Worksheet"), QFileInfo(fileName_).path(),
        QStringLiteral("Worksheets (*.csv *.tsv *.txt);;All files (*)"));
    if (path.isEmpty()) return;
    CsvFormat format = UsualReadingFormat();
    // Cancelling the choice of dialect ends the opening before the user is asked about unsaved
    // changes.
    if (!ChooseOpenDialect(this, path, &format)) return;
    openNamed(path, format);
}

bool WorksheetWindow::chooseAndSave(bool askName) {
    // False means not saved, whether refused, cancelled or failed; confirmDiscard() relies on that
    // to keep the window open.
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

void WorksheetWindow::noteRecentFile(const QString &path) {
    QSettings settings;
    QStringList recent = settings.value(QLatin1String(kRecentKey)).toStringList();
    // Absolute paths make one file count once, however it was named. Reopening a file moves it to
    // the front, and the oldest entries beyond eight fall off the end.
    QString absolute = QFileInfo(path).absoluteFilePath();
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > kRecentFiles) recent.removeLast();
    settings.setValue(QLatin1String(kRecentKey), recent);
}

void WorksheetWindow::updateRecentMenu() {
    recentMenu_->clear();
    const QStringList recent = QSettings().value(QLatin1String(kRecentKey)).toStringList();
    int number = 0;
    for (const QString &path : recent) {
        // The number is also the entry's Alt-key. The file name is put in last, so a percent sign
        // in it is not taken for a place to fill.
        QString label = QStringLiteral("&%1 %2").arg(++number).arg(QFileInfo(path).fileName());
        QAction *action = recentMenu_->addAction(label, this, [this, path] { openNamed(path); });
        action->setToolTip(path);
        // A file that is gone stays in the list but cannot be chosen.
        action->setEnabled(QFileInfo::exists(path));
    }
    if (recent.isEmpty()) recentMenu_->addAction(QStringLiteral("(none)"))->setEnabled(false);
}

void WorksheetWindow::dragEnterEvent(QDragEnterEvent *event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // Leaving the event unaccepted is how the drop is refused; that goes for several files at
    // once, for links that are not local files and for any drop while the editor is open.
    if (editorOpen_ || urls.size() != 1 || !urls.first().isLocalFile()) return;
    QString path = urls.first().toLocalFile();
    if (isWorksheetFile(path) || isTransformFile(path)) event->acceptProposedAction();
}

void WorksheetWindow::dropEvent(QDropEvent *event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile()) return;
    event->acceptProposedAction();
    QString path = urls.first().toLocalFile();
    // Opened once the drop is over: the save question must not run inside it.
    QTimer::singleShot(0, this, [this, path] {
        // Both ways test editorOpen_ again, since the editor may have been opened between the drag
        // and this call. A transform goes to the editor, and any other file replaces the worksheet
        // after the save question.
        if (isTransformFile(path)) openTransformFile(path);
        else openNamed(path);
    });
}
