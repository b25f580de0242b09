// The built xfrm program, run on fixtures in a temporary folder: its commands, options,
// exit statuses, error places and files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support_files/context_fixture.h"

namespace {

namespace fs = std::filesystem;

// XFRM_BINARY_DIR must expand to a string literal, as the path is joined while compiling. It must
// also be absolute: the child changes into the test's folder before execv, so a relative path
// would pass the check in SetUp and then not be found.
const char kProgram[] = XFRM_BINARY_DIR "/bin/xfrm";

// A status of -1 means that no exit was seen. It is also what run returns when the pseudo-terminal
// cannot be opened, so a test that expects a real status fails then.
struct Outcome {
    int status = -1; // exit status; 128 + the signal when killed
    std::string out;
    std::string err;
};

// Binary mode keeps CR LF as written, which the byte comparisons rely on. A file that cannot be
// opened gives "", the same as an empty one, so absence has to be tested with fs::exists.
std::string slurp(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Follows the shell's convention, so death by SIGKILL (9) gives 137. A program that exits with 130
// and one killed by SIGINT (2) give the same number; a test that must tell them apart needs
// further evidence.
int exitStatus(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Two views of the library meet here: run starts the built program in a child process, while
// libraryPlace calls the library inside the test process, in the context that ContextTest sets up.
// Expected error places can thus come from the library instead of being written into the tests.
class Program : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        // mkdtemp replaces the X's in place, so it needs a writable buffer, and folder may be set
        // only after the call.
        std::string pattern = (fs::temp_directory_path() / "xfrm-cli-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        fs::create_directory(folder / "settings");
        ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    }
    void TearDown() override {
        fs::remove_all(folder);
        ContextTest::TearDown();
    }

    fs::path file(const std::string &name) const { return folder / name; }
    // The stream is a temporary that dies at the end of its statement, so the bytes are flushed
    // and the file is closed before a child can read it. Binary mode leaves the line ends to the
    // caller.
    std::string put(const std::string &name, const std::string &bytes) const {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    }

    // Runs the program in the folder with fixed settings and the C locale; standard input
    // from `input`, standard error into a terminal when asked.
    Outcome run(const std::vector<std::string> &args, const std::string &input = "",
                bool terminalErrors = false) {
        // Every run reuses these names, so the texts are copied into the Outcome before the next
        // run truncates the files.
        const fs::path in = folder / ".stdin", out = folder / ".stdout", err = folder / ".stderr";
        std::ofstream(in, std::ios::binary) << input;
        int master = -1, slave = -1;
        if (terminalErrors && openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};
        pid_t child = fork();
        if (child == 0) {
            // Failures before the program starts leave through _exit, which skips the test
            // process's exit handlers and does not flush its copied stream buffers a second time.
            // 126 and 127 lie outside the statuses the tests expect, so they show up as failures.
            if (chdir(folder.c_str()) != 0) _exit(126);
            int fdIn = open(in.c_str(), O_RDONLY);
            int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // Only standard error becomes the terminal; input and output stay files, so a test
            // sees the effect of that one stream alone.
            int fdErr = terminalErrors ? slave : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fdIn, 0);
            dup2(fdOut, 1);
            dup2(fdErr, 2);
            setenv("XFRM_SETTINGS_DIR", (folder / "settings").c_str(), 1);
            setenv("LC_ALL", "C", 1);
            // execv takes pointers to non-const char but does not write through them. The pointers
            // borrow from args, which outlives the call, and the list must end with a null
            // pointer.
            std::vector<char *> argv{const_cast<char *>(kProgram)};
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(kProgram, argv.data());
            _exit(127);
        }
        Outcome outcome;
        if (terminalErrors) {
            // The parent's copy of the slave end has to go first: reading the master ends only
            // when no process holds the slave open any more. On Linux that end arrives as an
            // error, not as 0, and the loop stops on either. Reading comes before waitpid because
            // a child facing a full terminal buffer would block and never exit.
            close(slave);
            char buffer[4096];
            ssize_t n;
            while ((n = read(master, buffer, sizeof buffer)) > 0) outcome.err.append(buffer, n);
            close(master);
        }
        int raw = 0;
        // The output files are complete only once the child has ended, so they are read after
        // this.
        waitpid(child, &raw, 0);
        outcome.status = exitStatus(raw);
        outcome.out = slurp(out);
        if (!terminalErrors) outcome.err = slurp(err);
        return outcome;
    }

    // Where the library itself records the syntax error of a text (0-based).
    static std::pair<unsigned, unsigned> libraryPlace(const std::string &crlfText) {
        // The text must fail to parse, otherwise there is no place to compare with. The place is
        // copied out before EVCLEANUP, and callers add 1 to get the positions the program prints.
        EXPECT_NE(EVPARSEMULTILINESTRING(crlfText.c_str()), 0);
        uint16_t line = 0, column = 0;
        EVPARSEERRORLOC(&line, &column);
        EVCLEANUP();
        return {line, column};
    }

    fs::path folder;
};

// ---- Help, version, usage ----

TEST_F(Program, HelpAndVersionGoToStandardOutput) {
    Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char *word : {"Usage: xfrm", "run", "check", "convert", "--data", "--units",
                             "--no-header", "--watch", "Exit status"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;

    Outcome runHelp = run({"run", "--help"});
    EXPECT_EQ(runHelp.status, 0);
    EXPECT_NE(runHelp.out.find("Usage: xfrm run"), std::string::npos);

    Outcome version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with"; the
    // other tests use the same form.
    EXPECT_EQ(version.out.rfind("xfrm ", 0), 0u) << version.out;
    EXPECT_EQ(version.out.back(), '\n');
}

TEST_F(Program, UsageErrorsExitTwoWithAOneLineHint) {
    // The file exists so that a case naming it is refused for its arguments (2) and not for a
    // missing file (3).
    put("a.txt", "x = 1\n");
    // Besides unknown words and missing arguments, these cover values out of range (0 rows, 40000
    // columns), two sources for one transform, standard input claimed twice, and conversions in
    // which neither name is a transform file.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"bogus"},
        {"run"},
        {"run", "--frobnicate", "-e", "x = 1"},
        {"run", "-u", "feet", "-e", "x = 1"},
        {"run", "--rows", "0", "-e", "x = 1"},
        {"run", "--columns", "40000", "-e", "x = 1"},
        {"run", "a.txt", "-e", "x = 1"},
        {"run", "-", "-d", "-"},
        {"check"},
        {"convert", "a.txt"},
        {"convert", "a.txt", "b.txt"},
        {"convert", "a.txt", "-u", "grad", "b.txt"},
    };
    for (const auto &args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.rfind("xfrm: ", 0), 0u) << outcome.err;
        // The first line end is also the last character, so the message is exactly one line. An
        // empty text would pass as well, since npos equals 0 - 1, but the check before this one
        // rules it out.
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
    }
}

