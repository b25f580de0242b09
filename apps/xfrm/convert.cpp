// xfrm convert: a transform file (.xfm) from plain text, or plain text from a .xfm.
#include <string>

#include "commands.h"
#include "apps/common/file_io.h"
#include "report.h"
#include "session.h"
#include "trace.h"
#include "transform_source.h"
#include "xfrm.h"

namespace {

bool isStandardStream(const std::string &path) { return path == "-"; }

// What a transform file may hold, header included, for the reader to take it back.
constexpr std::size_t kTransformFileLimit = 65535;

int writePlainText(const std::string &path, const std::string &text) {
    std::string error;
    if (isStandardStream(path)) {
        if (WriteStandardOutput(text, &error)) return kExitSuccess;
        if (Interrupted()) return kExitInterrupted;
        ReportFailure("standard output: " + error);
        return kExitFileError;
    }
    ReplacementFile output(path);
    if (output.open(&error) && output.write(text, &error) && !Interrupted() &&
        output.commit(&error))
        return kExitSuccess;
    if (Interrupted()) return kExitInterrupted;
    ReportFailure(path + ": " + error);
    return kExitFileError;
}

// The library's writer creates the temporary file by name; the rename makes it the target.
int writeTransformFile(LibrarySession &session, const std::string &path,
                       const std::string &text) {
    // The header line, the text with CR LF line ends, and a last line end if it has none.
    const bool ended = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    const std::size_t size = 7 + text.size() + (text.empty() || ended ? 0 : 2);
    if (size > kTransformFileLimit) {
        ReportFailure(path + ": the transform file would hold " + std::to_string(size) +
                      " bytes with its CR LF line ends; a transform file holds at most " +
                      std::to_string(kTransformFileLimit));
        return kExitFileError;
    }
    ReplacementFile output(path);
    std::string error;
    if (!output.open(&error)) {
        ReportFailure(path + ": " + error);
        return kExitFileError;
    }
    output.closeDescriptor();
    session.setQuiet(true); // its box would name the temporary file
    uint16_t result = EVWRITETRANSFORMFILE(0, text.c_str(), output.temporaryPath().c_str());
    session.setQuiet(false);
    if (Interrupted()) return kExitInterrupted;
    if (result != 0) {
        ReportFailure(path + ": cannot be written");
        return kExitFileError;
    }
    if (!output.commit(&error)) {
        ReportFailure(path + ": " + error);
        return kExitFileError;
    }
    return kExitSuccess;
}

} // namespace

int ConvertCommand(const CommandLine &line) {
    const bool toTransformFile = IsTransformFileName(line.convertedPath);
    if (!toTransformFile && !IsTransformFileName(line.inputPath))
        return UsageError("one of IN and OUT must be a transform file (.xfm)", "convert");
    if (toTransformFile && isStandardStream(line.convertedPath))
        return UsageError("a transform file is written to a named file", "convert");
    if (line.units && !toTransformFile)
        return UsageError("--units applies only when writing a transform file", "convert");

    LibrarySession session;
    std::string error;
    if (!session.open(&error)) {
        ReportFailure(error);
        return kExitTransformError;
    }
    TransformSource source;
    SourceStatus loaded = LoadTransformFile(line.inputPath, &source);
    if (Interrupted()) return kExitInterrupted;
    if (!loaded.ok) {
        ReportFailure(loaded.message);
        return kExitFileError;
    }
    if (!toTransformFile) return writePlainText(line.convertedPath, ToLf(source.text));

    // The unit: the command line's, else the file's own (already set), else degrees.
    if (line.units) EVSETTRIGUNITS(line.units);
    else if (!source.unitFromFile) EVSETTRIGUNITS(TRIG_DEGREES);
    return writeTransformFile(session, line.convertedPath, source.text);
}
