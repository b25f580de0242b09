// A scripted user for the desktop tests: steps that wait for something to appear on the
// screen and then act on it, run from a timer inside whatever event loop the program is
// in (the editor's, the trace callback's, a message box's).
#pragma once

#include <functional>

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QMessageBox;
class QWidget;

class ScriptedUser : public QObject {
public:
    using Ready = std::function<bool()>;
    using Action = std::function<void()>;

    ScriptedUser();

    // A step that acts once ready() holds.
    void when(const QString &what, Ready ready, Action action);
    // Starts acting. A step that waits longer than the patience fails the script, which
    // then closes whatever is open so that the program under test returns.
    void start();
    // Whether every step ran, and what went wrong otherwise.
    bool finished() const { return steps_.isEmpty() && failure_.isEmpty(); }
    QString failure() const;
    // Records a failed check made inside a step (the test reads it afterwards).
    void fail(const QString &what);

private:
    struct Step {
        QString what;
        Ready ready;
        Action action;
    };
    void tick();
    void unwind();

    QList<Step> steps_;
    QTimer timer_;
    QElapsedTimer waiting_;
    QString failure_;
};

// What the tests look for on the screen.
QWidget *VisibleWindow(const QString &titlePrefix);
QWidget *EditorWidget();
QWidget *TraceWidget();
QMessageBox *VisibleMessageBox(const QString &containing = QString());
QWidget *Control(QWidget *dialog, int id);
// Clicks a control of a layer dialog with the mouse.
void ClickControl(QWidget *dialog, int id);
