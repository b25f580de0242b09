// The desktop tests' scripted user and the look-ups of what is on the screen.
#include "scripted_user.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>

#include "platform/dialogs.h"
#include "qt_backend.h"

namespace {
// Long enough for a slow sanitizer build; only a broken program waits this long.
constexpr qint64 kPatienceMilliseconds = 60000;
} // namespace

ScriptedUser::ScriptedUser() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
}

void ScriptedUser::when(const QString &what, Ready ready, Action action) {
    steps_.append(Step{what, std::move(ready), std::move(action)});
}

void ScriptedUser::start() {
    waiting_.start();
    timer_.start();
}

QString ScriptedUser::failure() const {
    if (!failure_.isEmpty()) return failure_;
    if (!steps_.isEmpty()) return QStringLiteral("never got to: ") + steps_.first().what;
    return QString();
}

void ScriptedUser::fail(const QString &what) {
    if (failure_.isEmpty()) failure_ = what;
}

void ScriptedUser::tick() {
    if (!failure_.isEmpty()) return unwind();
    if (steps_.isEmpty()) return timer_.stop();
    if (!steps_.first().ready()) {
        if (waiting_.elapsed() > kPatienceMilliseconds)
            fail(QStringLiteral("timed out waiting for: ") + steps_.first().what);
        return;
    }
    // Run outside the tick: an action may run a loop of its own (a box, a file dialog),
    // in which the next steps run, and Qt does not fire a timer whose tick is still on
    // the stack.
    Step step = steps_.takeFirst();
    waiting_.restart();
    QMetaObject::invokeMethod(this, step.action, Qt::QueuedConnection);
}

// Closes what is open, innermost first, until the program under test gets back.
void ScriptedUser::unwind() {
    steps_.clear();
    if (QMessageBox *box = VisibleMessageBox()) {
        box->done(QMessageBox::Cancel);
        return;
    }
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *files = qobject_cast<QFileDialog *>(top); files && files->isVisible()) {
            files->reject();
            return;
        }
    if (QWidget *trace = TraceWidget()) {
        PostPlatformMessage(WindowOfWidget(trace), WM_COMMAND, 604, 0);
        return;
    }
    if (QWidget *editor = EditorWidget()) {
        PostPlatformMessage(WindowOfWidget(editor), WM_COMMAND, 101, 0);
        return;
    }
    timer_.stop();
}

QWidget *VisibleWindow(const QString &titlePrefix) {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle().startsWith(titlePrefix) && WindowOfWidget(top))
            return top;
    return nullptr;
}

QWidget *EditorWidget() { return VisibleWindow(QStringLiteral("User-Defined Transform")); }

QWidget *TraceWidget() { return VisibleWindow(QStringLiteral("Transform Evaluation")); }

QMessageBox *VisibleMessageBox(const QString &containing) {
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(top);
            box && box->isVisible() && box->text().contains(containing))
            return box;
    return nullptr;
}

QWidget *Control(QWidget *dialog, int id) {
    return dialog ? dialog->findChild<QWidget *>(QStringLiteral("control%1").arg(id)) : nullptr;
}

void ClickControl(QWidget *dialog, int id) {
    if (QWidget *control = Control(dialog, id)) QTest::mouseClick(control, Qt::LeftButton);
}
