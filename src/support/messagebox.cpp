// The library's message boxes: texts and captions given directly or as message ids of the
// string module in force, importance, help topics, and single messages in buffers.
#include "support/messagebox.h"

#include <cstdarg>
#include <cstdio>

#include "support/heap.h"

namespace {

// The boxes' settings: library-wide.
struct MessageBoxState {
    ModuleHandle oneShotModule = 0;
    ModuleHandle defaultModule = 0;
    uint16_t messageThreshold = 0;
};
MessageBoxState boxes;

constexpr uint16_t kOutputSize = 2048;
constexpr uint16_t kTextSize = 2048;
constexpr uint16_t kCaptionSize = 80;

constexpr const char *kNoMemory = "<<No Memory>>";

// One shot, else default, else the owner's module, else none.
ModuleHandle takeStringModule(WindowHandle owner) {
    if (boxes.oneShotModule != 0) {
        ModuleHandle module = boxes.oneShotModule;
        boxes.oneShotModule = 0;
        return module;
    }
    if (boxes.defaultModule != 0) return boxes.defaultModule;
    return WindowModule(owner);
}

// A text argument made usable: a pointer stays as it is; a message id is fetched into a
// new buffer (kept in *held for the caller to free), or stands in as "<<No Resource ...>>"
// or "<<No Memory>>".
const char *resolveText(const char *text, ModuleHandle module, uint16_t size, char **held) {
    *held = nullptr;
    if (!IsMessageIdText(text)) return text;
    uint16_t id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(text));
    char *buffer = LibNew<char>(size);
    if (!buffer) return kNoMemory;
    *held = buffer;
    if (module == 0 || LoadModuleString(module, id, buffer, size) == 0)
        std::snprintf(buffer, size, "<<No Resource 0x%x,0x%x>>", module, id);
    return buffer;
}

// The names of the two properties that hold the current topic for this task.
void topicPropertyNames(char (&low)[16], char (&high)[16]) {
    std::snprintf(low, sizeof low, "Lo%04x.%s", CurrentTask(), "t");
    std::snprintf(high, sizeof high, "Hi%04x.%s", CurrentTask(), "t");
}

uint32_t currentHelpTopic() { return SetHelpTopic(HELP_KEEP); }

// The box of QRMessageBox, its message ids taken from module.
int showBox(WindowHandle owner, ModuleHandle module, const char *caption, uint16_t importance,
            uint16_t style, uint32_t helpTopic, const char *text, va_list arguments) {
    if (helpTopic == 0)
        QRMessageBox(owner, "QRMessageBox (Development)", kAlwaysShow, MB_OK, HELP_NULL,
                     "NULL is not an advised lHelpTopic value; use HELP_NULL.  Continuing.");

    if ((importance & 0xFF) < boxes.messageThreshold) return importance >> 8;

    if (style & MB_ICONMASK) MessageBeep(style & MB_ICONMASK);

    LibPtr<char[]> output(LibNew<char>(kOutputSize));
    if (!output) {
        SystemMessageBox(owner, kNoMemory, kNoMemory, style, currentHelpTopic());
        return 0;
    }

    char *heldText = nullptr;
    char *heldCaption = nullptr;
    const char *format = resolveText(text, module, kTextSize, &heldText);
    const char *shownCaption =
        caption ? resolveText(caption, module, kCaptionSize, &heldCaption) : nullptr;
    LibPtr<char[]> ownedText(heldText), ownedCaption(heldCaption);

    if (std::vsnprintf(output.get(), kOutputSize, format, arguments) < 0) output[0] = '\0';

    uint32_t previous = SetHelpTopic(helpTopic);
    uint32_t shownTopic = helpTopic == HELP_KEEP ? previous : helpTopic;
    int answer = SystemMessageBox(owner, output.get(), shownCaption, style, shownTopic);
    SetHelpTopic(previous);
    return answer;
}
} // namespace

int QRMessageBox(WindowHandle owner, const char *caption, uint16_t importance, uint16_t style,
                 uint32_t helpTopic, const char *text, ...) {
    ModuleHandle module = takeStringModule(owner);
    va_list arguments;
    va_start(arguments, text);
    int answer = showBox(owner, module, caption, importance, style, helpTopic, text, arguments);
    va_end(arguments);
    return answer;
}

void SetStringModuleOnce(ModuleHandle module) { boxes.oneShotModule = module; }

void SetDefaultStringModule(ModuleHandle module) { boxes.defaultModule = module; }

void SetMessageThreshold(uint16_t threshold) { boxes.messageThreshold = threshold; }

uint32_t SetHelpTopic(uint32_t topic) {
    char low[16];
    char high[16];
    topicPropertyNames(low, high);
    WindowHandle desktop = DesktopWindow();
    uint32_t previous = static_cast<uint32_t>(GetWindowProperty(desktop, high)) << 16 |
                        GetWindowProperty(desktop, low);
    if (topic != HELP_KEEP) {
        SetWindowProperty(desktop, low, static_cast<uint16_t>(topic & 0xFFFF));
        SetWindowProperty(desktop, high, static_cast<uint16_t>(topic >> 16));
    }
    return previous;
}

char *LoadText(ModuleHandle module, uint16_t id, uint16_t size) {
    char *buffer = LibNew<char>(size);
    if (buffer && size > 0) LoadModuleString(module, id, buffer, size);
    return buffer;
}

void FreeText(char *text) { LibFree(text); }
