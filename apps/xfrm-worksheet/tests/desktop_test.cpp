// The desktop host under Qt's offscreen platform: worksheet windows over CSV files, the
// library's editor and trace dialogs on real widgets driven with the mouse and keyboard,
// message boxes and file dialogs, and the grid after a transform ran.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyleOptionTitleBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "desktop_test.h"
#include "help.h"
#include "open_dialect.h"
#include "platform/backend.h"
#include "platform/dialogs.h"
#include "plot_dock.h"
#include "qt_backend.h"
#include "scripted_user.h"
#include "transform_highlighter.h"
#include "worksheet_grid.h"
#include "worksheet_model.h"
#include "worksheet_window.h"


// Tests the windows and the library's modal dialogs from a single thread. A test queues pairs of
// condition and action on a ScriptedUser, calls start() and then makes a blocking call such as
// editTransform() or SystemMessageBox(), and the queued steps act while that call waits. Once it
// returns, finished() must hold before the values captured by the steps are compared. Files go
// into the temporary folder files_, cleanup() closes the windows between tests, and main()
// installs the backend and the library before the tests run.
QString labelText(QWidget *dialog, int id) {
    // A control that is absent or is no QLabel gives an empty string, so a step can poll this
    // before the label exists.
    auto *label = qobject_cast<QLabel *>(Control(dialog, id));
    return label ? label->text() : QString();
}

// Null while no editor is up, so the steps use it both as the condition to wait for and as the way
// to reach the widget.
QPlainTextEdit *editorEdit() {
    QWidget *editor = EditorWidget();
    return editor ? editor->findChild<QPlainTextEdit *>() : nullptr;
}

// A step that types text into the editor once it is on the screen.
void typeTransform(ScriptedUser &user, const QString &text) {
    // The text is captured by value because this function returns before the step runs. Capturing
    // the parameter by reference would leave the lambda with a dead string.
    user.when(QStringLiteral("the editor"), [] { return editorEdit() != nullptr; }, [text] {
        QPlainTextEdit *edit = editorEdit();
        edit->setFocus();
        for (QChar c : text) {
            // QTest::keyClick takes a plain char, so characters from 0x80 up are sent as a press
            // and a release that carry the character as the event's text.
            if (c == u'\n')
                QTest::keyClick(edit, Qt::Key_Return); // a line break, not the default button
            else if (c.unicode() < 0x80)
                QTest::keyClick(edit, char(c.unicode()));
            else
                for (QTest::KeyAction action : {QTest::Press, QTest::Release})
                    QTest::sendKeyEvent(action, edit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    });
}

// Types a name into a file dialog and presses Return, as the user does.
static void typeFileName(QFileDialog *files, const QString &name) {
    // Qt's own file dialog gives its line edit this object name. A dialog without one is left
    // untouched.
    auto *line = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!line) return;
    line->setText(name); // typed at once: the completer's list would take the Return
    QTest::keyClick(line, Qt::Key_Return);
}

// Steps that switch Single-Step on and press Execute.
void executeSingleStepping(ScriptedUser &user) {
    // Two steps rather than one: Execute is clicked after the platform layer reports the box as
    // checked, so the run cannot start with Single-Step still off.
    user.when(QStringLiteral("the Single-Step box"), [] { return Control(EditorWidget(), kSingleStep); },
              [] { ClickControl(EditorWidget(), kSingleStep); });
    user.when(QStringLiteral("Single-Step checked"),
              [] { return IsDlgButtonChecked(WindowOfWidget(EditorWidget()), kSingleStep) == 1; },
              [] { ClickControl(EditorWidget(), kExecute); });
}

// A window's picture with a title bar drawn by the style above it, as the desktop's
// frame would show it (offscreen windows have no frame to grab).
static QImage framedPicture(QWidget *window) {
    // grab() renders the widget's own area without any frame, so the title bar has to be painted
    // separately above it.
    QImage client = window->grab().toImage();
    QStyleOptionTitleBar bar;
    // Fills in the palette, state and rectangle from the window. The lines below then override
    // what a title bar needs, so this call must come first.
    bar.initFrom(window);
    // Qt keeps the modified marker's placeholder in windowTitle() as the literal characters [*],
    // which a real frame would not show.
    bar.text = window->windowTitle().remove(QStringLiteral("[*]"));
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    bar.titleBarState = Qt::WindowActive;
    bar.state |= QStyle::State_Active;
    bar.subControls = QStyle::SC_TitleBarLabel | QStyle::SC_TitleBarCloseButton;
    // A style may base the height on the option, so the flags and state are set before it is
    // asked. The bar's rectangle can only be set afterwards.
    int height = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, window);
    bar.rect = QRect(0, 0, client.width(), height);
    QImage framed(client.width(), client.height() + height, QImage::Format_ARGB32);
    framed.fill(window->palette().window().color());
    // The bar covers the rows from 0 to height - 1 and the client picture starts at row height.
    // The outline comes last, or the client picture would cover its sides and bottom.
    QPainter painter(&framed);
    window->style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, window);
    painter.drawImage(0, height, client);
    painter.setPen(window->palette().mid().color());
    // With a one pixel pen drawRect paints one column and one row beyond the rectangle's size. For
    // a picture 620 wide the rectangle is made 619 wide, and its lines fall on columns 0 and 619.
    painter.drawRect(framed.rect().adjusted(0, 0, -1, -1));
    return framed;
}



// Qt Test runs this once before the other tests and runs none of them if it fails, so they can
// rely on the temporary folder.
void DesktopTest::initTestCase() { QVERIFY(files_.isValid()); }

