// Runs a built program as the tests of the hosts do: in a folder of its own, with a
// settings folder and the C locale, standard input from given bytes, standard output and
// error captured. Header-only, for every suite that runs the programs.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

struct ProgramOutcome {
    int status = -1; // exit status; 128 + the signal when killed
    std::string out;
    std::string err;
};

struct ProgramSetup {
    std::filesystem::path folder;   // working folder, also for the captured streams
    std::filesystem::path settings; // XFRM_SETTINGS_DIR
    std::string input;              // standard input
    std::function<bool()> prelude;  // run in the child first; false ends it with 125
    std::string path;               // PATH, when not empty
    bool mergeErrors = false;       // standard error into standard output
};

inline std::string SlurpFile(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline ProgramOutcome RunProgram(const std::string &program, const std::vector<std::string> &args,
                                 const ProgramSetup &setup) {
    const std::filesystem::path in = setup.folder / ".stdin", out = setup.folder / ".stdout",
                                err = setup.folder / ".stderr";
    std::ofstream(in, std::ios::binary) << setup.input;
    pid_t child = fork();
    if (child == 0) {
        if (chdir(setup.folder.c_str()) != 0) _exit(126);
        if (setup.prelude && !setup.prelude()) _exit(125);
        dup2(open(in.c_str(), O_RDONLY), 0);
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        if (setup.mergeErrors) dup2(1, 2);
        else dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        setenv("XFRM_SETTINGS_DIR", setup.settings.c_str(), 1);
        setenv("LC_ALL", "C", 1);
        if (!setup.path.empty()) setenv("PATH", setup.path.c_str(), 1);
        std::vector<char *> argv{const_cast<char *>(program.c_str())};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int raw = 0;
    waitpid(child, &raw, 0);
    ProgramOutcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    outcome.out = SlurpFile(out);
    if (!setup.mergeErrors) outcome.err = SlurpFile(err);
    return outcome;
}
