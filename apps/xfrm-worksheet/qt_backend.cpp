// The Qt backend of the window layer: a widget for every dialog and control the layer
// makes, kept in step with the layer's state; the user's clicks, typing, keys, moves and
// closes fed back into the layer; and Qt's event loop run whenever the layer looks for
// input, so the windows stay alive while a transform runs.
#include "qt_backend.h"

#include <chrono>
#include <cstring>
#include <string>
#include <unordered_map>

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
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTimer>

#include "platform/backend.h"
#include "platform/dialogs.h"
#include "qt_backend_parts.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Kind {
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
    Host, // realised by the host, not by us
};

struct Mirror {
    Kind kind;
    QPointer<QWidget> widget;
    bool latin1 = false; // edits: the layer's text is not UTF-8
};

constexpr char kWindowProperty[] = "xfrmWindow";

struct BackendState {
    std::unordered_map<WindowHandle, Mirror> mirrors;
    const PlatformBackend *previousBackend = nullptr;
    MessageBoxPresenter previousPresenter = nullptr;
    void *previousPresenterUser = nullptr;
    bool installed = false;
    EditDecorator decorator = nullptr;
    QFont nextDialogFont;        // the font of the template whose dialog comes next
    WindowHandle pendingBuddy = 0; // a label with a mnemonic waiting for its control
    int pushing = 0;             // > 0 while the layer's state goes into widgets
    WindowHandle feeding = 0;    // the window whose input is going into the layer
    unsigned delivered = 0;      // inputs delivered so far
    bool quitting = false;
    Clock::time_point lastPump{}; // when Qt's events were last taken
    QObject *filter = nullptr;
};

BackendState &state() {
    static BackendState backend;
    return backend;
}

struct PushScope {
    PushScope() { ++state().pushing; }
    ~PushScope() { --state().pushing; }
};

struct FeedScope {
    WindowHandle previous;
    explicit FeedScope(WindowHandle window) : previous(state().feeding) { state().feeding = window; }
    ~FeedScope() { state().feeding = previous; }
};

Mirror *mirrorOf(WindowHandle window) {
    auto &mirrors = state().mirrors;
    auto found = mirrors.find(window);
    return found == mirrors.end() || !found->second.widget ? nullptr : &found->second;
}

bool isClass(WindowHandle window, const char *className) {
    return std::strcmp(GetWindowClassName(window), className) == 0;
}

std::string layerText(WindowHandle window) {
    std::string text(static_cast<std::size_t>(GetWindowTextLength(window)), '\0');
    GetPlatformWindowText(window, text.data(), static_cast<int>(text.size()) + 1);
    return text;
}

// ---- Edit texts: the layer ends lines with CR LF, the widget with LF ----

QString editTextOf(const std::string &layer, bool *latin1) {
    std::string lines;
    lines.reserve(layer.size());
    for (std::size_t i = 0; i < layer.size(); ++i) {
        if (layer[i] == '\r') {
            lines += '\n';
            if (i + 1 < layer.size() && layer[i + 1] == '\n') ++i;
        } else {
            lines += layer[i];
        }
    }
    return QtTextOf(lines.data(), lines.size(), latin1);
}

std::string layerEditText(const QString &text, bool latin1) {
    QByteArray bytes = LayerTextOf(text, latin1);
    std::string out;
    out.reserve(static_cast<std::size_t>(bytes.size()) + 64);
    for (char c : bytes) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Layer offset of a widget position, and back.
int layerOffsetOf(const QString &text, int position, bool latin1) {
    return static_cast<int>(layerEditText(text.left(position), latin1).size());
}

int widgetPositionOf(const QString &text, int offset, bool latin1) {
    int bytes = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (bytes >= offset) return i;
        QChar c = text[i];
        if (c == u'\n') bytes += 2;
        else if (latin1 || c.unicode() < 0x80) bytes += 1;
        else if (c.unicode() < 0x800) bytes += 2;
        else if (c.isHighSurrogate()) { bytes += 4; ++i; }
        else bytes += 3;
    }
    return static_cast<int>(text.size());
}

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
    WindowHandle window_;
};