// ---- Transform files ----

TEST_F(Program, ConvertWritesATransformFileInEachUnit) {
    // Bare line feeds and a missing final line end, so the expected bytes show both the change to
    // CR LF and the added ending.
    put("plain.txt", "x = sin(1)\ny = x * 2");
    const struct {
        std::vector<std::string> units;
        char letter;
    } cases[] = {{{}, 'D'}, {{"-u", "degrees"}, 'D'}, {{"-u", "RADIANS"}, 'R'},
                 {{"--units", "grad"}, 'G'}};
    // Each case overwrites out.xfm. The order matters: the last case leaves it in grads, and the
    // conversions after the loop expect that G.
    for (const auto &c : cases) {
        std::vector<std::string> args{"convert", "plain.txt", "out.xfm"};
        args.insert(args.end(), c.units.begin(), c.units.end());
        Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(slurp(file("out.xfm")), std::string("qrv5") + c.letter +
                                              "\r\nx = sin(1)\r\ny = x * 2\r\n");
    }
    // Back to plain text, and to another transform file keeping or changing the unit.
    EXPECT_EQ(run({"convert", "out.xfm", "back.txt"}).status, 0);
    EXPECT_EQ(slurp(file("back.txt")), "x = sin(1)\ny = x * 2\n");
    EXPECT_EQ(run({"convert", "out.xfm", "copy.xfm"}).status, 0);
    // Seven bytes are the whole header: four for the tag, one for the unit letter, two for CR LF.
    EXPECT_EQ(slurp(file("copy.xfm")).substr(0, 7), "qrv5G\r\n");
    EXPECT_EQ(run({"convert", "out.xfm", "copy.xfm", "-u", "radians"}).status, 0);
    EXPECT_EQ(slurp(file("copy.xfm")).substr(0, 7), "qrv5R\r\n");
    Outcome toStdout = run({"convert", "out.xfm", "-"});
    EXPECT_EQ(toStdout.out, "x = sin(1)\ny = x * 2\n");
    // Leftovers of the temporary files would show up here.
    int files = 0;
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(".out", 0) == 0 ||
            entry.path().filename().string().rfind(".copy", 0) == 0)
            ++files;
    EXPECT_EQ(files, 0);
}

