// xfrm: the command-line host of the transform library. Runs transforms over worksheets
// kept in CSV files, checks transforms and converts transform files.
#include "cli.h"
#include "commands.h"

int main(int argc, char **argv) {
    CommandLine line;
    if (int status = ParseCommandLine(argc, argv, &line); status >= 0) return status;
    switch (line.command) {
    case Command::run: return RunCommand(line);
    case Command::check: return CheckCommand(line);
    case Command::convert: return ConvertCommand(line);
    }
    return kExitUsage;
}