QWidget *parentWidgetOf(WindowHandle window) {
    WindowHandle above = GetParentWindow(window);
    if (!above) above = GetWindowOwner(window);
    Mirror *mirror = mirrorOf(above);
    return mirror ? mirror->widget.data() : nullptr;
}

QString mapFace(const char *face) {
    QString name = QString::fromLatin1(face ? face : "").toLower();
    if (name.isEmpty() || name == "helv" || name == "ms sans serif" || name == "ms shell dlg" ||
        name == "system")
        return QStringLiteral("Sans Serif");
    return QString::fromLatin1(face);
}

QWidget *makeDialog(WindowHandle window) {
    uint32_t style = GetWindowStyle(window);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
    auto *dialog = new DialogWidget(window, parentWidgetOf(window), flags);
    dialog->setFont(state().nextDialogFont);
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    return dialog;
}

QWidget *makeButton(WindowHandle window, QWidget *parent, Kind *kind) {
    uint32_t buttonKind = GetWindowStyle(window) & BS_KINDMASK;
    QAbstractButton *button = nullptr;
    switch (buttonKind) {
    case BS_GROUPBOX:
        *kind = Kind::GroupBox;
        return new QGroupBox(parent);
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
        *kind = Kind::CheckBox;
        button = new QCheckBox(parent);
        break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        *kind = Kind::RadioButton;
        auto *radio = new QRadioButton(parent);
        radio->setAutoExclusive(false); // the layer keeps the group
        button = radio;
        break;
    }
    default:
        *kind = Kind::PushButton;
        button = new QPushButton(parent);
        break;
    }
    // The layer decides what a click does; the widget only reports it.
    QObject::connect(button, &QAbstractButton::clicked, button, [window, button] {
        if (state().pushing) return;
        PostPlatformMessage(window, BM_CLICK, 0, 0);
        NoteInputDelivered();
        PushScope push;
        if (button->isCheckable()) button->setChecked(GetCheckState(window) != 0);
    });
    return button;
}

QWidget *makeStatic(WindowHandle window, QWidget *parent, Kind *kind) {
    switch (GetWindowStyle(window) & SS_KINDMASK) {
    case SS_ICON: {
        *kind = Kind::Icon;
        auto *label = new QLabel(parent);
        label->setAlignment(Qt::AlignCenter);
        if (const IconImage *icon = ControlIcon(window)) label->setPixmap(QPixmap(icon->xpm));
        return label;
    }
    case SS_BLACKRECT: {
        *kind = Kind::Separator;
        auto *line = new QFrame(parent);
        line->setFrameShadow(QFrame::Sunken);
        return line;
    }
    default: {
        *kind = Kind::Label;
        auto *label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        bool centred = (GetWindowStyle(window) & SS_KINDMASK) == SS_CENTER;
        label->setAlignment(Qt::AlignTop | (centred ? Qt::AlignHCenter : Qt::AlignLeft));
        return label;
    }
    }
}

void feedEditText(WindowHandle window, QPlainTextEdit *edit);
void feedEditSelection(WindowHandle window, QPlainTextEdit *edit);

