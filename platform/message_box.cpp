// System message boxes: shown through the presenter a host installs; without one they go
// to standard error and take the default button.
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/platform.h"

namespace {

MessageBoxPresenter installedPresenter = nullptr; // null = printToStandardError
void *presenterUser = nullptr;
unsigned beepCount = 0;
uint16_t lastBeep = 0;

// The caption the system gives a box that has none.
constexpr const char *kDefaultCaption = "Error";

int printToStandardError(const MessageBoxRequest &request, void *) {
    const char *caption = request.caption ? request.caption : kDefaultCaption;
    std::size_t length = std::strlen(request.text);
    bool endsLine = length > 0 && request.text[length - 1] == '\n';
    std::fprintf(stderr, "%s: %s%s", caption, request.text, endsLine ? "" : "\n");
    std::fflush(stderr);
    return DefaultAnswer(request.style);
}

// The buttons of each button style, left to right; 0 ends a row.
constexpr int kButtons[][3] = {
    {IDOK, 0, 0},                 // MB_OK
    {IDOK, IDCANCEL, 0},          // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE}, // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},      // MB_YESNOCANCEL
    {IDYES, IDNO, 0},             // MB_YESNO
    {IDRETRY, IDCANCEL, 0},       // MB_RETRYCANCEL
};
static_assert(std::size(kButtons) == MB_RETRYCANCEL + 1, "one row per button style");

} // namespace

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter, void *user) {
    MessageBoxPresenter previous = installedPresenter;
    installedPresenter = presenter;
    presenterUser = presenter ? user : nullptr;
    return previous;
}

MessageBoxPresenter CurrentMessageBoxPresenter(void **user) {
    if (user) *user = presenterUser;
    return installedPresenter;
}

int SystemMessageBox(WindowHandle owner, const char *text, const char *caption, uint16_t style,
                     uint32_t helpTopic) {
    MessageBoxRequest request{owner, caption, text ? text : "", style, helpTopic};
    // Taken before the call: the presenter may install another one while it runs.
    MessageBoxPresenter presenter = installedPresenter;
    void *user = presenterUser;
    if (!presenter) return printToStandardError(request, nullptr);
    return presenter(request, user);
}

int DefaultAnswer(uint16_t style) {
    unsigned buttons = style & 0x000Fu;
    if (buttons >= std::size(kButtons)) return IDOK;
    unsigned index = (style & 0x0F00u) >> 8;
    if (index >= 3 || kButtons[buttons][index] == 0) index = 0;
    return kButtons[buttons][index];
}

void MessageBeep(uint16_t iconStyle) {
    ++beepCount;
    lastBeep = iconStyle;
}

unsigned MessageBeepCount() { return beepCount; }

uint16_t LastMessageBeep() { return lastBeep; }
