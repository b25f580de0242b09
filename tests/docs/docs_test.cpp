// Runs every example of the user's guide (docs/language.md), every bundled example
// transform (examples/), the example script and the README's quick tour through the
// built xfrm program, and compares what it prints with what the documents say.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/builtin_table.h"
#include "support_files/context_fixture.h"
#include "support_files/program_run.h"
#include "xfrm.h"

namespace {

namespace fs = std::filesystem;

const char kProgram[] = XFRM_BINARY_DIR "/bin/xfrm";
// kGuide and kExamples are built from this path. Objects at namespace scope in one source file are
// initialised from top to bottom, so it has to stay above them.
const fs::path kSources = XFRM_SOURCE_DIR;

// Binary mode keeps each byte as it is, since the results are compared exactly. A file that can't
// be opened reads as an empty string.
std::string slurp(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so the bytes are flushed and the file closed when the statement ends,
// before a program is started to read it.
void spit(const fs::path &file, const std::string &bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// ---- Fenced blocks of a Markdown text ----

struct Fence {
    std::string kind;                 // the first word after the opening backticks
    std::vector<std::string> options; // the other words
    std::string body;                 // the lines inside, each ended by a line feed
    int line = 0;                     // 1-based line of the opening fence
};

std::vector<std::string> words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Only a line that begins with three backticks counts as a fence; an indented one is plain text.
// An opening line such as "```xfrm a b" gives the kind "xfrm" and the options "a" and "b". A block
// that is never closed runs to the end of the text.
std::vector<Fence> fencesOf(const std::string &markdown) {
    std::vector<Fence> fences;
    std::istringstream in(markdown);
    std::string line;
    // Points into the vector, where push_back may move the elements. That can't leave it dangling,
    // because a fence is added only while this is null and the address is taken after the push.
    Fence *open = nullptr;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind("```", 0) != 0) {
            if (open) open->body += line + "\n";
            continue;
        }
        // Inside a block the next line of backticks closes it, whatever words follow them.
        if (open) {
            open = nullptr;
            continue;
        }
        std::vector<std::string> info = words(line.substr(3));
        Fence fence;
        fence.line = number;
        if (!info.empty()) {
            fence.kind = info.front();
            fence.options.assign(info.begin() + 1, info.end());
        }
        fences.push_back(fence);
        open = &fences.back();
    }
    return fences;
}

// ---- Running the program ----

using Outcome = ProgramOutcome;
using RunSetup = ProgramSetup;

Outcome runProgram(const std::string &program, const std::vector<std::string> &args,
                   const RunSetup &setup) {
    return RunProgram(program, args, setup);
}

// A fresh temporary folder with an empty settings folder in it, removed at the end.
class Scratch {
public:
    Scratch() {
        // mkdtemp writes the final name over the X's in pattern, so folder_ is set from it
        // afterwards. If it fails, folder_ stays empty and ok() returns false.
        std::string pattern = (fs::temp_directory_path() / "xfrm-docs-XXXXXX").string();
        if (mkdtemp(pattern.data())) folder_ = pattern;
        fs::create_directory(settings());
    }
    ~Scratch() {
        // The overload with an error code keeps remove_all from throwing out of the destructor.
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }
    // A copy would remove the same folder a second time, while the other object might still be
    // using it.
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    bool ok() const { return !folder_.empty(); }
    const fs::path &folder() const { return folder_; }
    fs::path settings() const { return folder_ / "settings"; }
    RunSetup setup() const {
        RunSetup setup;
        setup.folder = folder_;
        setup.settings = settings();
        return setup;
    }

private:
    fs::path folder_;
};

// ---- The guide's examples ----

const fs::path kGuide = kSources / "docs" / "language.md";

// An xfrm block, the csv block before it if any, and the output or error block after it.
struct GuideExample {
    int line = 0;
    bool hasData = false;
    std::string data;
    std::vector<std::string> options; // words for `xfrm run`, or "decimal-comma"
    std::string transform;
    bool fails = false; // an error block: the run fails and this is standard error
    std::string expected;
};

// Failures name the example by its place, not by its bytes.
void PrintTo(const GuideExample &example, std::ostream *os) {
    *os << "docs/language.md line " << example.line;
}

// Faults in the guide's own layout, such as an example without its expected output.
struct GuideLayout {
    std::vector<GuideExample> examples;
    std::vector<std::string> faults;
};

// Walks the fences once, holding a csv block until the next xfrm block takes it. For csv, xfrm,
// output, xfrm, output, the first example gets the data and the second has none. Layout faults are
// collected instead of asserted, because this also supplies the parameters of a test suite,
// outside a test body.
GuideLayout readGuide() {
    GuideLayout layout;
    std::vector<Fence> fences = fencesOf(slurp(kGuide));
    // Points into fences, which no longer changes here. The text is copied into the example, so
    // nothing refers to fences after the return.
    const Fence *data = nullptr;
    for (std::size_t i = 0; i < fences.size(); ++i) {
        const Fence &f = fences[i];
        auto fault = [&](const std::string &why) {
            layout.faults.push_back("line " + std::to_string(f.line) + ": " + why);
        };
        if (f.kind == "csv") {
            // The csv block is kept even when a fault is noted, so a later xfrm block still gets
            // it.
            if (i + 1 >= fences.size() || fences[i + 1].kind != "xfrm")
                fault("a csv block must come right before an xfrm block");
            data = &f;
            continue;
        }
        // The xfrm step has already taken this block by looking one ahead; here only its place is
        // checked. A second output block after the same xfrm block is therefore a fault.
        if (f.kind == "output" || f.kind == "error") {
            if (i == 0 || fences[i - 1].kind != "xfrm")
                fault("an " + f.kind + " block must come right after an xfrm block");
            continue;
        }
        if (f.kind != "xfrm") continue;
        // The bound is tested first, so an xfrm block at the very end of the guide doesn't read
        // past the last fence.
        if (i + 1 >= fences.size() ||
            (fences[i + 1].kind != "output" && fences[i + 1].kind != "error")) {
            fault("an xfrm block needs an output or error block after it");
            // Without this, the data of the skipped example would pass to the next one.
            data = nullptr;
            continue;
        }
        GuideExample example;
        example.line = f.line;
        example.options = f.options;
        example.transform = f.body;
        if (data) {
            example.hasData = true;
            example.data = data->body;
        }
        example.fails = fences[i + 1].kind == "error";
        example.expected = fences[i + 1].body;
        layout.examples.push_back(example);
        data = nullptr;
    }
    return layout;
}

// Drops the layout faults; EveryExampleHasItsExpectedOutput reads the guide again and reports
// them.
std::vector<GuideExample> guideExamples() { return readGuide().examples; }

class GuideExampleTest : public ::testing::TestWithParam<GuideExample> {};

TEST_P(GuideExampleTest, PrintsWhatTheGuideShows) {
    const GuideExample &example = GetParam();
    Scratch scratch;
    ASSERT_TRUE(scratch.ok());
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    RunSetup setup = scratch.setup();

    std::vector<std::string> args{"run"};
    for (const std::string &option : example.options) {
        // This word isn't passed to the program. It becomes a settings file with a comma as the
        // decimal sign and a semicolon as the list separator, written before the run so that the
        // program can find it.
        if (option == "decimal-comma")
            spit(setup.settings / "win.ini", "[Intl]\nsDecimal=,\nsList=;\n");
        else
            args.push_back(option);
    }
    if (example.hasData) {
        spit(scratch.folder() / "data.csv", example.data);
        // The name is relative, so it relies on the program running in the scratch folder that
        // setup names.
        args.insert(args.end(), {"-d", "data.csv"});
    } else {
        args.push_back("--no-header");
    }
    args.insert(args.end(), {"-e", example.transform});

    Outcome outcome = runProgram(kProgram, args, setup);
    SCOPED_TRACE("docs/language.md, the example at line " + std::to_string(example.line) +
                 ":\n" + example.transform);
    // Both kinds of example check both streams in full, so a stray warning fails a good example
    // and partial output fails an error example.
    if (example.fails) {
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, example.expected);
    } else {
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, example.expected);
        EXPECT_EQ(outcome.err, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideExampleTest, ::testing::ValuesIn(guideExamples()),
                         [](const ::testing::TestParamInfo<GuideExample> &info) {
                             // Test names must be unique and hold only letters, digits and
                             // underscores. No two blocks open on the same line, so the line
                             // number serves.
                             return "line_" + std::to_string(info.param.line);
                         });

TEST(Guide, EveryExampleHasItsExpectedOutput) {
    GuideLayout layout = readGuide();
    for (const std::string &fault : layout.faults) ADD_FAILURE() << fault;
    // Guards against a guide that can't be read or parsed: the list would then be empty, with no
    // fault to report.
    EXPECT_GE(layout.examples.size(), 30u) << "the guide's examples were not found";
}

// The cast is needed because std::isalnum is undefined for a negative char, which bytes outside
// ASCII can be.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether `text` calls `name`: the name as a whole word, in any letter case, before "(".
bool calls(const std::string &text, const std::string &name) {
    // Only the text is lowered, so name must already be in lower case to be found.
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Looking for "sin" in "asin(1) + sin (2)", the first hit is refused because "a" stands before
    // it. The search goes on one character later, and the second hit counts once the space before
    // "(" is skipped.
    for (std::size_t at = lower.find(name); at != std::string::npos;
         at = lower.find(name, at + 1)) {
        std::size_t after = at + name.size();
        if (at > 0 && isNameChar(lower[at - 1])) continue;
        while (after < lower.size() && lower[after] == ' ') ++after;
        if (after < lower.size() && lower[after] == '(') return true;
    }
    return false;
}

TEST(Guide, ShowsEveryBuiltinInACheckedExample) {
    // Error examples are left out, so a builtin that appears only in a failing call still counts
    // as not shown.
    std::string transforms;
    for (const GuideExample &example : guideExamples())
        if (!example.fails) transforms += example.transform;
    for (int i = 0; i < kBuiltinCount; ++i)
        EXPECT_TRUE(calls(transforms, BuiltinTable[i].name))
            << "no example of the guide calls " << BuiltinTable[i].name;
}

// The library's own message texts, so that the guide quotes what users really see.
class GuideMessages : public ContextTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.ok());
        // Set before the base class sets up, so that settings looked up from then on come from the
        // scratch folder and not from the user's own.
        setenv("XFRM_SETTINGS_DIR", scratch.settings().c_str(), 1);
        ContextTest::SetUp();
    }
    // Raises the code without an argument, reads the text back and clears the error again, so that
    // one code doesn't carry over to the next. The buffer starts empty, so a code that yields no
    // text returns an empty string.
    static std::string messageOf(uint16_t code) {
        EVAPPFLAGERROR(0, code, nullptr);
        char message[256] = "";
        EVGETERRORVALUES(nullptr, nullptr, nullptr, 0, message, sizeof message, nullptr, 0);
        EVFLAGERROR(0, 0, nullptr);
        return message;
    }
    Scratch scratch;
};