// Every window goes, without questions: the next test starts with no context in use.
void DesktopTest::cleanup() {
    // Up to eight questions can be answered. finished() is not asked here, because usually fewer
    // appear and steps left over are no failure.
    ScriptedUser user;
    for (int i = 0; i < 8; ++i)
        user.when(QStringLiteral("a question while closing"), [] { return VisibleMessageBox() != nullptr; },
                  [] {
                      QMessageBox *box = VisibleMessageBox();
                      // Looks for the answer that closes without saving: Discard first, then No,
                      // then a custom button with the destructive role. A box with none of them is
                      // ended as if Ok had been pressed.
                      QAbstractButton *no = box->button(QMessageBox::Discard);
                      if (!no) no = box->button(QMessageBox::No);
                      for (QAbstractButton *button : box->buttons())
                          if (!no && box->buttonRole(button) == QMessageBox::DestructiveRole) no = button;
                      if (no) no->click();
                      else box->done(QMessageBox::Ok);
                  });
    user.start();
    // Guarded: a question's event loop may delete a window closed before.
    QList<QPointer<WorksheetWindow>> open;
    // Works on a copy of the list, since windows() itself shrinks as windows go away.
    for (WorksheetWindow *window : WorksheetWindow::windows()) open << window;
    for (const QPointer<WorksheetWindow> &window : open) {
        // A guarded pointer that has become null counts as closed. Only a live window whose
        // close() returns false fails the cleanup.
        if (!window || window->close()) continue;
        QFAIL("a worksheet window refused to close");
    }
    // A window can leave the list after close() has returned, once events are processed, so the
    // list is polled instead of checked once.
    QTRY_VERIFY(WorksheetWindow::windows().isEmpty());
}

// Returns null only when no window could be created. A file that cannot be read is just logged,
// and the window still comes back, so the tests notice it through the cells they compare.
WorksheetWindow *DesktopTest::openSample(const QByteArray &csv) {
    QString path = writeFile(QStringLiteral("sample.csv"), csv);
    WorksheetWindow *window = WorksheetWindow::create(nullptr);
    if (!window) return nullptr;
    QString error;
    if (!window->openFile(path, &error)) qWarning("%s", qPrintable(error));
    window->show();
    return window;
}

// Opening for writing truncates, so a repeated name such as sample.csv replaces the earlier
// contents. No text mode is set, which keeps the line ends exactly as given, and the file is
// closed when the function returns.
QString DesktopTest::writeFile(const QString &name, const QByteArray &bytes) {
    QString path = files_.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
}

// ---- The highlighter ----

void DesktopTest::highlighterColoursTheLanguage_data() {
    // The test looks for the first occurrence of the piece in the line and expects each of its
    // characters to have the colour of the role.
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<int>("role"); // -1: no colour

    QTest::newRow("keyword") << "for i = 1 to 3 do" << "for" << int(TransformHighlighter::Keyword);
    // The rows in capitals check that keywords and built-ins are recognised whatever their case.
    QTest::newRow("keyword in capitals") << "IF x THEN y = 1" << "THEN" << int(TransformHighlighter::Keyword);
    QTest::newRow("dotted comparison") << "a = b .lt. c" << ".lt." << int(TransformHighlighter::Keyword);
    QTest::newRow("built-in") << "col(2) = sqrt(col(1))" << "sqrt" << int(TransformHighlighter::Builtin);
    QTest::newRow("built-in in capitals") << "x = TOTAL(col(1))" << "TOTAL" << int(TransformHighlighter::Builtin);
    QTest::newRow("worksheet function") << "cell(1, 2) = 3" << "cell" << int(TransformHighlighter::Builtin);
    QTest::newRow("exponent number") << "x = 2.5e-3 * y" << "2.5e-3" << int(TransformHighlighter::Number);
    QTest::newRow("leading point") << "x = .5" << ".5" << int(TransformHighlighter::Number);
    // The quoted text and the comment rows contain words that are a keyword or a built-in
    // elsewhere. Inside quotes or after the semicolon they must take the surrounding colour
    // instead.
    QTest::newRow("quoted text") << "cell(3, 1) = \"for sqrt\"" << "\"for sqrt\""
                                 << int(TransformHighlighter::Text);
    QTest::newRow("comment") << "x = 1 ; sqrt 2 for" << "; sqrt 2 for" << int(TransformHighlighter::Comment);
    QTest::newRow("quote comment") << "' a remark" << "' a remark" << int(TransformHighlighter::Comment);
    QTest::newRow("plain name") << "height = 1" << "height" << -1;
    // A digit inside a name must not start a number, so the 2 in x2 stays without colour.
    QTest::newRow("name with digits") << "x2 = 1" << "x2" << -1;
}

void DesktopTest::highlighterColoursTheLanguage() {
    QFETCH(QString, line);
    QFETCH(QString, piece);
    QFETCH(int, role);
    QTextDocument document(line);
    TransformHighlighter highlighter(&document);
    // A highlighter attached to a document schedules its first pass for the event loop, which does
    // not run here, so the pass is made directly.
    highlighter.rehighlight();
    QCOMPARE(document.toPlainText(), line); // the look changes, never the text

    int start = static_cast<int>(line.indexOf(piece));
    QVERIFY(start >= 0);
    // For role -1 the expected format is a default one, whose foreground has no brush. That equals
    // what a character outside all ranges gets below.
    QTextCharFormat expected = role < 0 ? QTextCharFormat()
                                        : highlighter.format(TransformHighlighter::Role(role));
    // A syntax highlighter stores its colours as extra formats in the block's layout and leaves
    // the document's own character formats alone, so they have to be read here.
    const QList<QTextLayout::FormatRange> ranges = document.firstBlock().layout()->formats();
    // Checks character by character, which also catches a piece that is coloured only in part. In
    // "x = .5" the piece .5 starts at 4, so positions 4 and 5 must both lie in a range with the
    // number colour.
    for (int i = start; i < start + piece.size(); ++i) {
        QTextCharFormat found;
        for (const QTextLayout::FormatRange &range : ranges)
            if (i >= range.start && i < range.start + range.length) found = range.format;
        QCOMPARE(found.foreground(), expected.foreground());
    }
}

// ---- Worksheets and files ----

