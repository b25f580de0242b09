// F1 help of the desktop host: the topic the library made current (the desktop window's
// task properties), and a help window for it.
#pragma once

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

// Catches F1 anywhere in the application (boxes and dialogs included) and shows help.
class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *target, QEvent *event) override;
};