QWidget *makeEdit(WindowHandle window, QWidget *parent, Kind *kind) {
    uint32_t style = GetWindowStyle(window);
    if (!(style & ES_MULTILINE)) {
        *kind = Kind::LineEdit;
        auto *line = new QLineEdit(parent);
        QObject::connect(line, &QLineEdit::textEdited, line, [window, line] {
            if (state().pushing) return;
            FeedScope feed(window);
            UserEditText(window, LayerTextOf(line->text(), false).constData());
            NoteInputDelivered();
        });
        return line;
    }
    *kind = Kind::MultiLineEdit;
    auto *edit = new QPlainTextEdit(parent);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setTabChangesFocus(true);
    edit->setVerticalScrollBarPolicy(style & WS_VSCROLL ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAsNeeded);
    edit->setHorizontalScrollBarPolicy(style & WS_HSCROLL ? Qt::ScrollBarAlwaysOn
                                                          : Qt::ScrollBarAsNeeded);
    if (!(style & WS_BORDER)) edit->setFrameShape(QFrame::NoFrame);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [window, edit] {
        if (!state().pushing) feedEditText(window, edit);
    });
    QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, edit, [window, edit] {
        if (!state().pushing) feedEditSelection(window, edit);
    });
    QObject::connect(edit, &QPlainTextEdit::selectionChanged, edit, [window, edit] {
        if (!state().pushing) feedEditSelection(window, edit);
    });
    if (state().decorator) state().decorator(edit);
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
    if (mirror.kind != Kind::Dialog) {
        WindowRect r = GetChildRect(window);
        widget->setGeometry(r.left, r.top, std::max(r.width(), 0), std::max(r.height(), 0));
        return;
    }
    if (widget->isMaximized()) return; // the toolkit places a maximised window
    QRect client = qtClientRect(window);
    if (!(GetWindowStyle(window) & WS_THICKFRAME)) widget->setFixedSize(client.size());
    if (widget->geometry() != client) widget->setGeometry(client);
}

