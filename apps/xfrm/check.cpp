// xfrm check: parses and analyses a transform without running it, and reports every
// error found with its place.
#include "commands.h"
#include "report.h"
#include "session.h"
#include "transform_source.h"
#include "xfrm.h"

namespace {

struct CheckReports {
    LibrarySession *session;
    const TransformSource *source;
};

void reportOne(int16_t placed, void *user) {
    auto *reports = static_cast<CheckReports *>(user);
    ErrorPlace place = RecordedPlace();
    ReportTransformError(*reports->session, *reports->source, placed ? &place : nullptr);
}

} // namespace

int CheckCommand(const CommandLine &line) {
    LibrarySession session;
    TransformSource source;
    if (int status = OpenSessionAndSource(line, &session, &source)) return status;
    EVSETUPFORSCALARS();
    LineList lines(source.text);
    CheckReports reports = {&session, &source};
    uint16_t errors = EVCHECKTRANSFORMTEXT(lines.lines(), reportOne, &reports);
    EVCLEANUP();
    return errors ? kExitTransformError : kExitSuccess;
}
