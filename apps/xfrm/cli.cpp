// The command line, parsed with CLI11; its own exit codes are mapped to ours.
#include "cli.h"

#include <cstdio>
#include <iostream>
#include <map>

#include <CLI/CLI.hpp>

#include "dw.h"
#include "xfrm.h"

#ifndef XFRM_VERSION
// Only a fallback for builds that define no XFRM_VERSION. A definition must be a string literal,
// because --version joins it to "xfrm " as adjacent literals.
#define XFRM_VERSION "0"
#endif

namespace {

// The keys are in lower case because unitCode lowers the typed name before it looks it up.
const std::map<std::string, uint16_t> kUnitNames = {
    {"degrees", TRIG_DEGREES}, {"radians", TRIG_RADIANS}, {"grad", TRIG_GRADS}};

// Unit names in any letter case become their codes.
std::string unitCode(std::string &value) {
    auto found = kUnitNames.find(CLI::detail::to_lower(value));
    if (found == kUnitNames.end()) return "must be degrees, radians or grad";
    // CLI11 converts the text to the uint16_t only after this, so the code goes back as decimal
    // digits. An empty return means accepted; other text is the error shown.
    value = std::to_string(found->second);
    return {};
}

void addUnitOption(CLI::App *command, uint16_t *units, const char *help) {
    // The validator is attached with transform, not check: check runs it on a copy, so the code
    // would be lost and "degrees" would then fail to convert to a number.
    command->add_option("-u,--units", *units, help)
        ->transform(CLI::Validator(unitCode, ""))
        ->option_text("degrees|radians|grad");
}

// Neither argument is marked required, since CLI11 would then demand both; ParseCommandLine tests
// afterwards that exactly one was given.
void addTransformArguments(CLI::App *command, CommandLine *out) {
    command
        ->add_option("TRANSFORM", out->transformPath,
                     "the transform: a transform file (.xfm) or plain text; - reads standard "
                     "input")
        ->type_name("FILE");
    command
        ->add_option("-e,--execute", out->transformText,
                     "the transform text itself, instead of a file")
        ->type_name("TEXT");
}

// Line ends become blanks before the trimming, so a trailing one goes too: "a\nb\n" gives "a b".
std::string oneLine(std::string text) {
    for (char &c : text)
        if (c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

} // namespace

int UsageError(const std::string &message, const char *command) {
    // With a command the hint reads 'xfrm run --help'; with null it reads 'xfrm --help'.
    std::fprintf(stderr, "xfrm: %s (see 'xfrm %s%s--help')\n", oneLine(message).c_str(),
                 command ? command : "", command ? " " : "");
    return kExitUsage;
}

// The options are bound straight to the fields of out, so parsing fills them as it goes and out
// can be partly filled when an error status is returned. What CLI11 cannot express, the choice
// between a transform file and -e and the single use of standard input, is tested after the parse.
int ParseCommandLine(int argc, char **argv, CommandLine *out) {
    CLI::App app{"Runs transforms of the transform language over worksheets kept in CSV "
                 "files, checks them, and converts transform files.",
                 "xfrm"};
    app.set_version_flag("--version", "xfrm " XFRM_VERSION);
    // Exactly one subcommand must be named. The choice of out->command below relies on it: when
    // neither run nor check was parsed, it was convert.
    app.require_subcommand(1);
    app.footer("Exit status: 0 success, 1 the transform failed, 2 wrong usage, 3 a file "
               "cannot be read or written or is malformed, 130 interrupted.");

    CLI::App *run = app.add_subcommand("run", "run a transform over a worksheet");
    addTransformArguments(run, out);
    run->add_option("-d,--data", out->dataPath,
                    "the worksheet to read: CSV or tab-separated text (- = standard input; "
                    "default: standard input when it is no terminal, else an empty worksheet)")
        ->type_name("FILE");
    run->add_option("-o,--output", out->outputPath,
                    "where to write the resulting worksheet (default: standard output)")
        ->type_name("FILE");
    // A callback is needed because the flag turns a field off; a bool bound directly would be set
    // to true.
    run->add_flag("--no-header", [out](std::int64_t) { out->titleRow = false; },
                  "the data has no title row, and none is written");
    addUnitOption(run, &out->units, "the angle unit; overrides a transform file's own");
    // The range refuses 0, so 0 in out->columns keeps its meaning of "not given"; the same holds
    // for --rows.
    run->add_option("--columns", out->columns,
                    "the worksheet's number of columns, 1 to 32767 (default: 256, or more "
                    "for wider data)")
        ->check(CLI::Range(1, DW_MAX_COLUMNS))
        ->option_text("N");
    // The upper bound is cast so that both arguments of Range have one type, as its template
    // needs.
    run->add_option("--rows", out->rows,
                    "the worksheet's number of rows, 1 to 2147483647 (default: as many as "
                    "the data has, at least 32767)")
        ->check(CLI::Range(1u, static_cast<uint32_t>(DW_MAX_ROWS_WIDE)))
        ->option_text("N");
    run->add_flag("--watch", out->watch, "print the trace of the evaluation to standard error");
    AddDataOptions(run, &out->data);

    CLI::App *check = app.add_subcommand(
        "check", "parse and analyse a transform only; report every error found with its place");
    addTransformArguments(check, out);

    CLI::App *convert = app.add_subcommand(
        "convert", "write a transform file (.xfm) from plain text, or plain text from a .xfm");
    convert->add_option("IN", out->inputPath, "the file to read (- = standard input)")
        ->required()
        ->type_name("FILE");
    convert->add_option("OUT", out->convertedPath, "the file to write (- = standard output)")
        ->required()
        ->type_name("FILE");
    // Left at 0, the unit is settled by ConvertCommand: the input file's own, else degrees.
    addUnitOption(convert, &out->units, "the angle unit written into a transform file");

    try {
        // CallForHelp derives from ParseError, so its handler must stand first or help would be
        // treated by the general one.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        // The whole help, with every command's options, when no command was named.
        std::cout << (app.get_subcommands().empty() ? app.help("", CLI::AppFormatMode::All)
                                                    : app.help());
        return kExitSuccess;
    } catch (const CLI::ParseError &e) {
        // A success code here is a request such as --version: app.exit prints its text, and the
        // status is 0.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(e);
            return kExitSuccess;
        }
        // The list holds the command named before the error, so the hint points to that command's
        // help; it is empty when the error came before any command.
        auto selected = app.get_subcommands();
        return UsageError(e.what(), selected.empty() ? nullptr : selected[0]->get_name().c_str());
    }

    if (run->parsed()) out->command = Command::run;
    else if (check->parsed()) out->command = Command::check;
    else out->command = Command::convert;

    // For convert this holds "check", but the tests that use it exclude convert.
    const char *name = out->command == Command::run ? "run" : "check";
    if (out->command != Command::convert && out->transformPath.empty() && !out->transformText)
        return UsageError("no transform given: name a file or use -e", name);
    if (out->command != Command::convert && !out->transformPath.empty() && out->transformText)
        return UsageError("a transform file and -e cannot be given together", name);
    if (out->command == Command::run && out->transformPath == "-" && out->dataPath == "-")
        return UsageError("the transform and the data cannot both come from standard input; "
                          "name a transform file, use -e, or give the data with -d FILE",
                          "run");
    // No exit status is negative, so main takes this as the sign to go on and run the command.
    return -1;
}
