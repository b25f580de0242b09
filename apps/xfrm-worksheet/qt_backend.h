// The window layer on Qt Widgets: every dialog and control of the layer becomes a real
// widget that mirrors the layer's state, the user's input on those widgets goes back into
// the layer's queue, and the message boxes and file dialogs are Qt's own.
#pragma once

#include <cstdint>

#include "xfrm.h"

class QPlainTextEdit;
class QString;
class QWidget;

// Installs the backend and the message box presenter; a QApplication must exist. Removing
// puts the previous ones back.
void InstallQtBackend();
void RemoveQtBackend();

// A window of the layer that the host realises with a widget of its own (its worksheet
// window): windows it owns get the widget as their Qt parent, and while the layer keeps
// the window disabled the widget takes no input.
void BindHostWindow(WindowHandle window, QWidget *widget);
void UnbindHostWindow(WindowHandle window);

// The widget that realises a window of the layer (null when none), and the other way.
QWidget *WidgetOfWindow(WindowHandle window);
WindowHandle WindowOfWidget(const QWidget *widget);

// The next open dialog of the layer takes path as if the user had chosen it, without
// showing itself (a transform file dropped on a window goes through the editor's Open).
void AnswerNextOpenDialog(const QString &path);

// Called for every multi-line edit control the backend makes, so that the host can dress
// it (font, highlighting) without the backend knowing the language.
using EditDecorator = void (*)(QPlainTextEdit *edit);
void SetEditDecorator(EditDecorator decorator);
