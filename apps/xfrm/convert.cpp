// xfrm convert: a transform file (.xfm) from plain text, or plain text from a .xfm.
#include <string>

#include "commands.h"
#include "apps/common/file_io.h"
#include "report.h"
#include "session.h"
#include "transform_source.h"
#include "xfrm.h"

namespace {

bool isStandardStream(const std::string &path) { return path == "-"; }

int writePlainText(const std::string &path, const std::string &text) {
    std::string error;
    if (isStandardStream(path)) {
        if (WriteStandardOutput(text, &error)) return kExitSuccess;
        ReportFailure("standard output: " + error);
        return kExitFileError;
    }
    ReplacementFile output(path);
    if (output.open(&error) && output.write(text, &error) && output.commit(&error))
        return kExitSuccess;
    ReportFailure(path + ": " + error);
    return kExitFileError;
}

// The library's writer creates the temporary file by name; the rename makes it the target.
int writeTransformFile(LibrarySession &session, const std::string &path,
                       const std::string &text) {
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