TEST_F(Program, UnreadableOrRefusedFilesExitThreeNamingTheFile) {
    put("bad.xfm", "x = 1\r\n");
    put("qrv4.xfm", "qrv4R\r\nx = 1\r\n");
    // The 7 header bytes and 65529 spaces make 65536, the smallest size that is refused, because
    // the reader's limit is exclusive.
    put("big.xfm", "qrv5D\r\n" + std::string(65536 - 7, ' '));
    put("bigger.txt", std::string(70000, ' '));
    put("unclosed.csv", "a,b\n1,2\n\"open,3\n");
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"convert", "bad.xfm", "out.txt"}, "xfrm: bad.xfm:1: Invalid file type\n"},
        {{"check", "bad.xfm"}, "xfrm: bad.xfm:1: Invalid file type\n"},
        {{"run", "bad.xfm"}, "xfrm: bad.xfm:1: Invalid file type\n"},
        {{"convert", "big.xfm", "out.txt"}, "xfrm: big.xfm: Transform file too large\n"},
        {{"check", "bigger.txt"}, "xfrm: bigger.txt: Transform file too large\n"},
        {{"check", "missing.txt"}, "xfrm: missing.txt: No such file or directory\n"},
        {{"run", "-e", "x = 1", "-d", "unclosed.csv"},
         "xfrm: unclosed.csv:3: a quoted field is not closed\n"},
        {{"run", "-e", "x = 1", "-d", "missing.csv"},
         "xfrm: missing.csv: No such file or directory\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, 3);
        EXPECT_EQ(outcome.err, c.err);
    }
    // The refused conversions all name out.txt, so its absence shows that a failure creates no
    // output. The older qrv4 tag, in contrast, is still read.
    EXPECT_FALSE(fs::exists(file("out.txt")));
    EXPECT_EQ(run({"convert", "qrv4.xfm", "-"}).out, "x = 1\n");
}

// ---- check ----

TEST_F(Program, CheckReportsTheSyntaxErrorOnLineThreeAtItsPlace) {
    const std::string text = "x = 1\r\ny = x + 2\r\nz = y * ) 1\r\n";
    auto [line, column] = libraryPlace(text);
    ASSERT_EQ(line, 2u);
    put("t.txt", "x = 1\ny = x + 2\nz = y * ) 1\n");
    put("t.xfm", "qrv5D\r\n" + text);
    const std::string place = ":" + std::to_string(column + 1) + ": Parse failure\n"
                              "Syntax error occurred while parsing:\n\nz = y * ) 1.\n";

    Outcome plain = run({"check", "t.txt"});
    EXPECT_EQ(plain.status, 1);
    EXPECT_EQ(plain.err, "t.txt:3" + place);
    // A transform file's header is its first line.
    EXPECT_EQ(run({"check", "t.xfm"}).err, "t.xfm:4" + place);
    // CR LF, a bare CR and a missing final line end must count as the same three lines, or the
    // reported place would move.
    EXPECT_EQ(run({"check", "-"}, "x = 1\r\ny = x + 2\rz = y * ) 1").err, "<stdin>:3" + place);
    Outcome commandLine = run({"check", "-e", "x = 1\ny = x + 2\nz = y * ) 1"});
    EXPECT_EQ(commandLine.err, "<command line>:3" + place);
}

