// The layer's message boxes as QMessageBoxes: the style's buttons, default button, icon
// and modality, answered with the layer's answer codes.
#include <QAbstractButton>
#include <QMessageBox>

#include "qt_backend_parts.h"

namespace {

struct ButtonRow {
    QMessageBox::StandardButton button;
    int answer;
};

// The buttons of each style, in the order the desktop shows them.
std::vector<ButtonRow> buttonsOf(uint16_t style) {
    switch (style & 0x000F) {
    case MB_OKCANCEL: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY},
                {QMessageBox::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL:
        return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case MB_YESNO: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case MB_RETRYCANCEL: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    default: return {{QMessageBox::Ok, IDOK}};
    }
}

QMessageBox::Icon iconOf(uint16_t style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

} // namespace

int PresentQtMessageBox(const MessageBoxRequest &request, void *) {
    QWidget *parent = TopLevelWidgetOf(request.owner);
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("layerMessageBox"));
    box.setWindowTitle(request.caption ? QtTextOf(request.caption) : QStringLiteral("Error"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QtTextOf(request.text ? request.text : ""));
    box.setIcon(iconOf(request.style));
    box.setWindowModality((request.style & (MB_TASKMODAL | MB_SYSTEMMODAL)) || !parent
                              ? Qt::ApplicationModal
                              : Qt::WindowModal);

    std::vector<ButtonRow> rows = buttonsOf(request.style);
    QMessageBox::StandardButtons buttons;
    for (const ButtonRow &row : rows) buttons |= row.button;
    box.setStandardButtons(buttons);
    std::size_t defaultIndex = request.style & MB_DEFBUTTON3 ? 2 : request.style & MB_DEFBUTTON2 ? 1 : 0;
    if (defaultIndex >= rows.size()) defaultIndex = 0;
    box.setDefaultButton(rows[defaultIndex].button);
    // A box with Cancel cancels on Escape; one without is closed by its only button.
    for (const ButtonRow &row : rows)
        if (row.answer == IDCANCEL) box.setEscapeButton(row.button);
    if (rows.size() == 1) box.setEscapeButton(rows[0].button);

    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    for (const ButtonRow &row : rows)
        if (clicked && box.standardButton(clicked) == row.button) return row.answer;
    // Closed without a button: what Escape would have answered, else the default.
    for (const ButtonRow &row : rows)
        if (row.answer == IDCANCEL) return IDCANCEL;
    return rows.size() == 1 ? rows[0].answer : DefaultAnswer(request.style);
}
