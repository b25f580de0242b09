// What the commands that run the library share.
#include "commands.h"

#include <string>

#include "report.h"
#include "trace.h"

int OpenSessionAndSource(const CommandLine &line, LibrarySession *session,
                         TransformSource *source) {
    std::string error;
    if (!session->open(&error)) {
        ReportFailure(error);
        return kExitTransformError;
    }
    SourceStatus loaded = line.transformText ? LoadTransformText(*line.transformText, source)
                                             : LoadTransformFile(line.transformPath, source);
    if (Interrupted()) return kExitInterrupted; // also when the read ended as the signal came
    if (!loaded.ok) {
        ReportFailure(loaded.message);
        return kExitFileError;
    }
    return 0;
}
