// What the files of the Qt backend share: the texts of the layer as Qt strings, the widget
// a window's dialogs hang on, the input count, and the message box and file dialog.
#pragma once

#include <QString>

#include "platform/backend.h"

class QWidget;

// The layer's texts are bytes: UTF-8 when they are valid UTF-8, else Latin-1.
QString QtTextOf(const char *text);
QString QtTextOf(const char *text, std::size_t length, bool *latin1);
QByteArray LayerTextOf(const QString &text, bool latin1);

// The top-level widget that realises window or the window it belongs to, for parenting
// boxes and dialogs (null when none).
QWidget *TopLevelWidgetOf(WindowHandle window);

// Counts one delivery of the user's input into the layer.
void NoteInputDelivered();

// The presenter of the layer's message boxes: a QMessageBox with the style's buttons,
// default button and icon.
int PresentQtMessageBox(const MessageBoxRequest &request, void *user);

// A file dialog of the layer as a QFileDialog that offers every chosen name to the layer
// (and so to the hook) before it closes.
bool RunQtFileDialog(FileDialogSession *session);