TEST_F(Program, CheckGoesOnAfterASyntaxErrorAndAnalysesACleanParse) {
    Outcome two = run({"check", "-e", "a = 1 +* 2\nb = 2\nc = ) 3\nd = 4"});
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.err.rfind("<command line>:1:", 0), 0u) << two.err;
    EXPECT_NE(two.err.find("\n<command line>:3:"), std::string::npos) << two.err;

    Outcome analysed = run({"check", "-e", "x = y + 1"});
    EXPECT_EQ(analysed.status, 1);
    // An analyzer error is placed at the use of the symbol it names.
    EXPECT_EQ(analysed.err, "<command line>:1:5: Analyzer failure\nSymbol 'y' has not been defined\n");

    Outcome clean = run({"check", "-e", "x = 1\ny = x * 2"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out + clean.err, "");
}

TEST_F(Program, OnATerminalTheSourceLineAndACaretFollow) {
    auto [line, column] = libraryPlace("x = 1\r\n\ty = 2 * ) 1");
    ASSERT_EQ(line, 1u);
    // Guards the subtraction below, which would wrap around for column 0. The caret line repeats
    // the tab, so it lines up at any tab width: column 9, where the ")" stands, gives the tab,
    // eight spaces and the caret.
    ASSERT_GE(column, 1u);
    Outcome outcome = run({"check", "-e", "x = 1\n\ty = 2 * ) 1"}, "", true);
    EXPECT_EQ(outcome.status, 1);
    // The terminal turns each line end into CR LF.
    std::string caret = "\t" + std::string(column - 1, ' ') + "^";
    EXPECT_NE(outcome.err.find("    \ty = 2 * ) 1\r\n    " + caret + "\r\n"), std::string::npos)
        << testing::PrintToString(outcome.err);
}

TEST_F(Program, OnATerminalTheQuotedLineHasNoFullStopGluedToIt) {
    Outcome outcome = run({"check", "-e", "x = 1\n\ty = 2 * ) 1"}, "", true);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("parsing:\r\n\r\n\ty = 2 * ) 1\r\n"), std::string::npos)
        << testing::PrintToString(outcome.err);
    EXPECT_EQ(outcome.err.find(") 1."), std::string::npos) << testing::PrintToString(outcome.err);
    // Not on a terminal, the text is the library's own, full stop and all.
    EXPECT_NE(run({"check", "-e", "x = 1\n\ty = 2 * ) 1"}).err.find("\ty = 2 * ) 1.\n"),
              std::string::npos);
}

// ---- run ----

const char kSensorLog[] =
    "time,level,flow,note\n"
    "0,1.5,,start\n"
    "0.25,1.625,0.1,\"a note, with a comma and more than fourteen characters\"\n"
    "0.5,,0.3333333333333333,\"quoted \"\"word\"\"\"\n"
    "0.75,inf,-inf,\"12\"\n"
    "1,1e+300,5e-324,\"two\nlines\"\n";

// The log gathers what a careless rewrite would alter: empty cells, a comma, doubled quotes and a
// line end inside quotes, a quoted "12" that must stay quoted, infinities, and numbers at the ends
// of the double range. The comparison is byte for byte.
TEST_F(Program, ARunThatChangesNothingGivesTheDataBackUnchanged) {
    put("log.csv", kSensorLog);
    put("log.tsv", "a\tb\r\n1\tx,y\r\n");
    put("bare.csv", "1,2\n3,4\n");

    Outcome toStdout = run({"run", "-e", "x = 1", "-d", "log.csv"});
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, kSensorLog);

    EXPECT_EQ(run({"run", "-e", "x = 1", "-d", "log.csv", "-o", "copy.csv"}).status, 0);
    EXPECT_EQ(slurp(file("copy.csv")), kSensorLog);
    EXPECT_EQ(run({"run", "-e", "x = 1", "-d", "log.tsv"}).out, "a\tb\r\n1\tx,y\r\n");
    // Replaces log.csv, so it must follow the runs that read the sensor log. The comma in "x,y" is
    // plain text between tabs but needs quotes between commas, while the CR LF line ends carry
    // over.
    EXPECT_EQ(run({"run", "-e", "x = 1", "-d", "log.tsv", "-o", "log.csv"}).status, 0);
    EXPECT_EQ(slurp(file("log.csv")), "a,b\r\n1,\"x,y\"\r\n");
    EXPECT_EQ(run({"run", "-e", "x = 1", "-d", "bare.csv", "--no-header"}).out, "1,2\n3,4\n");
    EXPECT_EQ(run({"run", "-e", "x = 1", "-d", "-"}, "t\n1\n").out, "t\n1\n");
    EXPECT_EQ(run({"run", "-", "-d", "bare.csv"}, "x = 1\n").out, "1,2\n3,4\n");
}