TEST_F(GuideMessages, ExplainsEveryMessageAUserCanMeet) {
    // What the library records in a run, and what the transform file reader returns.
    const uint16_t codes[] = {33793, 33794, 33795, 33796, 33797, 33798, 33799, 33800,
                              33801, 33802, 33803, 33805, 33806, 33807, 33809, 33810,
                              33811, 33812, 33821, 33822, 33823, 33824, 33827, 33828,
                              33831, 33836, 33837, 33841, 33844};
    const std::string guide = slurp(kGuide);
    for (uint16_t code : codes) {
        std::string message = messageOf(code);
        // Has to stop the test here, because back() below is undefined on an empty string.
        ASSERT_FALSE(message.empty()) << code;
        // The guide writes the argument as an ellipsis and leaves out a final full stop.
        for (std::size_t at; (at = message.find("%s")) != std::string::npos;)
            message.replace(at, 2, "\xE2\x80\xA6");
        if (message.back() == '.') message.pop_back();
        // The text is searched for byte by byte, so the guide must keep each message on one line;
        // wrapping it in the middle breaks the match.
        EXPECT_NE(guide.find(message), std::string::npos)
            << "the guide does not explain message " << code << ": " << message;
    }
}

// ---- The bundled examples ----

const fs::path kExamples = kSources / "examples";

