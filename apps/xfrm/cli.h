// The command line of the host: subcommands, options and exit statuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data_options.h"

enum ExitStatus : int {
    kExitSuccess = 0,
    kExitTransformError = 1, // the transform failed (parse, analysis or evaluation)
    kExitUsage = 2,          // the command line is wrong
    kExitFileError = 3,      // a file cannot be read or written, or is malformed
    kExitInterrupted = 130,  // Ctrl-C
};

enum class Command { run, check, convert };

struct CommandLine {
    Command command = Command::run;
    std::string transformPath;              // run, check: the transform file ("-" = stdin)
    std::optional<std::string> transformText; // run, check: -e
    std::string dataPath;                   // run: -d ("-" = stdin), "" = an empty worksheet
    std::string outputPath;                 // run: -o, "" or "-" = standard output
    bool titleRow = true;                   // run: not --no-header
    uint16_t units = 0;                     // run, convert: -u; 0 = not given
    uint16_t columns = 0;                   // run: --columns; 0 = from the data
    uint32_t rows = 0;                      // run: --rows; 0 = the data's, at least 32767
    bool watch = false;                     // run: --watch
    DataOptions data;                       // run: the data's dialect, titles, output format
    std::string inputPath;                  // convert: IN
    std::string convertedPath;              // convert: OUT
};

// Parses the arguments into out. Returns -1 when a command should run; otherwise the exit
// status, after printing the help or version (0) or a one-line hint (kExitUsage).
int ParseCommandLine(int argc, char **argv, CommandLine *out);

// A usage error found after parsing: prints the hint and returns kExitUsage.
int UsageError(const std::string &message, const char *command);