void applyText(WindowHandle window, Mirror &mirror) {
    QWidget *widget = mirror.widget;
    std::string text = layerText(window);
    switch (mirror.kind) {
    case Kind::Dialog: widget->setWindowTitle(QtTextOf(text.c_str())); break;
    case Kind::PushButton:
    case Kind::CheckBox:
    case Kind::RadioButton:
        static_cast<QAbstractButton *>(widget)->setText(QtTextOf(text.c_str()));
        break;
    case Kind::GroupBox: static_cast<QGroupBox *>(widget)->setTitle(QtTextOf(text.c_str())); break;
    case Kind::Label: {
        auto *label = static_cast<QLabel *>(widget);
        QString shown = QtTextOf(text.c_str());
        // A mnemonic needs a buddy to mean anything to Qt; without one, show the text
        // as the user reads it.
        if (!label->buddy()) shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
                                 .remove(u'&').replace(u'\x01', u'&');
        label->setText(shown);
        break;
    }
    case Kind::Icon:
        if (const IconImage *icon = ControlIcon(window))
            static_cast<QLabel *>(widget)->setPixmap(QPixmap(icon->xpm));
        break;
    case Kind::MultiLineEdit: {
        auto *edit = static_cast<QPlainTextEdit *>(widget);
        QString shown = editTextOf(text, &mirror.latin1);
        if (edit->toPlainText() != shown) edit->setPlainText(shown);
        break;
    }
    case Kind::LineEdit: {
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
    if (mirror.kind == Kind::MultiLineEdit) {
        auto *edit = static_cast<QPlainTextEdit *>(mirror.widget.data());
        QString text = edit->toPlainText();
        QTextCursor cursor = edit->textCursor();
        int from = widgetPositionOf(text, start, mirror.latin1);
        int to = widgetPositionOf(text, end, mirror.latin1);
        if (cursor.selectionStart() == from && cursor.selectionEnd() == to) return;
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
    } else if (mirror.kind == Kind::LineEdit) {
        static_cast<QLineEdit *>(mirror.widget.data())->setSelection(start, end - start);
    }
}

void applyVisible(WindowHandle window, Mirror &mirror) {
    QWidget *widget = mirror.widget;
    bool visible = IsWindowVisible(window);
    if (mirror.kind != Kind::Dialog) {
        widget->setVisible(visible);
        return;
    }
    if (!visible) {
        widget->hide();
        return;
    }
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
    if (mirror.kind == Kind::Dialog) {
        bool maximized = style & WS_MAXIMIZE;
        if (widget->isVisible() && maximized != widget->isMaximized()) {
            if (maximized) widget->showMaximized();
            else widget->showNormal();
        }
    } else if (mirror.kind == Kind::PushButton) {
        static_cast<QPushButton *>(widget)->setDefault((style & BS_KINDMASK) == BS_DEFPUSHBUTTON);
    } else if (mirror.kind == Kind::Separator) {
        WindowRect r = GetChildRect(window);
        static_cast<QFrame *>(widget)->setFrameShape(r.width() >= r.height() ? QFrame::HLine
                                                                             : QFrame::VLine);
    }
}

void applyFocus(WindowHandle window, Mirror &mirror) {
    if (GetFocus() != window) return;
    QWidget *widget = mirror.widget;
    if (mirror.kind == Kind::Dialog) {
        widget->activateWindow();
        return;
    }
    widget->setFocus(Qt::OtherFocusReason);
}

void applyChanges(WindowHandle window, Mirror &mirror, uint16_t changes) {
    PushScope push;
    QWidget *widget = mirror.widget;
    if (changes & ChangeStyle) applyStyle(window, mirror);
    if (changes & ChangeText) applyText(window, mirror);
    if (changes & ChangeRect) {
        applyRect(window, mirror);
        if (mirror.kind == Kind::Separator) applyStyle(window, mirror);
    }
    if ((changes & ChangeEnabled) && mirror.kind != Kind::Dialog)
        widget->setEnabled(IsWindowEnabled(window));
    if ((changes & ChangeCheck) && (mirror.kind == Kind::CheckBox || mirror.kind == Kind::RadioButton))
        static_cast<QAbstractButton *>(widget)->setChecked(GetCheckState(window) != 0);
    if (changes & (ChangeSelection | ChangeText)) applySelection(window, mirror);
    if (changes & ChangeVisible) applyVisible(window, mirror);
    if (changes & ChangeFocus) applyFocus(window, mirror);
}

// ---- The user's input into the layer ----

void feedEditText(WindowHandle window, QPlainTextEdit *edit) {
    Mirror *mirror = mirrorOf(window);
    if (!mirror) return;
    std::string text = layerEditText(edit->toPlainText(), mirror->latin1);
    FeedScope feed(window);
    if (text != layerText(window)) {
        UserEditText(window, text.c_str());
        NoteInputDelivered();
    }
    feedEditSelection(window, edit);
}

void feedEditSelection(WindowHandle window, QPlainTextEdit *edit) {
    Mirror *mirror = mirrorOf(window);
    if (!mirror) return;
    QString text = edit->toPlainText();
    QTextCursor cursor = edit->textCursor();
    int start = layerOffsetOf(text, cursor.selectionStart(), mirror->latin1);
    int end = layerOffsetOf(text, cursor.selectionEnd(), mirror->latin1);
    int oldStart = 0, oldEnd = 0;
    GetEditSelection(window, &oldStart, &oldEnd);
    if (start == oldStart && end == oldEnd) return;
    FeedScope feed(window);
    SetEditSelection(window, start, end);
}

// The window rectangle of a dialog whose widget the user moved or resized.
void feedGeometry(WindowHandle window, QWidget *widget) {
    if (state().pushing || !IsPlatformWindow(window)) return;
    FrameMetrics frame = CurrentBackend().frameMetrics(GetWindowStyle(window));
    QRect client = widget->geometry();
    WindowRect outer{client.left() - frame.borderWidth,
                     client.top() - frame.borderWidth - frame.captionHeight,
                     client.left() + client.width() + frame.borderWidth,
                     client.top() + client.height() + frame.borderWidth};
    WindowRect now = GetWindowRect(window);
    if (outer.left == now.left && outer.top == now.top && outer.right == now.right &&
        outer.bottom == now.bottom)
        return;
    {
        FeedScope feed(window);
        MoveWindow(window, outer.left, outer.top, outer.width(), outer.height(), false);
        NoteInputDelivered();
    }
    // The dialog may have refused the size (a minimum): show what the layer holds.
    if (mirrorOf(window)) {
        QRect wanted = qtClientRect(window);
        if (wanted != widget->geometry() && !widget->isMaximized())
            QTimer::singleShot(0, widget, [window] {
                if (Mirror *m = mirrorOf(window)) {
                    PushScope push;
                    applyRect(window, *m);
                }
            });
    }
}

void postKey(WindowHandle dialog, uint16_t key) {
    WindowHandle target = GetFocus();
    if (!target || (target != dialog && GetParentWindow(target) != dialog)) target = dialog;
    PostPlatformMessage(target, WM_KEYDOWN, key, 0);
    NoteInputDelivered();
}

void DialogWidget::closeEvent(QCloseEvent *event) {
    event->ignore(); // the layer destroys the window when its procedure says so
    if (state().pushing || !AcceptsInput(window_)) return;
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
    if (event->type() != QEvent::WindowStateChange || state().pushing) return;
    bool maximized = isMaximized();
    if (maximized == ((GetWindowStyle(window_) & WS_MAXIMIZE) != 0)) return;
    FeedScope feed(window_);
    ShowWindow(window_, maximized ? SW_SHOWMAXIMIZED : SW_RESTORE);
    NoteInputDelivered();
}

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
        Mirror *mirror = mirrorOf(focus);
        if (mirror && mirror->kind == Kind::PushButton && GetParentWindow(focus) == window_) {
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

// Focus moved by the user (a click, Tab): the layer's focus follows.
void focusMoved(QWidget *, QWidget *now) {
    if (state().pushing || !now) return;
    WindowHandle window = 0;
    for (QWidget *w = now; w && !window; w = w->isWindow() ? nullptr : w->parentWidget())
        window = WindowOfWidget(w);
    if (!window || GetFocus() == window || !mirrorOf(window)) return;
    FeedScope feed(window);
    SetFocus(window);
}

// While the layer keeps a top-level window disabled (an editor over its worksheet, a
// trace dialog over its editor), the window takes no clicks or keys, and a click brings
// the window in front that disabled it. Qt's own disabling would grey the window and,
// worse, disable the dialogs it owns with it.
class InputGate : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *target, QEvent *event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
            break;
        default:
            return false;
        }
        if (!target->isWidgetType()) return false;
        QWidget *top = static_cast<QWidget *>(target)->window();
        WindowHandle window = WindowOfWidget(top);
        if (!window || IsWindowEnabled(window)) return false;
        if (event->type() == QEvent::MouseButtonPress) raiseOwnedDialog(top);
        return true;
    }

private:
    static void raiseOwnedDialog(QWidget *top) {
        for (auto &[window, mirror] : state().mirrors) {
            if (mirror.kind == Kind::Dialog && mirror.widget && mirror.widget->isVisible() &&
                mirror.widget->parentWidget() == top && IsWindowEnabled(window)) {
                mirror.widget->raise();
                mirror.widget->activateWindow();
            }
        }
    }
};