void DesktopTest::csvOpensIntoTheGridAndSavesBack() {
    // Covers an empty last cell, an empty first cell, a number in quotes, a comma inside quotes
    // and CR LF line ends. The saved copy is later compared with these same bytes.
    const QByteArray csv = "height,name,note\r\n1.5,alpha,\r\n-2,\"12\",x\r\n,\"a, b\",1e+20\r\n";
    WorksheetWindow *window = openSample(csv);
    QVERIFY(window);
    WorksheetModel *model = window->model();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("height"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("note"));
    QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("4")); // no title
    // cellText() takes the column first and the row second, the reverse of model->index(). The
    // header line supplies the titles, so row 0 is the line that starts with 1.5.
    QCOMPARE(model->cellText(0, 0), QStringLiteral("1.5"));
    QCOMPARE(model->cellText(0, 1), QStringLiteral("-2"));
    QCOMPARE(model->cellText(1, 0), QStringLiteral("alpha"));
    QCOMPARE(model->cellText(1, 1), QStringLiteral("12"));   // a quoted number stays text
    QCOMPARE(model->cellText(2, 0), QString());               // empty
    QCOMPARE(model->cellText(1, 2), QStringLiteral("a, b"));
    QCOMPARE(model->cellText(2, 2), QStringLiteral("1e+20")); // as the library formats it
    // The role's value may combine a horizontal and a vertical flag, so only the right-alignment
    // bit is compared.
    QCOMPARE(model->data(model->index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                 Qt::AlignRight,
             Qt::AlignRight);
    // The grid spans the used part and a margin, not the worksheet's whole capacity.
    QCOMPARE(model->columnCount(), WorksheetModel::kMinColumns);
    // Three rows and three columns are used here, so the minimum size is what decides the extent
    // of the grid.
    QCOMPARE(model->rowCount(), WorksheetModel::kMinRows);

    // Typing cells: numbers, texts, nothing.
    struct Typed { const char *typed, *shown; };
    // Blanks around a number are dropped and " -3e2 " shows as -300, while "+-1" does not read as
    // a number and stays text. The empty entry must come last: it clears the cell again, so the
    // file saved below can equal the original without a sixth row.
    const Typed typedCells[] = {{"7.25", "7.25"}, {" -3e2 ", "-300"}, {"abc", "abc"}, {"+-1", "+-1"}, {"", ""}};
    for (const Typed &cell : typedCells) {
        // Row 5 of column 0 lies below the loaded data, so none of the values compared later are
        // touched.
        QVERIFY(model->setData(model->index(5, 0), QString::fromLatin1(cell.typed)));
        QCOMPARE(model->cellText(0, 5), QString::fromLatin1(cell.shown));
    }
    // Typing marks the window as modified even though the last entry left the cell empty again.
    QVERIFY(window->isWindowModified());

    QString copy = files_.filePath(QStringLiteral("copy.csv"));
    QString error;
    QVERIFY2(window->saveFile(copy, &error), qPrintable(error));
    QFile saved(copy);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), csv); // the line ends kept, the texts quoted where needed

    // The quote that is never closed makes the reading fail. openFile() then has to return false,
    // name the file in its message and leave the model as it was.
    QString broken = writeFile(QStringLiteral("broken.csv"), "a,b\n1,\"open\n");
    QVERIFY(!window->openFile(broken, &error));
    QVERIFY2(error.contains(QStringLiteral("broken.csv:")), qPrintable(error));
    QCOMPARE(model->cellText(0, 0), QStringLiteral("1.5")); // the old data stays
}

namespace {
// The Open's dialect dialog, when it is on the screen.
QDialog *dialectDialog() {
    // The list of top-level widgets includes hidden ones, so visibility is checked too. Otherwise
    // a dialog already closed but not yet deleted could be taken for the current one.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->objectName() == QStringLiteral("openDialect"))
            return qobject_cast<QDialog *>(top);
    return nullptr;
}
} // namespace

// The Open's dialect choices: a European file read with its decimal comma, then saved
// back byte for byte, the untouched cells as they were.
void DesktopTest::openAsksForTheDialectAndSavingKeepsIt() {
    // The trailing zero in 18,40 and the blank before 18,6 would be lost if the cells were written
    // anew from their numbers. Equal bytes at the end therefore show that the original text of
    // untouched cells is kept.
    const QByteArray csv = "Minute;Temperatur\r\n0;18,40\r\n5; 18,6\r\n";
    QString path = writeFile(QStringLiteral("messwerte.csv"), csv);
    // Serves as both input and output: the dialog starts from these settings and writes the user's
    // choice back.
    CsvFormat format = UsualReadingFormat();
    ScriptedUser user;
    user.when(QStringLiteral("the dialect dialog"), [] { return dialectDialog() != nullptr; }, [&user] {
                  QDialog *dialog = dialectDialog();
                  if (dialog->windowTitle() != QStringLiteral("Open messwerte.csv"))
                      user.fail(QStringLiteral("the title does not name the file"));
                  auto *delimiter = dialog->findChild<QComboBox *>(QStringLiteral("delimiter"));
                  auto *comma = dialog->findChild<QCheckBox *>(QStringLiteral("decimalComma"));
                  if (!delimiter || !comma) return user.fail(QStringLiteral("no dialect controls"));
                  // The first entry of the list leaves the delimiter to be found from the file. It
                  // is not changed here, so the later opening has to discover the semicolon by
                  // itself.
                  if (delimiter->currentIndex() != 0) user.fail(QStringLiteral("not found from the file"));
                  comma->setChecked(true);
                  // Ends the dialog's event loop, which lets ChooseOpenDialect() below return
                  // true.
                  dialog->accept();
              });
    user.start();
    QVERIFY(ChooseOpenDialect(nullptr, path, &format));
    QVERIFY2(user.finished(), qPrintable(user.failure()));
    QVERIFY(format.decimalComma);
    // A zero character is how the format records that no fixed delimiter was chosen.
    QCOMPARE(format.delimiter, '\0');

    WorksheetWindow *window = WorksheetWindow::create(nullptr);
    QVERIFY(window);
    QString error;
    QVERIFY2(window->openFile(path, format, &error), qPrintable(error));
    DwCell cell;
    // Both indexes count from zero and the titles are not a row, so this is the second value of
    // the second column, written as " 18,6" in the file.
    DwGetCell(window->worksheet(), 1, 1, &cell);
    long double x = 0;
    DwCellToNumber(&cell, &x);
    // Reading 18.6 proves two things at once: the semicolon split the columns, and the comma was
    // taken as the decimal point.
    QCOMPARE(double(x), 18.6);
    QString copy = files_.filePath(QStringLiteral("kopie.csv"));
    QVERIFY2(window->saveFile(copy, &error), qPrintable(error));
    QFile saved(copy);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), csv);

    // Cancelled, nothing is chosen.
    ScriptedUser cancelling;
    cancelling.when(QStringLiteral("the dialect dialog"), [] { return dialectDialog() != nullptr; },
                    [] { dialectDialog()->reject(); });
    cancelling.start();
    // Rejecting the dialog makes the call return false, which is how a caller tells a cancelled
    // Open from a chosen dialect.
    QVERIFY(!ChooseOpenDialect(nullptr, path, &format));
    QVERIFY2(cancelling.finished(), qPrintable(cancelling.failure()));
}

