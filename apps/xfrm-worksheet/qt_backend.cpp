// The Qt backend of the window layer: the table the layer calls, the record of every
// window realised as a widget, the gate that keeps disabled windows from input, and Qt's
// event loop run whenever the layer looks for input, so the windows stay alive while a
// transform runs.
#include "qt_backend.h"

#include <chrono>
#include <unordered_map>

#include <QApplication>
#include <QScreen>
#include <QStyle>

#include "platform/dialogs.h"
#include "qt_backend_parts.h"

namespace {

using Clock = std::chrono::steady_clock;

struct BackendState {
    std::unordered_map<WindowHandle, Mirror> mirrors;
    const PlatformBackend *previousBackend = nullptr;
    MessageBoxPresenter previousPresenter = nullptr;
    void *previousPresenterUser = nullptr;
    bool installed = false;
    EditDecorator decorator = nullptr;
    QFont nextDialogFont;         // the font of the template whose dialog comes next
    int pushing = 0;              // > 0 while the layer's state goes into widgets
    WindowHandle feeding = 0;     // the window whose input is going into the layer
    unsigned delivered = 0;       // inputs delivered so far
    bool quitting = false;
    Clock::time_point lastPump{}; // when Qt's events were last taken
    QObject *filter = nullptr;
};

BackendState &state() {
    static BackendState backend;
    return backend;
}

QString mapFace(const char *face) {
    QString name = QString::fromLatin1(face ? face : "").toLower();
    if (name.isEmpty() || name == "helv" || name == "ms sans serif" || name == "ms shell dlg" ||
        name == "system")
        return QStringLiteral("Sans Serif");
    return QString::fromLatin1(face);
}

// Focus moved by the user (a click, Tab): the layer's focus follows.
void focusMoved(QWidget *, QWidget *now) {
    if (state().pushing || !now) return;
    WindowHandle window = 0;
    for (QWidget *w = now; w && !window; w = w->isWindow() ? nullptr : w->parentWidget())
        window = WindowOfWidget(w);
    if (!window || GetFocus() == window || !MirrorOf(window)) return;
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
    // The dialog that holds the input: the enabled one among those owned, directly or
    // through others, by the window clicked.
    static void raiseOwnedDialog(QWidget *top) {
        for (auto &[window, mirror] : state().mirrors) {
            if (mirror.kind != MirrorKind::Dialog || !mirror.widget || !mirror.widget->isVisible() ||
                !IsWindowEnabled(window))
                continue;
            for (QWidget *owner = mirror.widget->parentWidget(); owner; owner = owner->parentWidget()) {
                if (owner != top) continue;
                mirror.widget->raise();
                mirror.widget->activateWindow();
                break;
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
    Mirror mirror{MirrorKind::Label, nullptr};
    if (MakeMirror(window, &mirror)) state().mirrors[window] = mirror;
}

void windowDestroyed(WindowHandle window) {
    ForgetWindow(window);
    auto &mirrors = state().mirrors;
    auto found = mirrors.find(window);
    if (found == mirrors.end()) return;
    Mirror mirror = found->second;
    mirrors.erase(found);
    if (mirror.kind == MirrorKind::Host || !mirror.widget) return;
    PushScope push;
    mirror.widget->hide();
    delete mirror.widget.data();
}

void windowChanged(WindowHandle window, uint16_t changes) {
    if (window == state().feeding) return;
    Mirror *mirror = MirrorOf(window);
    if (!mirror) return;
    if (mirror->kind == MirrorKind::Host) return; // only its enabled state counts, read by the gate
    ApplyChanges(window, *mirror, changes);
}

void windowPainted(WindowHandle window, bool) {
    if (Mirror *mirror = MirrorOf(window)) mirror->widget->update();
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

} // namespace

// ---- Shared with the backend's other files ----

Mirror *MirrorOf(WindowHandle window) {
    auto &mirrors = state().mirrors;
    auto found = mirrors.find(window);
    return found == mirrors.end() || !found->second.widget ? nullptr : &found->second;
}

bool Pushing() { return state().pushing > 0; }
PushScope::PushScope() { ++state().pushing; }
PushScope::~PushScope() { --state().pushing; }
FeedScope::FeedScope(WindowHandle window) : previous(state().feeding) { state().feeding = window; }
FeedScope::~FeedScope() { state().feeding = previous; }

const QFont &NextDialogFont() { return state().nextDialogFont; }
EditDecorator CurrentEditDecorator() { return state().decorator; }

QWidget *TopLevelWidgetOf(WindowHandle window) {
    for (WindowHandle w = window; w; w = GetParentWindow(w))
        if (Mirror *mirror = MirrorOf(w); mirror && mirror->widget->isWindow())
            return mirror->widget;
    if (Mirror *mirror = MirrorOf(window)) return mirror->widget->window();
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
        if (mirror.kind == MirrorKind::Dialog && mirror.widget) delete mirror.widget.data();
    backend.mirrors.clear();
    delete backend.filter;
    backend.filter = nullptr;
    backend.installed = false;
}

void BindHostWindow(WindowHandle window, QWidget *widget) {
    if (!IsPlatformWindow(window) || !widget) return;
    state().mirrors[window] = Mirror{MirrorKind::Host, widget};
    widget->setProperty(kWindowProperty, static_cast<int>(window));
}

void UnbindHostWindow(WindowHandle window) {
    auto &mirrors = state().mirrors;
    auto found = mirrors.find(window);
    if (found != mirrors.end() && found->second.kind == MirrorKind::Host) mirrors.erase(found);
}

QWidget *WidgetOfWindow(WindowHandle window) {
    Mirror *mirror = MirrorOf(window);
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
