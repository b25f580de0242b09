// The files installed beside the program: the manual page and the bash and zsh completions
// name every option the program has, the page renders without warnings, the completions
// load in their shells and complete subcommands, options and values.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kSources = XFRM_SOURCE_DIR;
const std::string kProgram = XFRM_BINARY_DIR "/bin/xfrm";

std::string slurp(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Standard output and error of a shell command.
std::string shell(const std::string &command) {
    std::string out;
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "(no shell)";
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Every long option of every command's help.
std::set<std::string> longOptions() {
    std::set<std::string> options;
    for (const char *command : {"run", "check", "convert"}) {
        std::string help = shell(kProgram + " " + command + " --help");
        std::regex option("--[a-z][a-z-]+");
        for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it)
            options.insert(it->str());
    }
    options.erase("--help");
    return options;
}

TEST(ShellFiles, ThePageAndTheCompletionsNameEveryOption) {
    std::set<std::string> options = longOptions();
    ASSERT_GT(options.size(), 15u);
    const std::string page = slurp(kSources / "apps/xfrm/doc/xfrm.1");
    const std::string bash = slurp(kSources / "apps/xfrm/completions/xfrm.bash");
    const std::string zsh = slurp(kSources / "apps/xfrm/completions/_xfrm");
    for (const std::string &option : options) {
        SCOPED_TRACE(option);
        std::string escaped = std::regex_replace(option, std::regex("-"), "\\-");
        EXPECT_NE(page.find(escaped), std::string::npos);
        EXPECT_NE(bash.find(option), std::string::npos);
        EXPECT_NE(zsh.find(option), std::string::npos);
    }
    for (const char *section : {".SH DESCRIPTION", ".SH OPTIONS", ".SH EXIT STATUS", ".SH EXAMPLES",
                                ".SH FILES", ".SH ENVIRONMENT"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
}

TEST(ShellFiles, ThePageRendersWithoutWarnings) {
    std::string warnings =
        shell("groff -man -ww -z " + (kSources / "apps/xfrm/doc/xfrm.1").string());
    EXPECT_EQ(warnings, "");
    std::string text = shell("MANWIDTH=80 man -l " + (kSources / "apps/xfrm/doc/xfrm.1").string());
    EXPECT_NE(text.find("xfrm - run transforms over worksheets kept in CSV files"), std::string::npos)
        << text;
}

// What bash completes for the words, the last one being completed.
std::string bashCompletes(const std::string &words) {
    const fs::path script = kSources / "apps/xfrm/completions/xfrm.bash";
    return shell("bash -c 'source /usr/share/bash-completion/bash_completion; source " +
                 script.string() + "; COMP_WORDS=(" + words +
                 "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMP_LINE=\"${COMP_WORDS[*]}\"; "
                 "COMP_POINT=${#COMP_LINE}; _xfrm; printf \"%s \" \"${COMPREPLY[@]}\"'");
}

TEST(ShellFiles, BashCompletesCommandsOptionsAndValues) {
    ASSERT_TRUE(fs::exists("/usr/share/bash-completion/bash_completion"));
    EXPECT_EQ(bashCompletes("xfrm \"\""), "run check convert --help --version ");
    EXPECT_EQ(bashCompletes("xfrm ch"), "check ");
    EXPECT_EQ(bashCompletes("xfrm run -u r"), "radians ");
    EXPECT_EQ(bashCompletes("xfrm run --to \"\""), "csv tsv json markdown ");
    EXPECT_EQ(bashCompletes("xfrm run --enc"), "--encoding ");
    EXPECT_EQ(bashCompletes("xfrm convert --"), "--help --units ");
}

TEST(ShellFiles, ZshReadsItsCompletion) {
    EXPECT_EQ(shell("zsh -n " + (kSources / "apps/xfrm/completions/_xfrm").string()), "");
    // Loaded by compinit from a folder on fpath, it is the completion of xfrm. -D: no dump
    // file, which compinit would write by renaming over its path.
    std::string loaded = shell(
        "zsh -fc 'fpath=(" + (kSources / "apps/xfrm/completions").string() +
        " $fpath); autoload -Uz compinit; compinit -u -D; print -r -- $_comps[xfrm]'");
    EXPECT_EQ(loaded, "_xfrm\n");
}

} // namespace