void DesktopTest::worksheetWindowAnswersTheLibrary() {
    WorksheetWindow *window = openSample("a,b\n1,2\n");
    QVERIFY(window);
    WindowHandle layer = window->layerWindow();
    // The answer packs two counts into 32 bits, the columns in the low half and the rows in the
    // high half. It is cast to unsigned first so that the shift below cannot carry a sign bit
    // down.
    auto size = static_cast<uint32_t>(SendPlatformMessage(layer, kWorksheetQuery, kQuerySize, 0));
    QCOMPARE(size & 0xFFFF, 256u);
    QCOMPARE(size >> 16, uint32_t(DW_MAX_ROWS));
    // Packed in the same way, but these are indexes from zero, so each half is one less than the
    // matching count: 255 for 256 columns.
    auto last = static_cast<uint32_t>(SendPlatformMessage(layer, kWorksheetQuery, kQueryLastCell, 0));
    QCOMPARE(last & 0xFFFF, 255u);
    QCOMPARE(last >> 16, uint32_t(DW_MAX_ROWS - 1));
    QCOMPARE(SendPlatformMessage(layer, kWorksheetQuery, kQueryDataHandle, 0),
             int32_t(window->worksheet()));
    // A query code the window does not know is answered with 0.
    QCOMPARE(SendPlatformMessage(layer, kWorksheetQuery, 99, 0), 0);
    // The library selects the window's context from the window.
    QCOMPARE(EVSETTFCONTEXT(layer, 0), uint16_t(0));
    // The context id is stored as a property of the layer's window, and it has to agree with the
    // id the worksheet window itself reports.
    QCOMPARE(GetWindowProperty(layer, "hAppInst"), window->contextId());
    // The layer knows where the window is, for placing the editor over it.
    QTRY_COMPARE(GetWindowRect(layer).width() > 0, true);
}

// ---- Message boxes ----

void DesktopTest::messageBoxesHaveTheStyleButtons_data() {
    // The buttons, the default, the icon and the press are Qt's values, while the style going in
    // and the answer coming out are the platform layer's constants. Each row thus checks the
    // translation in both directions.
    QTest::addColumn<int>("style");
    QTest::addColumn<QList<int>>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("answer");

    using B = QMessageBox;
    QTest::newRow("ok, stop") << int(MB_OK | MB_ICONHAND) << QList<int>{B::Ok} << int(B::Ok)
                              << int(B::Critical) << int(B::Ok) << int(IDOK);
    // The default is counted in the order Yes, No, Cancel, so MB_DEFBUTTON2 means No. The button
    // pressed is a different one, which shows that the answer follows the click and not the
    // default.
    QTest::newRow("yes no cancel, second default")
        << int(MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2 | MB_TASKMODAL)
        << QList<int>{B::Yes, B::No, B::Cancel} << int(B::No) << int(B::Warning) << int(B::Cancel)
        << int(IDCANCEL);
    // Without a default flag the first button, Yes, is the default.
    QTest::newRow("yes no, question") << int(MB_YESNO | MB_ICONQUESTION) << QList<int>{B::Yes, B::No}
                                      << int(B::Yes) << int(B::Question) << int(B::No) << int(IDNO);
    QTest::newRow("retry cancel, information")
        << int(MB_RETRYCANCEL | MB_ICONASTERISK) << QList<int>{B::Retry, B::Cancel} << int(B::Retry)
        << int(B::Information) << int(B::Retry) << int(IDRETRY);
    // No icon flag is given, so the box must show no icon at all.
    QTest::newRow("abort retry ignore, third default")
        << int(MB_ABORTRETRYIGNORE | MB_DEFBUTTON3) << QList<int>{B::Abort, B::Retry, B::Ignore}
        << int(B::Ignore) << int(B::NoIcon) << int(B::Abort) << int(IDABORT);
}

void DesktopTest::messageBoxesHaveTheStyleButtons() {
    QFETCH(int, style);
    QFETCH(QList<int>, buttons);
    QFETCH(int, defaultButton);
    QFETCH(int, icon);
    QFETCH(int, press);
    QFETCH(int, answer);

    ScriptedUser user;
    // Capturing by reference is fine here because SystemMessageBox() below blocks inside this
    // function, so the fetched values are still alive when the step runs.
    user.when(QStringLiteral("the box"), [] { return VisibleMessageBox(QStringLiteral("Go on?")); }, [&] {
        QMessageBox *box = VisibleMessageBox(QStringLiteral("Go on?"));
        if (box->windowTitle() != QStringLiteral("Question")) user.fail("caption " + box->windowTitle());
        if (box->icon() != QMessageBox::Icon(icon)) user.fail(QStringLiteral("icon"));
        // The order in which the box lists its buttons is not what this test is about, so both
        // lists are sorted and compared as sets.
        QList<int> shown;
        for (QAbstractButton *button : box->buttons()) shown << int(box->standardButton(button));
        std::sort(shown.begin(), shown.end());
        QList<int> wanted = buttons;
        std::sort(wanted.begin(), wanted.end());
        if (shown != wanted) user.fail(QStringLiteral("buttons"));
        if (box->defaultButton() != box->button(QMessageBox::StandardButton(defaultButton)))
            user.fail(QStringLiteral("default button"));
        box->button(QMessageBox::StandardButton(press))->click();
    });
    user.start();
    // Returns when the step has clicked a button, so the checks after it see the finished script.
    int result = SystemMessageBox(0, "Go on?", "Question", static_cast<uint16_t>(style), HELP_NULL);
    QVERIFY2(user.finished(), qPrintable(user.failure()));
    QCOMPARE(result, answer);
}

// ---- Execute from the editor ----