// Directory order is unspecified, so sorting keeps the order of the tests the same from run to
// run. A folder that can't be read gives an empty list instead of an exception.
std::vector<std::string> exampleTransforms() {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(kExamples, ignored))
        if (entry.path().extension() == ".xfm") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ExampleTransformTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ExampleTransformTest, PassesTheCheckAndGivesItsRecordedResult) {
    const std::string name = GetParam();
    const fs::path expected = kExamples / "results" / (name + ".csv");
    ASSERT_TRUE(fs::exists(expected)) << "no recorded result for " << name;
    Scratch scratch;
    ASSERT_TRUE(scratch.ok());
    Outcome outcome = runProgram(kProgram,
                                 {"run", "-d", (kExamples / "sensor-log.csv").string(),
                                  (kExamples / (name + ".xfm")).string()},
                                 scratch.setup());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out, slurp(expected));

    // The check gets the transform alone, without the data file, and must stay silent on both
    // streams.
    Outcome checked = runProgram(kProgram, {"check", (kExamples / (name + ".xfm")).string()},
                                 scratch.setup());
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_EQ(checked.out + checked.err, "");
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTransformTest, ::testing::ValuesIn(exampleTransforms()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             // The file stem becomes part of the test name, so the .xfm files may
                             // use only letters, digits and underscores in their names.
                             return info.param;
                         });

