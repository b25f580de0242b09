// Assertion reports and AUXprintf, with the development switches of "VELMOR.INI".
#include "support/diagnostics.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/platform.h"
#include "support/heap.h"
#include "support/messagebox.h"

namespace {

// Sends assertion failures and trace text either to standard error or to a message box, as the
// cached settings switches decide. Both reporting functions consult the shared switches, compose
// their text in a buffer of fixed size and output it, and only then end the process if that is
// asked for.
constexpr char kSettingsFile[] = "VELMOR.INI";
constexpr char kSection[] = "Development";
constexpr char kAssertionCaption[] = "Assertion Failed";
constexpr char kNoMemory[] = "NO MEMORY in AUX(v)printf";
constexpr int kAuxBufferSize = 1024;

// Each switch is read on its first use and kept.
struct Switch {
    const char *key;
    int defaultValue;
    std::optional<int> value;

    // An empty value means not read yet, so editing the settings file has no effect on a running
    // program until ForgetDevelopmentSwitches empties it.
    int get() {
        if (!value) value = GetProfileInt(kSettingsFile, kSection, key, defaultValue);
        return *value;
    }
};

// The development switches, each read from the settings file once: library-wide.
struct DiagnosticSwitches {
    Switch assertOut{"Assert.Out", 0, {}};
    Switch assertFatal{"Assert", 0, {}};
    Switch auxEnabled{"AUXprintf", 0, {}};
    Switch auxToDebugger{"AUXprintf.AUX", 1, {}};
};
DiagnosticSwitches switches;

void lineEnd(uint16_t flags) {
    if (!(flags & kAuxNoLineEnd)) DebugOutput("\r\n");
}

} // namespace

void DebugOutput(const char *text) {
    std::fputs(text ? text : "", stderr);
    // _exit runs no stdio clean-up, so text still buffered here would be lost when AUXprintf ends
    // the program.
    std::fflush(stderr);
}

void ReportAssertion(const char *expression, const char *source, uint32_t line) {
    char text[512];
    // A longer report is cut to 511 characters and the terminator.
    std::snprintf(text, sizeof text, "%s(%lu): %s", source ? source : "",
                  static_cast<unsigned long>(line), expression ? expression : "");
    if (switches.assertOut.get() == 1) {
        DebugOutput(kAssertionCaption);
        DebugOutput(": ");
        DebugOutput(text);
        DebugOutput("\n");
    } else {
        SystemMessageBox(0, text, kAssertionCaption, MB_ICONHAND | MB_OK, HELP_NULL);
    }
    if (switches.assertFatal.get() == 1) {
        DebugOutput(kAssertionCaption);
        DebugOutput("\n");
        std::abort();
    }
}

int AUXprintf(uint16_t flags, const char *format, ...) {
    // Any nonzero value enables the output, whereas the other switches are compared with 1. At 0
    // every flag is ignored, kAuxEndTask included.
    if (switches.auxEnabled.get() == 0) return 0;
    if (flags & kAuxClearScreen)
        for (int i = 0; i < 25; ++i) DebugOutput("\r\n");
    if (flags & kAuxBeep) MessageBeep(0);
    bool toDebugger = switches.auxToDebugger.get() == 1;
    const char *shown = format ? format : "";

    char *buffer = LibNew<char>(kAuxBufferSize);
    if (!buffer) {
        MessageBeep(0);
        if (toDebugger) {
            DebugOutput(kNoMemory);
            DebugOutput("\r\n");
            // With no buffer to format into, the format string is shown as it stands, its
            // conversions unexpanded.
            DebugOutput(shown);
            lineEnd(flags);
        } else {
            SystemMessageBox(0, shown, kNoMemory, MB_ICONHAND | MB_OK, HELP_NULL);
        }
    } else {
        va_list arguments;
        va_start(arguments, format);
        // Text beyond 1023 characters is cut. A negative result is a formatting error, and an
        // empty text is then shown.
        if (std::vsnprintf(buffer, kAuxBufferSize, shown, arguments) < 0) buffer[0] = '\0';
        va_end(arguments);
        if (toDebugger) {
            DebugOutput(buffer);
            lineEnd(flags);
        } else {
            SystemMessageBox(0, buffer, "AUXprintf", MB_ICONHAND | MB_OK, HELP_NULL);
        }
        LibFree(buffer);
    }
    if (flags & kAuxEndTask) _exit(EXIT_FAILURE);
    return 0;
}

void ForgetDevelopmentSwitches() { switches = DiagnosticSwitches{}; }