void DesktopTest::executeSingleStepsThenGoes() {
    // The values are perfect squares, so the roots are the whole numbers 1 to 4 and can be
    // compared as exact text.
    WorksheetWindow *window = openSample("x\n1\n4\n9\n16\n");
    QVERIFY(window);
    ScriptedUser user;
    typeTransform(user, QStringLiteral("col(2) = sqrt(col(1))"));
    executeSingleStepping(user);
    QString firstStep;
    // The trace dialog can exist before it has anything to show. Its expression label is filled
    // when the run stops at a step, so that label is the sign to wait for.
    user.when(QStringLiteral("the trace dialog waiting at the first step"),
              [] { return !labelText(TraceWidget(), kExpression).isEmpty(); }, [&] {
                  QWidget *trace = TraceWidget();
                  if (labelText(trace, kMode) != QStringLiteral("Evaluating Expression..."))
                      user.fail("line 1 reads " + labelText(trace, kMode));
                  auto *go = qobject_cast<QPushButton *>(Control(trace, kGo));
                  if (!go || go->text() != QStringLiteral("&Go")) user.fail(QStringLiteral("the Go button"));
                  if (!Control(trace, kStep)->isEnabled()) user.fail(QStringLiteral("Step is disabled"));
                  // The editor takes no input while the trace dialog is up.
                  if (IsWindowEnabled(WindowOfWidget(EditorWidget())))
                      user.fail(QStringLiteral("the editor is enabled"));
                  // Kept so that the next step can tell that the run moved on: Step has done its
                  // work once the label differs from this text.
                  firstStep = labelText(trace, kExpression);
                  ClickControl(trace, kStep);
              });
    // The lambda takes firstStep by reference because the step before fills it in only while the
    // script runs.
    user.when(QStringLiteral("the next step"), [&] {
        QWidget *trace = TraceWidget();
        return trace && labelText(trace, kExpression) != firstStep;
    }, [] { ClickControl(TraceWidget(), kGo); });
    user.start();
    window->editTransform(); // returns when the editor closes: a successful Execute closes it
    QVERIFY2(user.finished(), qPrintable(user.failure()));
    QVERIFY(!TraceWidget());
    QVERIFY(!EditorWidget());
    // The innermost call comes first: its own expression is shown, not the whole assignment to
    // col(2).
    QCOMPARE(firstStep, QStringLiteral("sqrt(col(1))"));

    WorksheetModel *model = window->model();
    QCOMPARE(model->cellText(1, 0), QStringLiteral("1"));
    QCOMPARE(model->cellText(1, 1), QStringLiteral("2"));
    QCOMPARE(model->cellText(1, 2), QStringLiteral("3"));
    QCOMPARE(model->cellText(1, 3), QStringLiteral("4"));
    // The result has as many rows as the source column, and the row after it stays empty.
    QCOMPARE(model->cellText(1, 4), QString());
    QVERIFY(window->isWindowModified());

    // Undo puts the worksheet back as it was before the Execute.
    QVERIFY(window->undoStack()->canUndo());
    // One undo is enough and leaves nothing more to undo, so the whole run is a single entry on
    // the stack and loading the file added none.
    window->undoStack()->undo();
    QCOMPARE(model->cellText(1, 0), QString());
    QCOMPARE(model->cellText(0, 3), QStringLiteral("16"));
    QVERIFY(!window->undoStack()->canUndo());
}

// Both ways of stopping have to give the same result: the same message, the editor enabled again
// and the written rows kept.
void DesktopTest::cancelStopsTheRunKeepingRows_data() {
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("the Cancel button") << false;
    QTest::newRow("closing the dialog") << true;
}

void DesktopTest::cancelStopsTheRunKeepingRows() {
    QFETCH(bool, byClosing);
    WorksheetWindow *window = openSample("x\n1\n");
    QVERIFY(window);
    DwHandle worksheet = window->worksheet();
    ScriptedUser user;
    // The inner loop repeats each write fifty times, 1.5 million writes in all, so the run is
    // still going when the user stops it. Row i receives the value i, which makes the kept rows
    // easy to check.
    typeTransform(user, QStringLiteral("for i = 1 to 30000 do for j = 1 to 50 do cell(2, i) = i end for end for"));
    user.when(QStringLiteral("the typed text"), [] { return GetWindowTextLength(WindowOfWidget(editorEdit())) > 0; },
              [] { ClickControl(EditorWidget(), kExecute); });
    // The worksheet's columns count from zero, so 1 is the column the transform calls 2. Waiting
    // for five rows ensures that the fifth row checked at the end exists.
    user.when(QStringLiteral("a few rows written"),
              [&] { return TraceWidget() && DwColumnLength(worksheet, 1) >= 5; }, [&] {
                  QWidget *trace = TraceWidget();
                  if (labelText(trace, kMode) != QStringLiteral("Evaluating Transform..."))
                      user.fail("line 1 reads " + labelText(trace, kMode));
                  // The busy animation shows one frame at a time, each a picture.
                  int shown = 0;
                  // The frames' control ids are two apart: kFirstFrame, kFirstFrame + 2 and so on
                  // up to kFirstFrame + 22, twelve in all.
                  for (int id = kFirstFrame; id < kFirstFrame + 2 * 12; id += 2) {
                      auto *frame = qobject_cast<QLabel *>(Control(trace, id));
                      if (!frame || frame->pixmap().isNull()) user.fail(QStringLiteral("a frame has no picture"));
                      else if (frame->isVisible()) ++shown;
                  }
                  // Exactly one visible frame is expected. None would mean no animation, and two
                  // would mean that the previous frame was not hidden.
                  if (shown != 1) user.fail(QStringLiteral("%1 frames shown").arg(shown));
                  if (byClosing) trace->close();
                  else ClickControl(trace, kCancel);
              });
    QString shown;
    user.when(QStringLiteral("the error"),
              [] { return VisibleMessageBox(QStringLiteral("terminated at user request")); }, [&] {
                  QMessageBox *box = VisibleMessageBox(QStringLiteral("terminated at user request"));
                  shown = box->text();
                  box->button(QMessageBox::Ok)->click();
              });
    // Waits until the trace dialog and the message box are both gone and the editor takes input
    // again, since Close can only act on an enabled editor.
    user.when(QStringLiteral("the editor, open and enabled again"), [] {
        QWidget *editor = EditorWidget();
        return editor && !TraceWidget() && IsWindowEnabled(WindowOfWidget(editor)) && !VisibleMessageBox();
    }, [] { ClickControl(EditorWidget(), kClose); });
    user.start();
    window->editTransform();
    QVERIFY2(user.finished(), qPrintable(user.failure()));
    uint16_t written = DwColumnLength(worksheet, 1);
    // At least five rows were there when the stop was requested, and fewer than 30000 shows that
    // the loop really ended early.
    QVERIFY2(written >= 5 && written < 30000, qPrintable(QString::number(written)));
    QCOMPARE(window->model()->cellText(1, 0), QStringLiteral("1"));
    QCOMPARE(window->model()->cellText(1, 4), QStringLiteral("5"));
}

