// Diagnostic outputs for development: assertion reports and a printf to the debugger
// output (standard error), switched by section "Development" of "VELMOR.INI".
#pragma once

#include <cstdint>

// AUXprintf flags.
enum : uint16_t {
    kAuxNoLineEnd = 0x0001,  // no carriage return and line feed after the text
    kAuxBeep = 0x0002,
    kAuxClearScreen = 0x0004, // 25 empty lines first
    kAuxEndTask = 0x8000,     // end the program after the output
};

// Reports "source(line): expression" (null texts count as empty) on the debugger output
// when "Assert.Out" is 1, else in a box captioned "Assertion Failed"; then, when "Assert"
// is 1, ends the program with the fatal exit "Assertion Failed".
void ReportAssertion(const char *expression, const char *source, uint32_t line);

// When "AUXprintf" is 1, formats into a 1024-character buffer and writes it to the
// debugger output ("AUXprintf.AUX" 1, the default) or shows it in a box. Returns 0.
int AUXprintf(uint16_t flags, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Writes text to the debugger output.
void DebugOutput(const char *text);

// Forgets the switches read so far; the next use reads them again (tests).
void ForgetDevelopmentSwitches();
