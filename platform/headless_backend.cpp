// The headless backend: fixed screen and font metrics, nothing to draw, and a scripted
// user who acts whenever the program looks for input and answers the file dialogs from a
// queue. It is the backend in force until a toolkit installs its own.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend.h"

namespace {

struct ScriptStep {
    unsigned delay;              // peeks to let pass first
    std::function<bool()> ready; // null: due once the delay is over
    ScriptAction action;
};

struct HeadlessState {
    WindowRect screen{0, 0, 1024, 768};
    std::deque<ScriptStep> script;
    std::deque<std::optional<std::string>> fileAnswers; // nullopt = cancel
    std::vector<HeadlessFileDialog> fileDialogs;
    unsigned stalls = 0;
    unsigned stallsInARow = 0;
};

HeadlessState &state() {
    static HeadlessState headless;
    return headless;
}

// A waiting program whose user keeps closing windows that do not go away gets no input.
constexpr unsigned kStallLimit = 32;

WindowRect screenRect() { return state().screen; }

// An average character of a quarter of the point size less than the size, and a line of
// 13/8 of it: 6 x 13 pixels for an 8-point face.
void fontMetrics(const char *, uint16_t points, int *averageWidth, int *height) {
    if (points == 0) points = 8;
    *averageWidth = (points * 3 + 2) / 4;
    *height = (points * 13 + 4) / 8;
}

FrameMetrics frameMetrics(uint32_t style) {
    FrameMetrics frame{0, 0};
    bool child = style & WS_CHILD;
    if (!child && (style & WS_CAPTION) == WS_CAPTION) frame.captionHeight = 18;
    if (style & WS_THICKFRAME)
        frame.borderWidth = 4;
    else if ((!child && (style & DS_MODALFRAME)) || (style & WS_CAPTION) == WS_DLGFRAME)
        frame.borderWidth = 4;
    else if (style & WS_BORDER)
        frame.borderWidth = 1;
    return frame;
}

void runStep(HeadlessState &headless) {
    ScriptAction action = std::move(headless.script.front().action);
    headless.script.pop_front();
    headless.stallsInARow = 0;
    if (action) action();
}

// The user acts once the program has taken in the input given so far.
bool pollInput() {
    HeadlessState &headless = state();
    if (headless.script.empty() || QueuedMessageCount() != 0) return false;
    ScriptStep &step = headless.script.front();
    if (step.delay > 0) {
        --step.delay;
        return false;
    }
    if (step.ready && !step.ready()) return false;
    runStep(headless);
    return true;
}

bool waitInput() {
    HeadlessState &headless = state();
    if (!headless.script.empty()) {
        runStep(headless);
        return true;
    }
    ++headless.stalls;
    if (++headless.stallsInARow > kStallLimit) return false;
    WindowHandle active = GetActiveWindow();
    return active != 0 && PostPlatformMessage(active, WM_CLOSE, 0, 0);
}

std::string filterText(const char *filter) {
    std::string text;
    if (!filter) return text;
    for (const char *p = filter; *p; p += std::char_traits<char>::length(p) + 1)
        text += std::string(p) + "|";
    return text;
}

bool runFileDialog(FileDialogSession *session) {
    HeadlessState &headless = state();
    const OpenFileName *request = session->request;
    headless.fileDialogs.push_back(HeadlessFileDialog{
        session->save, request->owner, request->title ? request->title : "",
        request->file ? request->file : "", filterText(request->filter), request->filterIndex,
        request->flags, request->defaultExtension ? request->defaultExtension : "", {}, false});
    std::size_t record = headless.fileDialogs.size() - 1;
    while (!headless.fileAnswers.empty()) {
        std::optional<std::string> answer = std::move(headless.fileAnswers.front());
        headless.fileAnswers.pop_front();
        if (!answer) return false;
        headless.fileDialogs[record].offered.push_back(*answer);
        // The hook may show boxes and so reach this state again; the record is found anew.
        if (session->offer(session, answer->c_str())) {
            headless.fileDialogs[record].chosen = true;
            return true;
        }
    }
    return false;
}

const PlatformBackend kHeadless = {
    "headless",  screenRect, fontMetrics, frameMetrics, nullptr,      nullptr,
    nullptr,     nullptr,    pollInput,   waitInput,    runFileDialog,
};

const PlatformBackend *installed = nullptr;

} // namespace

const PlatformBackend *SetPlatformBackend(const PlatformBackend *backend) {
    const PlatformBackend *previous = installed;
    installed = backend;
    return previous;
}

const PlatformBackend &CurrentBackend() { return installed ? *installed : kHeadless; }

const PlatformBackend &HeadlessBackend() { return kHeadless; }

// ---- The scripted user ----

void HeadlessReset() {
    HeadlessState &headless = state();
    headless = HeadlessState{};
}

void HeadlessScript(ScriptAction action) { state().script.push_back({0, nullptr, std::move(action)}); }

void HeadlessScriptAfter(unsigned polls, ScriptAction action) {
    state().script.push_back({polls, nullptr, std::move(action)});
}

void HeadlessScriptWhen(std::function<bool()> ready, ScriptAction action) {
    state().script.push_back({0, std::move(ready), std::move(action)});
}

std::size_t HeadlessScriptLength() { return state().script.size(); }

unsigned HeadlessStalls() { return state().stalls; }

void HeadlessQueueFileName(const char *name) { state().fileAnswers.emplace_back(name ? name : ""); }

void HeadlessQueueFileCancel() { state().fileAnswers.emplace_back(std::nullopt); }

const std::vector<HeadlessFileDialog> &HeadlessFileDialogs() { return state().fileDialogs; }