// ---- The backend table ----

WindowRect screenRect() {
    QScreen *screen = QGuiApplication::primaryScreen();
    QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void fontMetrics(const char *face, uint16_t points, int *averageWidth, int *height) {
    QFont font(mapFace(face), points ? points : 8);
    state().nextDialogFont = font;
    QFontMetrics metrics(font);
    *averageWidth = metrics.averageCharWidth();
    *height = metrics.height();
}

FrameMetrics frameMetrics(uint32_t style) {
    FrameMetrics frame{0, 0};
    if (style & WS_CHILD) {
        if (style & WS_BORDER) frame.borderWidth = 1;
        return frame;
    }
    if ((style & WS_CAPTION) == WS_CAPTION)
        frame.captionHeight = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    if (style & WS_THICKFRAME) frame.borderWidth = 4;
    else if ((style & DS_MODALFRAME) || (style & WS_CAPTION) == WS_DLGFRAME) frame.borderWidth = 3;
    else if (style & WS_BORDER) frame.borderWidth = 1;
    return frame;
}

void windowCreated(WindowHandle window) {
    QWidget *widget = nullptr;
    Kind kind = Kind::Label;
    if (isClass(window, kDialogClass)) {
        widget = makeDialog(window);
        kind = Kind::Dialog;
    } else if (GetWindowStyle(window) & WS_CHILD) {
        QWidget *parent = parentWidgetOf(window);
        if (!parent) return;
        if (isClass(window, kButtonClass)) widget = makeButton(window, parent, &kind);
        else if (isClass(window, kStaticClass)) widget = makeStatic(window, parent, &kind);
        else if (isClass(window, kEditClass)) widget = makeEdit(window, parent, &kind);
    }
    if (!widget) return; // a window of the host's own, or of no known class
    widget->setProperty(kWindowProperty, static_cast<int>(window));
    if (int16_t id = GetDlgCtrlID(window); kind != Kind::Dialog)
        widget->setObjectName(QStringLiteral("control%1").arg(id));
    BackendState &backend = state();
    backend.mirrors[window] = Mirror{kind, widget};

    // A label's mnemonic goes to the next control that takes the focus, as on the desktop.
    if (kind == Kind::Label && std::strchr(layerText(window).c_str(), '&') &&
        (GetWindowStyle(window) & WS_VISIBLE))
        backend.pendingBuddy = window;
    else if (backend.pendingBuddy && kind != Kind::Dialog && (GetWindowStyle(window) & WS_TABSTOP) &&
             GetParentWindow(window) == GetParentWindow(backend.pendingBuddy)) {
        if (Mirror *label = mirrorOf(backend.pendingBuddy)) {
            static_cast<QLabel *>(label->widget.data())->setBuddy(widget);
            PushScope push;
            static_cast<QLabel *>(label->widget.data())->setText(QtTextOf(layerText(backend.pendingBuddy).c_str()));
        }
        backend.pendingBuddy = 0;
    }

    Mirror &mirror = backend.mirrors[window];
    applyChanges(window, mirror, ChangeStyle | ChangeText | ChangeRect | ChangeEnabled | ChangeCheck);
    PushScope push;
    if (kind != Kind::Dialog) widget->setVisible(IsWindowVisible(window));
    else if (IsWindowVisible(window)) applyVisible(window, mirror);
}

void windowDestroyed(WindowHandle window) {
    BackendState &backend = state();
    if (backend.pendingBuddy == window) backend.pendingBuddy = 0;
    auto found = backend.mirrors.find(window);
    if (found == backend.mirrors.end()) return;
    Mirror mirror = found->second;
    backend.mirrors.erase(found);
    if (mirror.kind == Kind::Host || !mirror.widget) return;
    PushScope push;
    mirror.widget->hide();
    delete mirror.widget.data();
}

void windowChanged(WindowHandle window, uint16_t changes) {
    if (window == state().feeding) return;
    Mirror *mirror = mirrorOf(window);
    if (!mirror) return;
    if (mirror->kind == Kind::Host) return; // only its enabled state counts, read by the gate
    applyChanges(window, *mirror, changes);
}

void windowPainted(WindowHandle window, bool) {
    if (Mirror *mirror = mirrorOf(window)) mirror->widget->update();
}

// Qt's events are taken at most this often while the program peeks without waiting: a
// running transform peeks at every step, and the windows need no more to stay alive.
constexpr auto kPumpInterval = std::chrono::milliseconds(8);

bool pollInput() {
    BackendState &backend = state();
    if (!QCoreApplication::instance() || backend.quitting) return false;
    auto now = Clock::now();
    if (now - backend.lastPump < kPumpInterval) return false;
    backend.lastPump = now;
    unsigned before = backend.delivered;
    std::size_t queued = QueuedMessageCount();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return backend.delivered != before || QueuedMessageCount() > queued;
}

bool waitInput() {
    BackendState &backend = state();
    // Input is what the widgets deliver, and anything the host's own code posted from
    // inside Qt's events (a timer, a script).
    unsigned before = backend.delivered;
    while (backend.delivered == before && QueuedMessageCount() == 0) {
        if (!QCoreApplication::instance() || backend.quitting || QCoreApplication::closingDown())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    backend.lastPump = Clock::now();
    return true;
}

const PlatformBackend kQtBackend = {
    "qt",        screenRect,    fontMetrics,   frameMetrics, windowCreated, windowDestroyed,
    windowChanged, windowPainted, pollInput, waitInput,     RunQtFileDialog,
};

bool validUtf8(const char *text, std::size_t length) {
    QByteArray bytes = QByteArray::fromRawData(text, static_cast<qsizetype>(length));
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

// ---- Shared with the backend's other files ----

QString QtTextOf(const char *text) {
    return text ? QtTextOf(text, std::strlen(text), nullptr) : QString();
}

QString QtTextOf(const char *text, std::size_t length, bool *latin1) {
    bool isLatin1 = !validUtf8(text, length);
    if (latin1) *latin1 = isLatin1;
    auto size = static_cast<qsizetype>(length);
    return isLatin1 ? QString::fromLatin1(text, size) : QString::fromUtf8(text, size);
}

QByteArray LayerTextOf(const QString &text, bool latin1) {
    return latin1 ? text.toLatin1() : text.toUtf8();
}

QWidget *TopLevelWidgetOf(WindowHandle window) {
    for (WindowHandle w = window; w; w = GetParentWindow(w))
        if (Mirror *mirror = mirrorOf(w); mirror && mirror->widget->isWindow())
            return mirror->widget;
    if (Mirror *mirror = mirrorOf(window)) return mirror->widget->window();
    return nullptr;
}

void NoteInputDelivered() {
    ++state().delivered;
}

// ---- Installing ----

void InstallQtBackend() {
    BackendState &backend = state();
    if (backend.installed) return;
    backend.installed = true;
    backend.quitting = false;
    backend.nextDialogFont = QFont(QStringLiteral("Sans Serif"), 8);
    backend.filter = new InputGate(qApp);
    qApp->installEventFilter(backend.filter);
    QObject::connect(qApp, &QApplication::focusChanged, backend.filter, focusMoved);
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, backend.filter,
                     [] { state().quitting = true; });
    backend.previousBackend = SetPlatformBackend(&kQtBackend);
    backend.previousPresenter = CurrentMessageBoxPresenter(&backend.previousPresenterUser);
    SetMessageBoxPresenter(PresentQtMessageBox, nullptr);
}

void RemoveQtBackend() {
    BackendState &backend = state();
    if (!backend.installed) return;
    SetMessageBoxPresenter(backend.previousPresenter, backend.previousPresenterUser);
    SetPlatformBackend(backend.previousBackend == &kQtBackend ? nullptr : backend.previousBackend);
    for (auto &[window, mirror] : backend.mirrors)
        if (mirror.kind == Kind::Dialog && mirror.widget) delete mirror.widget.data();
    backend.mirrors.clear();
    delete backend.filter;
    backend.filter = nullptr;
    backend.installed = false;
}

void BindHostWindow(WindowHandle window, QWidget *widget) {
    if (!IsPlatformWindow(window) || !widget) return;
    state().mirrors[window] = Mirror{Kind::Host, widget};
    widget->setProperty(kWindowProperty, static_cast<int>(window));
}

void UnbindHostWindow(WindowHandle window) {
    auto &mirrors = state().mirrors;
    auto found = mirrors.find(window);
    if (found != mirrors.end() && found->second.kind == Kind::Host) mirrors.erase(found);
}

QWidget *WidgetOfWindow(WindowHandle window) {
    Mirror *mirror = mirrorOf(window);
    return mirror ? mirror->widget.data() : nullptr;
}

WindowHandle WindowOfWidget(const QWidget *widget) {
    if (!widget) return 0;
    QVariant value = widget->property(kWindowProperty);
    if (!value.isValid()) return 0;
    auto window = static_cast<WindowHandle>(value.toInt());
    return WidgetOfWindow(window) == widget ? window : 0;
}

void SetEditDecorator(EditDecorator decorator) { state().decorator = decorator; }
