// xfrm check: parses and analyses a transform without running it, and reports every
// error found with its place.
#include <string>

#include "commands.h"
#include "report.h"
#include "session.h"
#include "transform_source.h"
#include "xfrm.h"

namespace {

// The parser stops at its first syntax error; parsing goes on from the line after it,
// so one check finds the syntax errors of many lines. Enough is enough.
constexpr int kMaxReported = 20;

// The text from line `first` on (lines of a CR LF text).
std::string textFromLine(const std::string &text, std::size_t first) {
    std::size_t start = 0;
    for (std::size_t n = 0; n < first && start != std::string::npos; ++n) {
        start = text.find("\r\n", start);
        if (start != std::string::npos) start += 2;
    }
    return start == std::string::npos ? std::string() : text.substr(start);
}

} // namespace

int CheckCommand(const CommandLine &line) {
    LibrarySession session;
    std::string error;
    if (!session.open(&error)) {
        ReportFailure(error);
        return kExitTransformError;
    }
    TransformSource source;
    SourceStatus loaded = line.transformText ? LoadTransformText(*line.transformText, &source)
                                             : LoadTransformFile(line.transformPath, &source);
    if (!loaded.ok) {
        ReportFailure(loaded.message);
        return kExitFileError;
    }
    EVSETUPFORSCALARS();

    int reported = 0;
    std::size_t firstLine = 0;
    const std::size_t lineCount = LineList(source.text).count();
    while (reported < kMaxReported) {
        std::string rest = textFromLine(source.text, firstLine);
        if (EVPARSEMULTILINESTRING(rest.c_str()) == 0) break;
        uint16_t code = 0;
        EVEXAMINEERROR(nullptr, &code, nullptr);
        ++reported;
        // Only a syntax error records where it was found.
        if (code != 33803) {
            ReportTransformError(session, source, nullptr);
            break;
        }
        ErrorPlace place = RecordedPlace();
        place.line += static_cast<unsigned>(firstLine);
        ReportTransformError(session, source, &place);
        firstLine = place.line + 1;
        if (firstLine >= lineCount) break;
    }
    if (reported == 0 && EVANALYSETABLE() != 0) {
        ReportTransformError(session, source, nullptr);
        ++reported;
    }
    EVCLEANUP();
    return reported ? kExitTransformError : kExitSuccess;
}
