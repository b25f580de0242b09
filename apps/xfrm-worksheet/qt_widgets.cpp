// The widgets of the layer's windows: a dialog widget for each dialog and a Qt control
// for each button, static and edit control, brought up to the layer's state whenever it
// changes; and the user's clicks, typing, keys, moves and closes fed back into the layer.
#include <algorithm>
#include <cstring>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "platform/dialogs.h"
#include "qt_backend_parts.h"

namespace {

// Makes the widget that realises each window and carries state both ways between the two.
// MakeMirror picks the widget from the window's class and style, connects its signals and pushes
// the first state in; ApplyChanges later pushes just the parts named by the change bits, through
// the apply functions. In the other direction, signal handlers and event overrides post messages
// or call the layer directly. PushScope marks the first direction so that signals raised by a push
// are not taken for input, and FeedScope marks the second so that the layer's reports are not
// pushed back. A parent needs its record before its controls are made, because they look up its
// widget there.
bool isClass(WindowHandle window, const char *className) {
    return std::strcmp(GetWindowClassName(window), className) == 0;
}

// The string is sized to the text without its terminator, and the extra one in the count leaves
// room for the null, which lands on the string's own terminator.
std::string layerText(WindowHandle window) {
    std::string text(static_cast<std::size_t>(GetWindowTextLength(window)), '\0');
    GetPlatformWindowText(window, text.data(), static_cast<int>(text.size()) + 1);
    return text;
}

// A label with a mnemonic whose control is still to come.
WindowHandle pendingBuddy = 0;

// ---- Widgets for windows ----

class DialogWidget : public QWidget {
public:
    DialogWidget(WindowHandle window, QWidget *parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), window_(window) {}

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The handle is all the widget keeps of its window; each handler asks the layer for the
    // current state through it.
    WindowHandle window_;
};

// A control sits in its parent window and a dialog belongs to its owner, so the parent is tried
// first and the owner second. With no record for either, the result is null and the new widget has
// no Qt parent.
QWidget *parentWidgetOf(WindowHandle window) {
    WindowHandle above = GetParentWindow(window);
    if (!above) above = GetWindowOwner(window);
    Mirror *mirror = MirrorOf(above);
    return mirror ? mirror->widget.data() : nullptr;
}

QWidget *makeDialog(WindowHandle window) {
    uint32_t style = GetWindowStyle(window);
    // CustomizeWindowHint turns off the default decorations, so the title bar gets just the
    // buttons that the style bits below ask for.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowCloseButtonHint;
    // A dialog of fixed size offers the window manager's menu neither: its minimise and
    // maximise mean nothing for it.
    if (style & WS_THICKFRAME) {
        if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint;
        if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    } else {
        flags |= Qt::MSWindowsFixedSizeDialogHint;
    }
    // The Qt parent comes from the owner, which keeps an owned dialog above its owner's window and
    // lets Qt delete it along with that widget.
    auto *dialog = new DialogWidget(window, parentWidgetOf(window), flags);
    dialog->setFont(NextDialogFont());
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    return dialog;
}

// Check boxes and radio buttons get their texts into rectangles sized for the old
// system's smaller box and narrower face: a condensed face and a tighter gap.
void compactBox(QAbstractButton *button) {
    QFont font = button->font();
    font.setStretch(QFont::SemiCondensed);
    button->setFont(font);
    button->setStyleSheet(QStringLiteral("spacing: 2px"));
}

// Returns the widget and reports through kind which record it needs; the apply functions cast the
// widget by that kind, so the two must agree.
QWidget *makeButton(WindowHandle window, QWidget *parent, MirrorKind *kind) {
    uint32_t buttonKind = GetWindowStyle(window) & BS_KINDMASK;
    QAbstractButton *button = nullptr;
    switch (buttonKind) {
    case BS_GROUPBOX: {
        *kind = MirrorKind::GroupBox;
        // The title sits on the frame's top line, where the rectangle's top is.
        auto *group = new QGroupBox(parent);
        group->setStyleSheet(QStringLiteral(
            "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 6px; }"
            "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
        // A group box leaves early because QGroupBox is not a QAbstractButton: it gets neither the
        // compact face nor the click handler below.
        return group;
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
        *kind = MirrorKind::CheckBox;
        button = new QCheckBox(parent);
        break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        *kind = MirrorKind::RadioButton;
        auto *radio = new QRadioButton(parent);
        // With Qt's own exclusivity on, checking one radio button would clear its siblings in the
        // widget without the layer knowing, and two neighbouring groups in one dialog would count
        // as one.
        radio->setAutoExclusive(false); // the layer keeps the group
        button = radio;
        break;
    }
    // Any other button kind becomes a push button; whether it is the default one is set later by
    // applyStyle, since that can change during the dialog's life.
    default:
        *kind = MirrorKind::PushButton;
        button = new QPushButton(parent);
        break;
    }
    if (*kind != MirrorKind::PushButton) compactBox(button);
    // The layer decides what a click does; the widget only reports it.
    QObject::connect(button, &QAbstractButton::clicked, button, [window, button] {
        if (Pushing()) return;
        // The click is posted, not sent, so the window's procedure runs later from the queue and
        // not inside Qt's signal.
        PostPlatformMessage(window, BM_CLICK, 0, 0);
        NoteInputDelivered();
        PushScope push;
        // Qt has already toggled the box by the time clicked arrives. Setting it back to the
        // layer's state undoes that, and the new state shows when the layer reports a check
        // change. A box that is off thus goes on, off again here, and on once the layer has
        // handled the click.
        if (button->isCheckable()) button->setChecked(GetCheckState(window) != 0);
    });
    return button;
}

QWidget *makeStatic(WindowHandle window, QWidget *parent, MirrorKind *kind) {
    switch (GetWindowStyle(window) & SS_KINDMASK) {
    case SS_ICON: {
        *kind = MirrorKind::Icon;
        auto *label = new QLabel(parent);
        label->setAlignment(Qt::AlignCenter);
        if (const IconImage *icon = ControlIcon(window)) label->setPixmap(QPixmap(icon->xpm));
        return label;
    }
    case SS_BLACKRECT: {
        *kind = MirrorKind::Separator;
        auto *line = new QFrame(parent);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    // Every other static kind is a plain text label. Only SS_CENTER is centred; the rest are set
    // to the left, and all of them start at the top of their rectangle and wrap.
    default: {
        *kind = MirrorKind::Label;
        auto *label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        bool centred = (GetWindowStyle(window) & SS_KINDMASK) == SS_CENTER;
        label->setAlignment(Qt::AlignTop | (centred ? Qt::AlignHCenter : Qt::AlignLeft));
        return label;
    }
    }
}

// Declared ahead because the signal handlers in makeEdit call these two, while their definitions
// belong with the rest of the input code further down.
void feedEditText(WindowHandle window, QPlainTextEdit *edit);
void feedEditSelection(WindowHandle window, QPlainTextEdit *edit);

QWidget *makeEdit(WindowHandle window, QWidget *parent, MirrorKind *kind) {
    uint32_t style = GetWindowStyle(window);
    if (!(style & ES_MULTILINE)) {
        *kind = MirrorKind::LineEdit;
        auto *line = new QLineEdit(parent);
        // textEdited fires for the user's typing and not for setText, unlike textChanged. The text
        // goes to the layer as UTF-8, since line edits do not track Latin-1.
        QObject::connect(line, &QLineEdit::textEdited, line, [window, line] {
            if (Pushing()) return;
            FeedScope feed(window);
            UserEditText(window, LayerTextOf(line->text(), false).constData());
            NoteInputDelivered();
        });
        return line;
    }
    *kind = MirrorKind::MultiLineEdit;
    auto *edit = new QPlainTextEdit(parent);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab moves to the next control, as in the rest of the dialog, and does not insert a tab
    // character.
    edit->setTabChangesFocus(true);
    edit->setVerticalScrollBarPolicy(style & WS_VSCROLL ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAsNeeded);
    edit->setHorizontalScrollBarPolicy(style & WS_HSCROLL ? Qt::ScrollBarAlwaysOn
                                                          : Qt::ScrollBarAsNeeded);
    if (!(style & WS_BORDER)) edit->setFrameShape(QFrame::NoFrame);
    // textChanged also fires when applyText replaces the whole text, so the Pushing test is what
    // keeps the layer's own text from coming back as typing.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [window, edit] {
        if (!Pushing()) feedEditText(window, edit);
    });
    QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, edit, [window, edit] {
        if (!Pushing()) feedEditSelection(window, edit);
    });
    QObject::connect(edit, &QPlainTextEdit::selectionChanged, edit, [window, edit] {
        if (!Pushing()) feedEditSelection(window, edit);
    });
    if (EditDecorator decorate = CurrentEditDecorator()) decorate(edit);
    return edit;
}

// ---- The layer's state into the widgets ----

QRect qtClientRect(WindowHandle window) {
    WindowRect outer = GetWindowRect(window);
    FrameMetrics frame = CurrentBackend().frameMetrics(GetWindowStyle(window));
    return QRect(outer.left + frame.borderWidth,
                 outer.top + frame.borderWidth + frame.captionHeight,
                 std::max(outer.width() - 2 * frame.borderWidth, 1),
                 std::max(outer.height() - 2 * frame.borderWidth - frame.captionHeight, 1));
}

void applyRect(WindowHandle window, Mirror &mirror) {
    QWidget *widget = mirror.widget;
    if (mirror.kind != MirrorKind::Dialog) {
        // A control's rectangle is relative to its parent, just as Qt's child geometry is, so it
        // needs no frame correction.
        WindowRect r = GetChildRect(window);
        widget->setGeometry(r.left, r.top, std::max(r.width(), 0), std::max(r.height(), 0));
        return;
    }
    if (widget->isMaximized()) return; // the toolkit places a maximised window
    QRect client = qtClientRect(window);
    // Without a sizing frame the widget is pinned to the layer's size; a later size from the layer
    // goes through here too and moves the pin.
    if (!(GetWindowStyle(window) & WS_THICKFRAME)) widget->setFixedSize(client.size());
    if (widget->geometry() != client) widget->setGeometry(client);
}

void applyText(WindowHandle window, Mirror &mirror) {
    QWidget *widget = mirror.widget;
    std::string text = layerText(window);
    switch (mirror.kind) {
    case MirrorKind::Dialog: widget->setWindowTitle(QtTextOf(text.c_str())); break;
    case MirrorKind::PushButton:
    case MirrorKind::CheckBox:
    case MirrorKind::RadioButton:
        static_cast<QAbstractButton *>(widget)->setText(QtTextOf(text.c_str()));
        break;
    case MirrorKind::GroupBox: static_cast<QGroupBox *>(widget)->setTitle(QtTextOf(text.c_str())); break;
    case MirrorKind::Label: {
        auto *label = static_cast<QLabel *>(widget);
        // Example without a buddy: "Fish && &Chips" has its double ampersand parked as \x01, loses
        // the single one, and gets the parked one back, which shows "Fish & Chips". With a buddy
        // the text goes to Qt unchanged, which is why linkMnemonic applies the text again after
        // setting one.
        QString shown = QtTextOf(text.c_str());
        // A mnemonic needs a buddy to mean anything to Qt; without one, show the text
        // as the user reads it.
        if (!label->buddy()) shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
                                 .remove(u'&').replace(u'\x01', u'&');
        label->setText(shown);
        break;
    }
    case MirrorKind::Icon:
        if (const IconImage *icon = ControlIcon(window))
            static_cast<QLabel *>(widget)->setPixmap(QPixmap(icon->xpm));
        break;
    case MirrorKind::MultiLineEdit: {
        auto *edit = static_cast<QPlainTextEdit *>(widget);
        // This also refreshes the record's latin1 flag, which the position conversions and
        // feedEditText rely on to read and write the same encoding.
        QString shown = EditTextOf(text, &mirror.latin1);
        // setPlainText resets the cursor and the undo history, so it is skipped when the widget
        // already shows this text.
        if (edit->toPlainText() != shown) edit->setPlainText(shown);
        break;
    }
    case MirrorKind::LineEdit: {
        auto *line = static_cast<QLineEdit *>(widget);
        QString shown = QtTextOf(text.c_str());
        if (line->text() != shown) line->setText(shown);
        break;
    }
    default: break;
    }
}

void applySelection(WindowHandle window, Mirror &mirror) {
    int start = 0, end = 0;
    GetEditSelection(window, &start, &end);
    if (mirror.kind == MirrorKind::MultiLineEdit) {
        auto *edit = static_cast<QPlainTextEdit *>(mirror.widget.data());
        std::string text = layerText(window);
        QTextCursor cursor = edit->textCursor();
        // The layer counts bytes with CR LF line ends and the widget counts characters with LF. In
        // "a\r\nb" the layer's offset 3, just before the b, is widget position 2.
        int from = WidgetPositionOf(text, start, mirror.latin1);
        int to = WidgetPositionOf(text, end, mirror.latin1);
        // An unchanged range is left alone, which also keeps the direction of a selection the user
        // dragged backwards; setting it anew would put the caret at its end.
        if (cursor.selectionStart() == from && cursor.selectionEnd() == to) return;
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
    } else if (mirror.kind == MirrorKind::LineEdit) {
        static_cast<QLineEdit *>(mirror.widget.data())->setSelection(start, end - start);
    }
}

void applyVisible(WindowHandle window, Mirror &mirror) {
    QWidget *widget = mirror.widget;
    bool visible = IsWindowVisible(window);
    if (mirror.kind != MirrorKind::Dialog) {
        widget->setVisible(visible);
        return;
    }
    if (!visible) {
        widget->hide();
        return;
    }
    // A dialog that was hidden while its style changed is maximised here, because applyStyle
    // leaves hidden widgets alone.
    if (GetWindowStyle(window) & WS_MAXIMIZE)
        widget->showMaximized();
    else
        widget->show();
    widget->raise();
    widget->activateWindow();
}

void applyStyle(WindowHandle window, Mirror &mirror) {
    uint32_t style = GetWindowStyle(window);
    QWidget *widget = mirror.widget;
    if (mirror.kind == MirrorKind::Dialog) {
        bool maximized = style & WS_MAXIMIZE;
        // The state is changed only on a visible dialog, since showMaximized and showNormal would
        // otherwise make a hidden one appear.
        if (widget->isVisible() && maximized != widget->isMaximized()) {
            if (maximized) widget->showMaximized();
            else widget->showNormal();
        }
    } else if (mirror.kind == MirrorKind::PushButton) {
        static_cast<QPushButton *>(widget)->setDefault((style & BS_KINDMASK) == BS_DEFPUSHBUTTON);
    } else if (mirror.kind == MirrorKind::Separator) {
        // A separator's direction follows its proportions: 200 by 2 is a horizontal line, 2 by 200
        // a vertical one. It therefore depends on the rectangle as well as on the style.
        WindowRect r = GetChildRect(window);
        static_cast<QFrame *>(widget)->setFrameShape(r.width() >= r.height() ? QFrame::HLine
                                                                             : QFrame::VLine);
    }
}

// A control shows as disabled when it is, or when its dialog is (a trace dialog holds the
// editor). The dialog widget itself stays enabled, or Qt would disable the dialogs it
// owns with it; the input gate keeps input from a disabled dialog.
void applyEnabled(WindowHandle window, Mirror &mirror) {
    if (mirror.kind != MirrorKind::Dialog) {
        WindowHandle dialog = GetParentWindow(window);
        mirror.widget->setEnabled(IsWindowEnabled(window) && (!dialog || IsWindowEnabled(dialog)));
        return;
    }
    // A change to the dialog is passed on to its controls, each of which works out its own state
    // again. Owned dialogs are Qt children too and are skipped by isWindow, as are child widgets
    // that realise no window.
    for (QObject *child : mirror.widget->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (!control || control->isWindow()) continue;
        WindowHandle controlWindow = WindowOfWidget(control);
        if (Mirror *controlMirror = controlWindow ? MirrorOf(controlWindow) : nullptr)
            applyEnabled(controlWindow, *controlMirror);
    }
}

void applyFocus(WindowHandle window, Mirror &mirror) {
    // The focus may have moved on since the change was noted; only the window that holds it now
    // may claim it.
    if (GetFocus() != window) return;
    QWidget *widget = mirror.widget;
    if (mirror.kind == MirrorKind::Dialog) {
        widget->activateWindow();
        return;
    }
    widget->setFocus(Qt::OtherFocusReason);
}

// The order matters. Text goes before selection, because replacing the text moves the cursor and
// sets the encoding that the positions are converted with. Enabling goes before focus, because Qt
// ignores setFocus on a disabled widget.
void applyChangesTo(WindowHandle window, Mirror &mirror, uint16_t changes) {
    PushScope push;
    QWidget *widget = mirror.widget;
    if (changes & ChangeStyle) applyStyle(window, mirror);
    if (changes & ChangeText) applyText(window, mirror);
    if (changes & ChangeRect) {
        applyRect(window, mirror);
        // The new rectangle may turn a line from horizontal to vertical, so its shape is worked
        // out again.
        if (mirror.kind == MirrorKind::Separator) applyStyle(window, mirror);
    }
    if (changes & ChangeEnabled) applyEnabled(window, mirror);
    if ((changes & ChangeCheck) && (mirror.kind == MirrorKind::CheckBox || mirror.kind == MirrorKind::RadioButton))
        static_cast<QAbstractButton *>(widget)->setChecked(GetCheckState(window) != 0);
    // A text change brings the selection along even when the layer did not report one, since
    // setPlainText has just put the cursor at the start.
    if (changes & (ChangeSelection | ChangeText)) applySelection(window, mirror);
    if (changes & ChangeVisible) applyVisible(window, mirror);
    if (changes & ChangeFocus) applyFocus(window, mirror);
}

// ---- The user's input into the layer ----

void feedEditText(WindowHandle window, QPlainTextEdit *edit) {
    Mirror *mirror = MirrorOf(window);
    if (!mirror) return;
    // The text is rebuilt in the encoding the layer's text came in, with each LF of the widget
    // turned into CR LF.
    std::string text = LayerEditText(edit->toPlainText(), mirror->latin1);
    FeedScope feed(window);
    // textChanged can fire without a change of characters, for instance when formatting is
    // applied; such a signal must not count as an edit.
    if (text != layerText(window)) {
        UserEditText(window, text.c_str());
        NoteInputDelivered();
    }
    // The selection follows the text, because its offsets are worked out on the text the layer
    // holds by then.
    feedEditSelection(window, edit);
}

void feedEditSelection(WindowHandle window, QPlainTextEdit *edit) {
    Mirror *mirror = MirrorOf(window);
    if (!mirror) return;
    std::string text = layerText(window);
    QTextCursor cursor = edit->textCursor();
    // Offsets are walked through the layer's text and stop at its end, so a cursor beyond what the
    // layer holds gives the text's length.
    int start = LayerOffsetOf(text, cursor.selectionStart(), mirror->latin1);
    int end = LayerOffsetOf(text, cursor.selectionEnd(), mirror->latin1);
    int oldStart = 0, oldEnd = 0;
    GetEditSelection(window, &oldStart, &oldEnd);
    if (start == oldStart && end == oldEnd) return;
    FeedScope feed(window);
    SetEditSelection(window, start, end);
}

// The window rectangle of a dialog whose widget the user moved or resized.
void feedGeometry(WindowHandle window, QWidget *widget) {
    if (Pushing() || !IsPlatformWindow(window)) return;
    FrameMetrics frame = CurrentBackend().frameMetrics(GetWindowStyle(window));
    QRect client = widget->geometry();
    // The reverse of qtClientRect: a client at (103, 123) of 294 by 174 with border 3 and caption
    // 20 gives (100, 100) to (400, 300). Left plus width is used because QRect::right() is one
    // less than that.
    WindowRect outer{client.left() - frame.borderWidth,
                     client.top() - frame.borderWidth - frame.captionHeight,
                     client.left() + client.width() + frame.borderWidth,
                     client.top() + client.height() + frame.borderWidth};
    WindowRect now = GetWindowRect(window);
    // Qt sends move and resize events for rectangles the layer already holds; those end here, so
    // they cause no further move.
    if (outer.left == now.left && outer.top == now.top && outer.right == now.right &&
        outer.bottom == now.bottom)
        return;
    {
        // The inner block ends the feed before the comparison below. During the feed the layer's
        // reports for this window are held back, so a size it corrected does not reach the widget
        // by itself.
        FeedScope feed(window);
        MoveWindow(window, outer.left, outer.top, outer.width(), outer.height(), false);
        NoteInputDelivered();
    }
    // The dialog may have refused the size (a minimum): show what the layer holds.
    if (MirrorOf(window)) {
        QRect wanted = qtClientRect(window);
        if (wanted != widget->geometry() && !widget->isMaximized())
            QTimer::singleShot(0, widget, [window] {
                if (Mirror *m = MirrorOf(window)) {
                    PushScope push;
                    applyRect(window, *m);
                }
            });
    }
}

void postKey(WindowHandle dialog, uint16_t key) {
    WindowHandle target = GetFocus();
    // The key goes to the focused control if it belongs to this dialog, else to the dialog itself,
    // so a focus left in another dialog does not draw the key away.
    if (!target || (target != dialog && GetParentWindow(target) != dialog)) target = dialog;
    PostPlatformMessage(target, WM_KEYDOWN, key, 0);
    NoteInputDelivered();
}

void DialogWidget::closeEvent(QCloseEvent *event) {
    event->ignore(); // the layer destroys the window when its procedure says so
    // A dialog the layer keeps disabled, such as one behind a modal dialog, does not pass the
    // close request on.
    if (Pushing() || !AcceptsInput(window_)) return;
    PostPlatformMessage(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
    NoteInputDelivered();
}

void DialogWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    feedGeometry(window_, this);
}

void DialogWidget::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    feedGeometry(window_, this);
}

