// xfrm: the command-line host of the transform library. Runs transforms over worksheets
// kept in CSV files, checks transforms and converts transform files.
#include <cstdio>
#include <new>

#include "cli.h"
#include "commands.h"
#include "report.h"
#include "trace.h"

namespace {
int runCommand(const CommandLine &line) {
    switch (line.command) {
    case Command::run: return RunCommand(line);
    case Command::check: return CheckCommand(line);
    case Command::convert: return ConvertCommand(line);
    }
    return kExitUsage;
}
} // namespace

int main(int argc, char **argv) {
    CommandLine line;
    if (int status = ParseCommandLine(argc, argv, &line); status >= 0) return status;
    InstallInterruptHandler();
    int status = kExitUsage;
    // Running out of memory anywhere in the host ends the command: its owners have removed
    // what it was writing, and nothing was written to standard output before the end.
    try {
        status = runCommand(line);
    } catch (const std::bad_alloc &) {
        std::fputs("xfrm: Out of memory\n", stderr);
        return kExitFileError;
    }
    if (status != kExitInterrupted) return status;
    // Stopped while reading or writing: said as a stopped evaluation says it.
    if (!StopReported()) ReportFailure("Evaluation terminated at user request");
    return FinishInterrupted();
}