void DesktopTest::failedExecutePutsTheCaretOnTheLine() {
    WorksheetWindow *window = openSample("x\n1\n");
    QVERIFY(window);
    // A character of two bytes before the faulty line: the layer counts bytes and CR LF,
    // the widget characters and LF.
    const QString before = QStringLiteral("a = \"\u00e9\"\nb = 2\n");
    // The same text in the layer is 17 bytes: the accented letter takes two, and each of the two
    // line ends is CR LF. The difference of 3 is what the caret's conversion must get right.
    const int beforeBytes = int(std::strlen("a = \"\xc3\xa9\"\r\nb = 2\r\n"));
    ScriptedUser user;
    typeTransform(user, before + QStringLiteral("c = (3 +\n"));
    // Three line breaks make four blocks, the last one empty, so this count means that all of the
    // text has arrived.
    user.when(QStringLiteral("the typed text"), [] { return editorEdit()->blockCount() == 4; },
              [] { ClickControl(EditorWidget(), kExecute); });
    user.when(QStringLiteral("the error"), [] { return VisibleMessageBox() != nullptr; },
              [] { VisibleMessageBox()->button(QMessageBox::Ok)->click(); });
    int block = -1, position = -1;
    int layerStart = -1, layerEnd = -1;
    // The caret is read only after the trace dialog and the message box have gone, when the editor
    // has finished placing it.
    user.when(QStringLiteral("the editor again"), [] { return EditorWidget() && !TraceWidget() && !VisibleMessageBox(); },
              [&] {
                  QPlainTextEdit *edit = editorEdit();
                  block = edit->textCursor().blockNumber();
                  position = edit->textCursor().position();
                  GetEditSelection(WindowOfWidget(edit), &layerStart, &layerEnd);
                  ClickControl(EditorWidget(), kClose);
              });
    user.start();
    window->editTransform();
    QVERIFY2(user.finished(), qPrintable(user.failure()));
    QCOMPARE(block, 2); // the third line
    // Start and end are equal, so the error sets a caret and selects nothing.
    QCOMPARE(layerStart, layerEnd);
    QVERIFY(layerStart >= beforeBytes);
    // The third line is plain ASCII, so from its start bytes and characters advance together. If
    // the layer reports byte 21, the widget must be at 14 + (21 - 17) = 18.
    QCOMPARE(position, int(before.size()) + (layerStart - beforeBytes));
}

void DesktopTest::openDialogRefusesOtherFiles() {
    WorksheetWindow *window = openSample("x\n1\n");
    QVERIFY(window);
    // The two files differ in the opening line that only the second one has. The file without it
    // has to be refused, although its transform is well formed.
    QString notTransform = writeFile(QStringLiteral("plain.xfm"), "col(2) = 1\r\n");
    QString transform = writeFile(QStringLiteral("double.xfm"), "qrv5R\r\ncol(2) = col(1) * 2\r\n");
    auto fileDialog = [] {
        // Hidden top-level widgets are skipped, so a file dialog that has already closed no longer
        // counts.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *files = qobject_cast<QFileDialog *>(top); files && files->isVisible()) return files;
        // The cast gives both returns the same type, which a lambda without a declared return type
        // requires.
        return static_cast<QFileDialog *>(nullptr);
    };
    ScriptedUser user;
    user.when(QStringLiteral("the editor"), [] { return Control(EditorWidget(), kOpen); },
              [] { ClickControl(EditorWidget(), kOpen); });
    // The lambda itself serves as the condition: it yields a pointer, and the step begins once
    // that is not null.
    user.when(QStringLiteral("the open dialog"), fileDialog, [&] {
        QFileDialog *files = fileDialog();
        if (files->windowTitle() != QStringLiteral("Open Transform File"))
            user.fail("title " + files->windowTitle());
        if (!files->selectedNameFilter().contains(QStringLiteral("*.xfm"))) user.fail(QStringLiteral("filter"));
        typeFileName(files, notTransform);
    });
    // The refusal appears while the file dialog is still up. Answering it must lead back to that
    // dialog and not to the editor.
    user.when(QStringLiteral("the refusal"), [] { return VisibleMessageBox(QStringLiteral("is not a valid transform file")); },
              [&] {
                  QMessageBox *box = VisibleMessageBox(QStringLiteral("is not a valid transform file"));
                  if (box->windowTitle() != QStringLiteral("File Selection Error")) user.fail("caption");
                  box->button(QMessageBox::Ok)->click();
              });
    // Being visible is not enough: the file dialog must also be the active modal widget again,
    // otherwise the message box would still block the typed name.
    user.when(QStringLiteral("the open dialog, still open"),
              [&] { return fileDialog() && QApplication::activeModalWidget() == fileDialog(); },
              [&] {
                  typeFileName(fileDialog(), transform);
              });
    QString text, title;
    bool radians = false;
    // The editor was empty before, so any text in it comes from the file. The file dialog must be
    // gone as well before Close is clicked.
    user.when(QStringLiteral("the loaded transform"), [&] {
        return !fileDialog() && editorEdit() && !editorEdit()->toPlainText().isEmpty();
    }, [&] {
        text = editorEdit()->toPlainText();
        title = EditorWidget()->windowTitle();
        auto *radio = qobject_cast<QRadioButton *>(Control(EditorWidget(), kRadians));
        radians = radio && radio->isChecked();
        ClickControl(EditorWidget(), kClose);
    });
    user.start();
    window->editTransform();
    QVERIFY2(user.finished(), qPrintable(user.failure()));
    // The opening line is not part of the text, and the file's CR LF has become a single line feed
    // in the widget.
    QCOMPARE(text, QStringLiteral("col(2) = col(1) * 2\n"));
    // The title carries the file's name without its folder.
    QCOMPARE(title, QStringLiteral("User-Defined Transform - double.xfm"));
    QVERIFY(radians);
}