void DialogWidget::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || Pushing()) return;
    bool maximized = isMaximized();
    // State changes that leave maximised as it was, such as minimising a normal window, match the
    // layer's style and are not reported.
    if (maximized == ((GetWindowStyle(window_) & WS_MAXIMIZE) != 0)) return;
    FeedScope feed(window_);
    ShowWindow(window_, maximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
    NoteInputDelivered();
}

// Qt hands the dialog the keys that its focused control did not use, so Return in a multi-line
// edit still starts a new line. Escape and Return are consumed here and go on as messages; other
// keys keep Qt's handling.
void DialogWidget::keyPressEvent(QKeyEvent *event) {
    if (!AcceptsInput(window_)) return QWidget::keyPressEvent(event);
    switch (event->key()) {
    case Qt::Key_Escape:
        postKey(window_, VK_ESCAPE);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // Return on a push button presses that button, as the desktop does.
        WindowHandle focus = WindowOfWidget(QApplication::focusWidget());
        Mirror *mirror = MirrorOf(focus);
        if (mirror && mirror->kind == MirrorKind::PushButton && GetParentWindow(focus) == window_) {
            PostPlatformMessage(focus, BM_CLICK, 0, 0);
            NoteInputDelivered();
        } else {
            postKey(window_, VK_RETURN);
        }
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

// A label's mnemonic goes to the next control that takes the focus, as on the desktop.
void linkMnemonic(WindowHandle window, const Mirror &mirror) {
    uint32_t style = GetWindowStyle(window);
    if (mirror.kind == MirrorKind::Label) {
        // A later label with an ampersand replaces one still waiting, so the nearest label before
        // a control wins.
        if (std::strchr(layerText(window).c_str(), '&') && (style & WS_VISIBLE)) pendingBuddy = window;
        return;
    }
    // The waiting label passes over controls without a tab stop and controls of other dialogs, and
    // stays pending. The result depends on controls being made in dialog order, label before
    // control.
    if (!pendingBuddy || mirror.kind == MirrorKind::Dialog || !(style & WS_TABSTOP) ||
        GetParentWindow(window) != GetParentWindow(pendingBuddy))
        return;
    if (Mirror *label = MirrorOf(pendingBuddy)) {
        static_cast<QLabel *>(label->widget.data())->setBuddy(mirror.widget);
        // The label was first shown without its ampersand, as it had no buddy; applying the text
        // again now brings the underlined letter and its shortcut.
        ApplyChanges(pendingBuddy, *label, ChangeText);
    }
    pendingBuddy = 0;
}

} // namespace

bool MakeMirror(WindowHandle window, Mirror *out) {
    QWidget *widget = nullptr;
    MirrorKind kind = MirrorKind::Label;
    if (isClass(window, kDialogClass)) {
        widget = makeDialog(window);
        kind = MirrorKind::Dialog;
    } else if (GetWindowStyle(window) & WS_CHILD) {
        // A child without a realised parent gets no widget and no record.
        Mirror *parent = MirrorOf(GetParentWindow(window));
        if (!parent) return false;
        if (isClass(window, kButtonClass)) widget = makeButton(window, parent->widget, &kind);
        else if (isClass(window, kStaticClass)) widget = makeStatic(window, parent->widget, &kind);
        else if (isClass(window, kEditClass)) widget = makeEdit(window, parent->widget, &kind);
    }
    if (!widget) return false;
    widget->setProperty(kWindowProperty, static_cast<int>(window));
    if (kind != MirrorKind::Dialog)
        widget->setObjectName(QStringLiteral("control%1").arg(GetDlgCtrlID(window)));
    *out = Mirror{kind, widget};
    // The first push leaves out visibility and focus. Visibility follows below, once the widget
    // has its text, place and state, so it does not appear half made.
    applyChangesTo(window, *out, ChangeStyle | ChangeText | ChangeRect | ChangeEnabled | ChangeCheck);
    linkMnemonic(window, *out);
    PushScope push;
    // A control takes its visibility either way, but a dialog is touched only when visible, since
    // applyVisible also raises and activates it.
    if (kind != MirrorKind::Dialog) widget->setVisible(IsWindowVisible(window));
    else if (IsWindowVisible(window)) applyVisible(window, *out);
    return true;
}

void ApplyChanges(WindowHandle window, Mirror &mirror, uint16_t changes) {
    applyChangesTo(window, mirror, changes);
}

void ForgetWindow(WindowHandle window) {
    // A label destroyed while still waiting must not be given a buddy later through a handle that
    // no longer names it.
    if (pendingBuddy == window) pendingBuddy = 0;
}