// The reverse of the check in ExampleTransformTest, which fails for a transform without a result;
// this one finds a result left behind after its transform was renamed or removed.
TEST(Examples, EveryRecordedResultBelongsToATransform) {
    std::vector<std::string> transforms = exampleTransforms();
    // With no transforms found, the parameterised tests would have nothing to run, so a minimum is
    // asked for here. "smooth" is named because the script test below compares with its recorded
    // result.
    EXPECT_GE(transforms.size(), 5u);
    EXPECT_NE(std::find(transforms.begin(), transforms.end(), "smooth"), transforms.end());
    for (const auto &entry : fs::directory_iterator(kExamples / "results")) {
        std::string stem = entry.path().stem().string();
        EXPECT_NE(std::find(transforms.begin(), transforms.end(), stem), transforms.end())
            << entry.path() << " has no transform";
    }
}

TEST(Examples, TheScriptOfMakeRunPrintsTheSmoothedLog) {
    Scratch scratch;
    ASSERT_TRUE(scratch.ok());
    // Run as `make run` runs it, by its own first line.
    Outcome outcome = runProgram((kSources / "scripts" / "run-example.sh").string(),
                                 {XFRM_BINARY_DIR}, scratch.setup());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, slurp(kExamples / "results" / "smooth.csv"));
}

// ---- The README's quick tour ----

// The console blocks of the section: "$ command" lines, each followed by its output.
struct TourCommand {
    int line = 0;
    std::string command;
    std::string expected;
};

// Returns an empty list when the section is absent, which the test reports through its minimum
// count.
std::vector<TourCommand> tourCommands() {
    std::string readme = slurp(kSources / "README.md");
    std::size_t start = readme.find("\n## A quick tour");
    if (start == std::string::npos) return {};
    // Searching from start + 1 steps past the section's own title. In the last section end is
    // npos, and substr then simply runs to the end of the text.
    std::size_t end = readme.find("\n## ", start + 1);
    // The section starts with the line end before its title.
    const int before = static_cast<int>(std::count(readme.begin(), readme.begin() + start, '\n'));
    std::vector<TourCommand> commands;
    for (const Fence &fence : fencesOf(readme.substr(start, end - start))) {
        if (fence.kind != "console") continue;
        std::istringstream in(fence.body);
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            // Other lines go to the latest command, even one from an earlier block; those before
            // the first command are dropped.
            if (line.rfind("$ ", 0) == 0)
                commands.push_back({before + fence.line + n, line.substr(2), ""});
            else if (!commands.empty())
                commands.back().expected += line + "\n";
        }
    }
    return commands;
}

TEST(Readme, QuickTourCommandsPrintWhatTheTourShows) {
    std::vector<TourCommand> commands = tourCommands();
    ASSERT_GE(commands.size(), 5u) << "the README has no quick tour";
    // The tour runs from the top of the sources; a copy of the examples keeps any file it
    // writes in the temporary folder.
    Scratch scratch;
    ASSERT_TRUE(scratch.ok());
    fs::copy(kExamples, scratch.folder() / "examples", fs::copy_options::recursive);
    RunSetup setup = scratch.setup();
    const char *path = std::getenv("PATH");
    // The built program's folder comes first, so the tour's plain command name finds this build
    // before an installed one.
    setup.path = std::string(XFRM_BINARY_DIR "/bin:") + (path ? path : "/usr/bin:/bin");
    // A console block shows a single stream, so error text is compared as part of the output.
    setup.mergeErrors = true;
    for (const TourCommand &command : commands) {
        SCOPED_TRACE("README.md line " + std::to_string(command.line) + ": " + command.command);
        // Each command gets its own shell, so a variable or a change of folder doesn't last, but
        // files do: the commands share one folder and must run in the order of the tour. The exit
        // status isn't compared, so the tour may show a command that fails.
        Outcome outcome = runProgram("/bin/sh", {"-c", command.command}, setup);
        EXPECT_EQ(outcome.out, command.expected);
    }
}

} // namespace