void DesktopTest::escapeClosesAndTheTextStays() {
    WorksheetWindow *window = openSample("x\n1\n");
    QVERIFY(window);
    ScriptedUser user;
    typeTransform(user, QStringLiteral("col(2) = 1\ncol(3) = 2"));
    // One line break gives two blocks, so both lines are in place before Escape is pressed.
    user.when(QStringLiteral("the typed text"), [] { return editorEdit()->blockCount() == 2; },
              [] { QTest::keyClick(editorEdit(), Qt::Key_Escape); });
    user.start();
    window->editTransform();
    QVERIFY2(user.finished(), qPrintable(user.failure()));
    QVERIFY(!EditorWidget());

    // The context kept the text, with the layer's line ends.
    QString reopened;
    ScriptedUser again;
    again.when(QStringLiteral("the editor"), [] { return editorEdit() != nullptr; }, [&] {
        reopened = editorEdit()->toPlainText();
        // The layer's text is 22 bytes, two lines of 10 and a CR LF between them, so it fits with
        // its closing zero. The buffer's size is passed along as the limit.
        char layer[64] = {};
        GetPlatformWindowText(WindowOfWidget(editorEdit()), layer, sizeof layer);
        if (QByteArray(layer) != "col(2) = 1\r\ncol(3) = 2") again.fail(QStringLiteral("layer text ") + layer);
        ClickControl(EditorWidget(), kClose);
    });
    again.start();
    // Opens the editor a second time on the same window, so what it shows can only come from what
    // the first session left behind.
    window->editTransform();
    QVERIFY2(again.finished(), qPrintable(again.failure()));
    QCOMPARE(reopened, QStringLiteral("col(2) = 1\ncol(3) = 2"));
}

void DesktopTest::f1ShowsTheTopicOfTheEditor() {
    WorksheetWindow *window = openSample("x\n1\n");
    QVERIFY(window);
    // Read before the editor opens, since the topic belongs to the whole application and the
    // editor changes it while it is up.
    uint32_t before = CurrentHelpTopic();
    ScriptedUser user;
    QString help;
    user.when(QStringLiteral("the editor"), [] { return editorEdit() != nullptr; },
              [] { QTest::keyClick(editorEdit(), Qt::Key_F1); });
    user.when(QStringLiteral("the help"), [] { return VisibleMessageBox(QStringLiteral("editor")) != nullptr; }, [&] {
        QMessageBox *box = VisibleMessageBox(QStringLiteral("editor"));
        help = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // The help box is modal over the editor, so Close waits until that box has gone.
    user.when(QStringLiteral("the editor again"), [] { return EditorWidget() && !VisibleMessageBox(); },
              [] { ClickControl(EditorWidget(), kClose); });
    user.start();
    window->editTransform();
    QVERIFY2(user.finished(), qPrintable(user.failure()));
    QVERIFY(help.startsWith(QStringLiteral("The transform editor")));
    QCOMPARE(CurrentHelpTopic(), before); // the dialog put the topic back
    // The first line of the help text is its heading, and section() cuts the text at the first
    // line break.
    QCOMPARE(HelpTextOf(TransformHelpTopic).section(u'\n', 0, 0), QStringLiteral("Transforms"));
}

void DesktopTest::editorSnapsBackToItsSmallestSize() {
    WorksheetWindow *window = openSample("x\n1\n");
    QVERIFY(window);
    ScriptedUser user;
    // Far below the smallest size, so the layer has to push the widget back out.
    user.when(QStringLiteral("the editor"), [] { return EditorWidget() != nullptr; },
              [] { EditorWidget()->resize(200, 150); });
    WindowRect rect{};
    QSize shown;
    QRect edit, execute;
    // The layer's rectangle and the Qt widget are two records of the size, and one can be
    // corrected before the other. The condition waits for both: the 300 rules out the width of 200
    // set above.
    user.when(QStringLiteral("the editor back at its smallest size"), [] {
        QWidget *editor = EditorWidget();
        WindowRect r = GetWindowRect(WindowOfWidget(editor));
        return r.width() >= 392 && r.height() >= 365 && editor->width() > 300;
    }, [&] {
        QWidget *editor = EditorWidget();
        rect = GetWindowRect(WindowOfWidget(editor));
        shown = editor->size();
        edit = editorEdit()->geometry();
        execute = Control(editor, kExecute)->geometry();
        ClickControl(editor, kClose);
    });
    user.start();
    window->editTransform();
    QVERIFY2(user.finished(), qPrintable(user.failure()));
    QCOMPARE(rect.width(), 392);
    QCOMPARE(rect.height(), 365);
    // 392 by 365 is the outer size, frame included. The client area is less by a border on each
    // side and the caption: with a border of 4 and a caption of 20 it would be 384 by 337.
    FrameMetrics frame = CurrentBackend().frameMetrics(WS_POPUP | WS_CAPTION | WS_THICKFRAME);
    QCOMPARE(shown, QSize(392 - 2 * frame.borderWidth, 365 - 2 * frame.borderWidth - frame.captionHeight));
    // Laid out for that size: the edit control 130 narrower and 98 lower than the client
    // area, the buttons 18 pixels from its right edge.
    QCOMPARE(edit.width(), shown.width() - 130);
    QCOMPARE(edit.height(), shown.height() - 98);
    // QRect::right() is the last column inside the rectangle, so one is added to get the edge
    // itself.
    QCOMPARE(execute.right() + 1, shown.width() - 18);
}

void DesktopTest::fourWindowsAtMost() {
    QList<WorksheetWindow *> made;
    for (int i = 0; i < 4; ++i) {
        WorksheetWindow *window = WorksheetWindow::create(nullptr);
        QVERIFY(window);
        made << window;
    }
    // A set drops duplicates, so a size of 4 proves that no two windows share a context.
    QSet<uint16_t> contexts;
    for (WorksheetWindow *window : made) contexts << window->contextId();
    QCOMPARE(contexts.size(), 4);

    ScriptedUser user;
    user.when(QStringLiteral("the refusal"), [] { return VisibleMessageBox(QStringLiteral("four are open")); },
              [] { VisibleMessageBox()->button(QMessageBox::Ok)->click(); });
    user.start();
    // With all four contexts taken, create() shows the message and returns null. The script has to
    // be started before it, because the box blocks the call.
    QVERIFY(!WorksheetWindow::create(nullptr));
    QVERIFY2(user.finished(), qPrintable(user.failure()));

    // A closed window gives its context back.
    QVERIFY(made.first()->close());
    // The window may leave the list only once events run, and creating another before that would
    // meet the same limit.
    QTRY_COMPARE(WorksheetWindow::windows().size(), 3);
    WorksheetWindow *again = WorksheetWindow::create(nullptr);
    QVERIFY(again);
}

// ---- Screenshots for the README ----

// The editor with a highlighted transform, the trace dialog stopped at a step, and the
// grid with the results: always taken and checked, and kept in $XFRM_SCREENSHOT_DIR when
// that is set (the desktop-screenshots target).
void DesktopTest::screenshots() {
    // The pictures of the dialogs must be taken inside the steps, because both dialogs are gone
    // when editTransform() returns. They are collected here and saved together at the end.
    QList<QPair<QString, QImage>> pictures;
    WorksheetWindow *window = openSample("reading\n1\n4\n9\n16\n25\n36\n");
    QVERIFY(window);
    window->resize(620, 360);
    ScriptedUser user;
    // The scaled roots come out as 2.5, 5, 7.5, 10, 12.5 and 15, so the rows from the third on are
    // marked large. The check after the run reads the last of them.
    typeTransform(user, QStringLiteral("; scale the readings, mark the large ones\n"
                                       "col(2) = sqrt(col(1)) * 2.5\n"
                                       "for i = 1 to 6 do\n"
                                       "  if cell(2, i) > 6 then cell(3, i) = \"large\" end if\n"
                                       "end for\n"));
    user.when(QStringLiteral("the typed transform"), [] { return editorEdit()->blockCount() >= 5; }, [&] {
        // Typing left the caret at the end. Moving it to the start brings the first line into view
        // for the picture.
        editorEdit()->moveCursor(QTextCursor::Start);
        pictures << qMakePair(QStringLiteral("editor"), framedPicture(EditorWidget()));
    });
    executeSingleStepping(user);
    int steps = 0;
    // This condition also does work: while the wanted stop has not come it presses Step on every
    // fourth poll, which gives the dialog time to show each result. The test for the wanted stop
    // comes before the click, or the run would be stepped past it.
    user.when(QStringLiteral("the square roots returned"), [&] {
        QWidget *trace = TraceWidget();
        if (!trace || labelText(trace, kExpression).isEmpty()) return false;
        if (labelText(trace, kExpression).startsWith(QStringLiteral("sqrt(")) &&
            labelText(trace, kResult).startsWith(QStringLiteral("Returns")))
            return true;
        if (++steps % 4 == 0) ClickControl(trace, kStep);
        return false;
    }, [&] {
        pictures << qMakePair(QStringLiteral("trace"), framedPicture(TraceWidget()));
        ClickControl(TraceWidget(), kGo);
    });
    user.start();
    window->editTransform();
    QVERIFY2(user.finished(), qPrintable(user.failure()));
    QCOMPARE(window->model()->cellText(2, 5), QStringLiteral("large"));
    // The grid with its columns fitted and the status bar telling of the selection.
    window->grid()->fitColumns();
    WorksheetModel *model = window->model();
    // Setting the current index changes the selection too, so the range of six cells is selected
    // after it.
    window->grid()->setCurrentIndex(model->index(0, 1));
    window->grid()->selectionModel()->select(QItemSelection(model->index(0, 1), model->index(5, 1)),
                                             QItemSelectionModel::ClearAndSelect);
    // Six rows of one column are selected, all of them filled, hence a count of 6.
    QVERIFY(window->selectionStatus().startsWith(QStringLiteral("Count: 6")));
    // No dialog's event loop runs at this point, so pending layout and paint events are handled
    // here before the window is grabbed.
    QApplication::processEvents();
    pictures << qMakePair(QStringLiteral("worksheet"), framedPicture(window));
    // The readings and their scaled roots in the plot dock.
    window->grid()->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(5, 1)),
                                             QItemSelectionModel::ClearAndSelect);
    // Plots the current selection, which is why both columns are selected just before.
    window->plotSelection();
    window->plot()->setKind(PlotDock::Kind::Scatter);
    // Widened from 620 so that the grid and the plot fit side by side.
    window->resize(900, 420);
    QApplication::processEvents();
    pictures << qMakePair(QStringLiteral("plot"), framedPicture(window));

    // Empty when the variable is not set, and then the pictures stay in the temporary folder only.
    QByteArray target = qgetenv("XFRM_SCREENSHOT_DIR");
    for (const auto &[name, image] : pictures) {
        QVERIFY2(!image.isNull() && image.width() > 200 && image.height() > 100, qPrintable(name));
        QString path = files_.filePath(name + QStringLiteral(".png"));
        QVERIFY(image.save(path));
        // Reading the file back shows that it is a complete picture of the same size, not merely
        // that save() reported success.
        QVERIFY(QImage(path).size() == image.size());
        // QImage::save() creates no folders, so the target folder has to exist already or the test
        // fails here.
        if (!target.isEmpty()) QVERIFY(image.save(QString::fromLocal8Bit(target) + u'/' + name + ".png"));
    }
}

