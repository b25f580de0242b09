// F1 help: the topic from the desktop window's task properties, which every library box
// and dialog sets while it is shown, and a short text per topic.
#include "help.h"

#include <cstdio>

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>

#include "platform/platform.h"
#include "worksheet_window.h"

namespace {

uint16_t topicHalf(const char *prefix) {
    char name[16];
    std::snprintf(name, sizeof name, "%s%04x.%s", prefix, CurrentTask(), "t");
    return GetWindowProperty(DesktopWindow(), name);
}

} // namespace

uint32_t CurrentHelpTopic() {
    return static_cast<uint32_t>(topicHalf("Hi")) << 16 | topicHalf("Lo");
}

QString HelpTextOf(uint32_t topic) {
    switch (topic) {
    case TransformHelpTopic:
        return QStringLiteral(
            "Transforms\n\n"
            "A transform computes worksheet columns from others, one assignment or "
            "statement per line:\n\n"
            "    col(3) = sqrt(col(1)) * 2\n"
            "    cell(1, 1) = mean(col(2))\n"
            "    for i = 1 to 10 do cell(4, i) = i^2 end for\n\n"
            "Columns and rows count from 1. A ';' starts a comment. Transform files "
            "(*.xfm) keep the text and the angle unit.");
    case kEditorHelpTopic:
        return QStringLiteral(
            "The transform editor\n\n"
            "Type the transform into the edit box and press Execute to run it over the "
            "worksheet. Watch shows each expression and its value while it runs; "
            "Single-Step stops at every step until you press Step or Go; Cancel stops the "
            "run, keeping what was already written. New, Open, Save and Save as work on "
            "transform files; Revert goes back to the last stored text. The trig unit "
            "applies to sin, cos, tan and their inverses.\n\n"
            "Edit > Undo Transform in the worksheet window puts the worksheet back as it "
            "was before the last Execute.");
    case HELP_NULL:
        return QStringLiteral("No help is available for this item.");
    default:
        return QStringLiteral(
            "The worksheet\n\n"
            "File > Open reads a CSV or tab-separated file (the first row holds the column "
            "titles); File > Save writes it back the same way. Transform > Edit Transform "
            "opens the transform editor for this window. Each worksheet window has a "
            "transform of its own; up to four windows can be open.");
    }
}

void ShowHelp(QWidget *parent) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Help"),
                    HelpTextOf(CurrentHelpTopic()), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("helpBox"));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool HelpKeyFilter::eventFilter(QObject *target, QEvent *event) {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(event)->key() != Qt::Key_F1)
        return QObject::eventFilter(target, event);
    // One help box at a time: F1 inside it does nothing more.
    static bool showing = false;
    if (showing || static_cast<QKeyEvent *>(event)->isAutoRepeat()) return true;
    showing = true;
    ShowHelp(QApplication::activeWindow());
    showing = false;
    return true;
}
