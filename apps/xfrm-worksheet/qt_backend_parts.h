// What the files of the Qt backend share: the record of each window it realises, the
// guards that keep the layer's changes and the user's input from echoing, the texts of
// the layer as Qt strings, and the message box and file dialog.
#pragma once

#include <string>

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "platform/backend.h"
#include "qt_backend.h"

// ---- Windows and their widgets (qt_backend.cpp keeps them, qt_widgets.cpp makes them) ----

enum class MirrorKind {
    Dialog,
    PushButton,
    CheckBox,
    RadioButton,
    GroupBox,
    Label,
    Separator,
    Icon,
    MultiLineEdit,
    LineEdit,
    Host, // realised by the host, not by the backend
};

struct Mirror {
    MirrorKind kind;
    QPointer<QWidget> widget;
    bool latin1 = false; // edits: the layer's text is not UTF-8
};

// The widget property that names the window a widget realises.
constexpr char kWindowProperty[] = "xfrmWindow";

// The record of a window (null when the backend does not realise it).
Mirror *MirrorOf(WindowHandle window);

// Makes the widget of a new window of the layer, in the state the layer holds; false for
// a window the backend does not realise (the host's own, an unknown class).
bool MakeMirror(WindowHandle window, Mirror *out);
// Brings a widget up to the layer's state after the changes (WindowChange bits).
void ApplyChanges(WindowHandle window, Mirror &mirror, uint16_t changes);
// A window is going: forgets what the widgets remember of it.
void ForgetWindow(WindowHandle window);

// While the layer's state goes into the widgets, their signals are not input.
bool Pushing();
struct PushScope {
    PushScope();
    ~PushScope();
};
// While the user's input on a window goes into the layer, the layer's reports of the
// changes to that window are not pushed back.
struct FeedScope {
    explicit FeedScope(WindowHandle window);
    ~FeedScope();
    WindowHandle previous;
};

// The font of the dialog that the layer is making (the last one it measured).
const QFont &NextDialogFont();
EditDecorator CurrentEditDecorator();
// Counts one delivery of the user's input into the layer.
void NoteInputDelivered();

// The top-level widget that realises window or the window it belongs to, for parenting
// boxes and dialogs (null when none).
QWidget *TopLevelWidgetOf(WindowHandle window);

// ---- Texts (qt_text.cpp) ----

// The layer's texts are bytes: UTF-8 when they are valid UTF-8, else Latin-1.
QString QtTextOf(const char *text);
QString QtTextOf(const char *text, std::size_t length, bool *latin1);
QByteArray LayerTextOf(const QString &text, bool latin1);
// An edit control's layer text (lines ended by CR LF, CR or LF) as the widget shows it,
// and the widget's text as the layer keeps it (CR LF).
QString EditTextOf(const std::string &layer, bool *latin1);
std::string LayerEditText(const QString &text, bool latin1);
// Positions in the layer's text (bytes) and the widget's (characters), either way.
int WidgetPositionOf(const std::string &layer, int offset, bool latin1);
int LayerOffsetOf(const std::string &layer, int position, bool latin1);

// ---- Boxes and file dialogs ----

// The presenter of the layer's message boxes: a QMessageBox with the style's buttons,
// default button and icon.
int PresentQtMessageBox(const MessageBoxRequest &request, void *user);

// A file dialog of the layer as a QFileDialog that offers every chosen name to the layer
// (and so to the hook) before it closes.
bool RunQtFileDialog(FileDialogSession *session);
