// Help of the desktop host: F1 shows the topic the library made current (the desktop
// window's task properties); the Built-in Functions window lists the guide's functions.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>

class QWidget;

// The current topic, high and low halves read from the desktop window's properties "Hi"
// and "Lo" of this task; 0 when none was set.
uint32_t CurrentHelpTopic();
// The help text of a topic (the worksheet's own for 0 and topics nobody knows).
QString HelpTextOf(uint32_t topic);
// Shows the help of the current topic over parent.
void ShowHelp(QWidget *parent);

// One built-in function of the user's guide: its section, how it is called and what it
// gives, as the guide's tables say.
struct FunctionHelp {
    QString section, call, description;
};
// Every row of the guide's function tables, in the guide's order.
const QList<FunctionHelp> &BuiltinFunctionHelp();
// Help > Built-in Functions: the list with a filter, over parent.
void ShowFunctionHelp(QWidget *parent);

// Catches F1 anywhere in the application (boxes and dialogs included) and shows help.
class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *target, QEvent *event) override;
};