// The application of the tests: offscreen unless told otherwise, settings in a fresh
// folder with a fixed decimal separator, the backend and the tools installed.
int main(int argc, char **argv) {
    // The platform plugin is chosen when QApplication is constructed, so this must be set before
    // that. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Declared before the application, so the folder is removed only after the application object
    // has been destroyed.
    QTemporaryDir settings;
    if (!settings.isValid()) return 2;
    {
        // The inner block closes the file, and so writes it out, before anything can read it.
        QFile ini(settings.filePath(QStringLiteral("win.ini")));
        if (!ini.open(QIODevice::WriteOnly)) return 2;
        // Fixes the separators, so numbers in the tests read and print the same whatever the
        // machine's own locale is.
        ini.write("[Intl]\nsDecimal=.\nsList=,\niLzero=1\n");
    }
    // Set before the backend is installed and the library is started, so that both find the folder
    // from the beginning.
    qputenv("XFRM_SETTINGS_DIR", QFile::encodeName(settings.path()));

    QApplication app(argc, argv);
    // Recent files and the like go into the fresh folder too.
    QApplication::setOrganizationName(QStringLiteral("xfrm-tests"));
    // Affects only QSettings objects made after this call, so it has to come before the first
    // window is created.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    InstallQtBackend();
    SetEditDecorator(DecorateTransformEdit);
    // Installed on the application, the filter sees the keys of all windows and dialogs. The
    // application is its parent and deletes it.
    app.installEventFilter(new HelpKeyFilter(&app));
    // The library starts after the backend is in place, and the end of main undoes the two in
    // reverse order.
    if (!INITTRANSFORMS(kHostOwner)) return 2;
    DesktopTest test;
    // The result is kept rather than returned at once, so the shutdown below also runs when tests
    // have failed.
    int status = QTest::qExec(&test, argc, argv);
    SHUTDOWNTRANSFORMS(kHostOwner);
    RemoveQtBackend();
    return status;
}

