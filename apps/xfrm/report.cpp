// Error reports: the library's shown error text with its place, and the host's own.
#include "report.h"

#include <cstdio>

#include <unistd.h>

#include "parse_hints.h"
#include "xfrm.h"

ErrorPlace RecordedPlace() {
    uint16_t line = 0, column = 0;
    EVPARSEERRORLOC(&line, &column);
    return {line, column};
}

namespace {

// The source line and, below it, a caret under the column; tabs are kept so that the
// caret lines up, and the continuation bytes of UTF-8 characters take no room.
void printSourceLine(std::string_view line, unsigned column) {
    std::string marker;
    for (std::size_t i = 0; i < line.size() && i < column; ++i) {
        auto byte = static_cast<unsigned char>(line[i]);
        if (byte == '\t') marker.push_back('\t');
        else if ((byte & 0xC0) != 0x80) marker.push_back(' ');
    }
    std::fprintf(stderr, "    %.*s\n    %s^\n", static_cast<int>(line.size()), line.data(),
                 marker.c_str());
}

// The shown text ends with the error's argument text and the full stop that showing adds;
// on a terminal a quoted source line stands on its own, without the stop glued to it.
void unglueFullStop(std::string *shown) {
    const char *text = nullptr;
    EVEXAMINEERROR(nullptr, nullptr, &text);
    if (!text || !*text) return;
    const std::string quoted = std::string("\n") + text + ".";
    if (shown->size() >= quoted.size() &&
        shown->compare(shown->size() - quoted.size(), quoted.size(), quoted) == 0)
        shown->pop_back();
}

} // namespace

namespace {
bool stopReported = false; // the library's stop message has been shown
} // namespace

bool StopReported() { return stopReported; }

void ReportTransformError(LibrarySession &session, const TransformSource &source,
                          const ErrorPlace *place) {
    uint16_t code = 0;
    EVEXAMINEERROR(nullptr, &code, nullptr);
    if (code == 33810) stopReported = true;
    std::string shown = session.shownError();
    if (shown.empty()) shown = "the transform failed without recording an error";
    if (::isatty(STDERR_FILENO)) unglueFullStop(&shown);
    if (place)
        std::fprintf(stderr, "%s:%u:%u: %s\n", source.name.c_str(),
                     place->line + source.lineOffset + 1, place->column + 1, shown.c_str());
    else
        std::fprintf(stderr, "%s: %s\n", source.name.c_str(), shown.c_str());
    if (place && ::isatty(STDERR_FILENO))
        printSourceLine(LineOf(source.text, place->line), place->column);
    int16_t errorClass = 0;
    EVEXAMINEERROR(&errorClass, nullptr, nullptr);
    if (place && errorClass == ERROR_PARSE) {
        std::string hint = ParseFailureHint(source.text, place->line, place->column);
        if (!hint.empty())
            std::fprintf(stderr, "%s:%u:%u: note: %s\n", source.name.c_str(),
                         place->line + source.lineOffset + 1, place->column + 1, hint.c_str());
    }
    std::fflush(stderr);
}

void ReportFailure(const std::string &message) {
    std::fprintf(stderr, "xfrm: %s\n", message.c_str());
    std::fflush(stderr);
}