TEST_F(Program, ATransformWritesIntoTheWorksheet) {
    put("in.csv", "a,b\n1,x\n2,\n3,y\n");
    Outcome outcome = run({"run", "-e", "col(3) = col(1) * 2", "-d", "in.csv"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // The new third column has no name, hence the trailing comma in the header line, and the empty
    // cell in the second row stays empty.
    EXPECT_EQ(outcome.out, "a,b,\n1,x,2\n2,,4\n3,y,6\n");
}

TEST_F(Program, TheAngleUnitComesFromTheOptionElseTheFileElseDegrees) {
    put("rad.xfm", "qrv5R\r\ncell(1, 1) = asin(1)\r\n");
    put("deg.txt", "cell(1, 1) = asin(1)\n");
    // asin(1) is a right angle, so the number written tells which unit was in force: 90, 100 or
    // half of pi. The last case has the option override the file's R.
    const struct {
        std::vector<std::string> args;
        double right_angle;
    } cases[] = {
        {{"run", "deg.txt", "--no-header"}, 90},
        {{"run", "deg.txt", "--no-header", "-u", "grad"}, 100},
        {{"run", "rad.xfm", "--no-header"}, 1.5707963267948966},
        {{"run", "rad.xfm", "--no-header", "-u", "degrees"}, 90},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NEAR(std::stod(outcome.out), c.right_angle, 1e-12);
    }
}

TEST_F(Program, AFailedRunReportsItsPlaceAndLeavesTheOutputAlone) {
    put("in.csv", "a\n1\n");
    put("out.csv", "old contents\n");
    const std::string text = "x = 1\r\ny = 2\r\nz = y * ) 1\r\n";
    auto [line, column] = libraryPlace(text);
    put("t.txt", "x = 1\ny = 2\nz = y * ) 1\n");
    Outcome parse = run({"run", "t.txt", "-d", "in.csv", "-o", "out.csv"});
    EXPECT_EQ(parse.status, 1);
    // The column comes from the library. Its line is not asserted, only printed on failure, to
    // help explain a mismatch.
    EXPECT_EQ(parse.err.rfind("t.txt:3:" + std::to_string(column + 1) + ": Parse failure\n", 0), 0u)
        << parse.err << " line " << line;
    EXPECT_EQ(slurp(file("out.csv")), "old contents\n");

    // An evaluation error inside a loop's body points at the body's statement.
    put("loop.txt", "x = 1\nfor i in 1, 2 do\n  cell(0, i) = i\nend for\n");
    // Column 0 does not exist, so the assignment fails when evaluated, not when parsed. The
    // expected 3:3 is the third line after two spaces of indentation.
    Outcome loop = run({"run", "loop.txt", "-d", "in.csv", "-o", "out.csv"});
    EXPECT_EQ(loop.status, 1);
    EXPECT_EQ(loop.err.rfind("loop.txt:3:3: Evaluator failure\n", 0), 0u) << loop.err;
    EXPECT_EQ(slurp(file("out.csv")), "old contents\n");

    // An empty -e is a transform that was given but holds nothing, so it fails as a parse with 1
    // and not as a usage error with 2.
    Outcome empty = run({"run", "-e", ""});
    EXPECT_EQ(empty.status, 1);
    EXPECT_NE(empty.err.find("Parse failure\nNo transform to execute."), std::string::npos)
        << empty.err;
}

// cell takes the column first, then the row, both counted from 1: with 3 columns and 4 rows, (3,
// 4) is the last cell, and one step further either way fails.
TEST_F(Program, SizeWatchAndOutputProblems) {
    // The worksheet size bounds the positions a transform may use.
    const struct {
        const char *transform;
        const char *columns;
        const char *rows;
        int status;
    } sizes[] = {
        {"cell(3, 4) = 1", "3", "4", 0},
        {"cell(3, 5) = 1", "3", "4", 1},
        {"cell(4, 4) = 1", "3", "4", 1},
        {"cell(300, 2) = 1", "300", "32767", 0},
    };
    for (const auto &c : sizes) {
        SCOPED_TRACE(c.transform);
        Outcome outcome = run({"run", "-e", c.transform, "--columns", c.columns, "--rows", c.rows,
                               "--no-header"});
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
    }
    // Without --columns the limit is 256: that column works and 257 fails.
    EXPECT_EQ(run({"run", "-e", "cell(256, 1) = 1", "--no-header"}).status, 0);
    EXPECT_EQ(run({"run", "-e", "cell(257, 1) = 1", "--no-header"}).status, 1);

    // The trace goes to standard error, so standard output still holds nothing but the result.
    Outcome watch = run({"run", "-e", "cell(1, 1) = sqrt(16)", "--watch", "--no-header"});
    EXPECT_EQ(watch.status, 0) << watch.err;
    EXPECT_EQ(watch.out, "4\n");
    EXPECT_NE(watch.err.find("sqrt(16)"), std::string::npos) << watch.err;
    EXPECT_NE(watch.err.find("-> 4"), std::string::npos) << watch.err;

    Outcome nowhere = run({"run", "-e", "x = 1", "-o", "no/such/folder/out.csv"});
    EXPECT_EQ(nowhere.status, 3);
    EXPECT_EQ(nowhere.err.rfind("xfrm: no/such/folder/out.csv: ", 0), 0u) << nowhere.err;
}

TEST_F(Program, CtrlCStopsTheRunAndKeepsTheOutput) {
    put("out.csv", "old contents\n");
    // The data comes through a pipe; once the program has read part of it, its Ctrl-C
    // handler is in place.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Forks by itself because run waits for the child to finish, while this test has to act in the
    // middle of the run.
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        dup2(pipeFds[0], 0);
        // The child must drop its copy of the write end, or its own standard input would never
        // reach an end.
        close(pipeFds[1]);
        int devnull = open("/dev/null", O_WRONLY);
        int errors = open((folder / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(devnull, 1);
        dup2(errors, 2);
        setenv("XFRM_SETTINGS_DIR", (folder / "settings").c_str(), 1);
        execl(kProgram, kProgram, "run", "-e", "col(2) = col(1) * 2", "-d", "-", "-o",
              "out.csv", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(pipeFds[0]);
    ASSERT_EQ(write(pipeFds[1], "a\n1\n", 4), 4);
    // FIONREAD gives the bytes still unread in the pipe. It starts at 1 to enter the loop, and 0
    // means that the child has taken all four bytes.
    int waiting = 1;
    while (waiting > 0) {
        ASSERT_EQ(ioctl(pipeFds[1], FIONREAD, &waiting), 0);
        if (waiting > 0) usleep(1000);
    }
    // The write end is still open, so the program cannot have seen the end of its data and
    // finished before the signal. Sending the rest and closing come afterwards, to let a pending
    // read return.
    kill(child, SIGINT);
    ASSERT_EQ(write(pipeFds[1], "2\n", 2), 2);
    close(pipeFds[1]);
    int raw = 0;
    waitpid(child, &raw, 0);
    // Death by the signal itself would also give 130; the message checked next shows that the
    // program handled the interrupt and stopped the evaluation.
    EXPECT_EQ(exitStatus(raw), 130);
    EXPECT_NE(slurp(file(".stderr")).find("Evaluation terminated at user request"),
              std::string::npos);
    EXPECT_EQ(slurp(file("out.csv")), "old contents\n");
}

} // namespace
