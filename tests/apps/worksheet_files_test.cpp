// The built xfrm program on real-world CSV files: a corpus of awkward files must come back
// byte for byte through a transform that changes nothing; each dialect option, detection
// case and output format on a small fixture; each kind of -o target; and files of 40,000
// and 100,000 rows through every built-in family, --rows, and memory running out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support_files/program_run.h"

namespace {

namespace fs = std::filesystem;

// The macro is joined to "/bin/xfrm" while compiling, so the build has to define XFRM_BINARY_DIR
// as a quoted string.
const char kProgram[] = XFRM_BINARY_DIR "/bin/xfrm";
// Tests that need a private mount compare the status with this and skip instead of failing. It
// must stay apart from 0 to 3, the statuses these tests expect from the program itself.
constexpr int kNoNamespace = 125; // the child could not make its private mounts (prelude)

using Outcome = ProgramOutcome;

// Reads by full path, unlike put, which takes a name inside the folder.
std::string slurp(const fs::path &file) { return SlurpFile(file); }

// Gives each test a temporary folder of its own. A test writes its fixtures with put, starts the
// program there with run, then compares the captured streams and the files left in the folder.
class WorksheetFiles : public ::testing::Test {
protected:
    // mkdtemp overwrites the six X's in the string it is given, so pattern has to be a writable
    // copy, and it names the real folder only after the call.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "xfrm-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        fs::create_directory(folder / "settings");
    }
    // One test takes the write permission off "ro", so the permissions come back before the tree
    // is removed. In the other tests "ro" does not exist, and the error that gives is dropped.
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(folder / "ro", fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }

    // Binary mode keeps line ends and Latin-1 bytes as given. The unnamed stream closes at the end
    // of its statement, so the bytes are in the file before a program reads it. A name may contain
    // a subfolder, as in "real/target.csv", but that subfolder has to exist already. The returned
    // name is relative, ready to be an argument of -d.
    std::string put(const std::string &name, const std::string &bytes) const {
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return name;
    }

    // Runs the program in the folder, standard input from input; prelude runs in the child
    // first (false: it could not, and the child ends with kNoNamespace).
    Outcome run(const std::vector<std::string> &args, const std::string &input = "",
                const std::function<bool()> &prelude = {}) {
        // The braces fill the fields by position, so their order has to follow the declaration in
        // program_run.h.
        return RunProgram(kProgram, args, {folder, folder / "settings", input, prelude, {}, false});
    }

    // Files the program left beside its output (temporary files it did not remove).
    int leftovers() const {
        // Looks through subfolders too, because an output reached through a link is written in
        // another folder than the link's.
        int count = 0;
        for (const auto &entry : fs::recursive_directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // rfind with position 0 asks whether the name starts with a dot. A temporary file is
            // recognised by that dot alone; the three names excepted hold the standard streams of
            // the run.
            if (name.rfind(".", 0) == 0 && name != ".stdin" && name != ".stdout" && name != ".stderr")
                ++count;
        }
        return count;
    }

    fs::path folder;
};

// A private mount namespace for the child (a user namespace too when not root).
bool privateMounts() {
    // A mount namespace alone needs privileges. An ordinary user gets them inside a new user
    // namespace, so the second call asks for both at once. Where the system forbids that too,
    // false makes the child end with kNoNamespace.
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // A new namespace starts with copies of the parent's mounts, which are often shared. Without
    // making the whole tree private, a mount made by the child could spread back to the system
    // running the tests.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// ---- The corpus: a transform that changes nothing gives every file back as it was ----

struct CorpusFile {
    const char *name;
    // Serves as both the input and the expected output.
    std::string bytes;
    // Added after the transform; they tell the program how to read the file where its defaults
    // would not do.
    std::vector<std::string> options;
};

TEST_F(WorksheetFiles, ACorpusOfAwkwardFilesComesBackByteForByte) {
    // The entries hold spellings that would be lost if cells were written back from their parsed
    // values. 1.50 would become 1.5 and 00123 would become 123; 1e400 is too large for a double,
    // and 9007199254740993 is 2^53 + 1, which a double cannot hold. Other entries do the same for
    // quotes, blanks, line ends, uneven rows and bytes that are not UTF-8.
    const CorpusFile corpus[] = {
        {"leading_zeros", "id,zip,code\n00123,01234,007\n000,0,-0\n", {}},
        {"trailing_zeros", "x,y\n58.0,1.50\n20.000,3.10e2\n1.,.5\n", {}},
        {"exponents", "a,b\n1e5,1E-3\n1.0e-400,2.5e+10\n1e400,-1e-5000\n", {}},
        {"nan_and_inf", "v,w\nnan,NaN\ninf,-Inf\nInfinity,-nan\n+1,+inf\n", {}},
        {"huge_integers", "n\n12345678901234567890\n99999999999999999999999\n9007199254740993\n", {}},
        {"quoted_numbers", "\"a\",\"b\"\n\"2.5\",\"3\"\n\"x\",\"\"\n\"1,5\",\" 7 \"\n", {}},
        {"quoted_texts", "t,u\n\"x, y\",\"say \"\"hi\"\"\"\n\"two\r\nlines\",plain\n", {}},
        {"blanks", "t, x ,y\n1, 2 ,3\n 3 ,4 , \n  , ,\n", {}},
        {"crlf", "a,b\r\n1,2.0\r\n,x\r\n", {}},
        {"no_final_line_end", "a,b\n1,2\n3,4.00", {}},
        {"byte_order_mark", "\xEF\xBB\xBF" "name,value\nx,1.0\n", {}},
        {"blank_lines_at_the_end", "a,b\n1,2\n\n\n", {}},
        {"crlf_blank_lines_at_the_end", "a,b\r\n1,2\r\n\r\n", {}},
        {"blank_lines_between", "a,b\n1,2\n\n3,4\n", {}},
        {"latin1_bytes", "name,city\nJos\xe9,K\xf6ln\n\xc9tienne,\"Z\xfcrich, CH\"\n", {}},
        {"latin1_as_latin1", "name,city\nJos\xe9,K\xf6ln\n", {"--encoding", "latin1"}},
        {"ragged", "a,b,c\n1\n2,3,4,5\n,,6\n7,8\n", {}},
        {"trailing_delimiters", "a,b,\n1,2,\n3,,\n", {}},
        {"empty_title", "a,,c\n1,2,3\n", {}},
        {"quoted_empty", "a,b\n\"\",1\n,\"\"\n", {}},
        {"european", "minute;temp_c;note\n0;18,40;start\n5;18,6;\"a; b\"\n", {"--decimal-comma"}},
        {"tabs", "a\tb\n1\t2,5\n x \t\"q\"\n", {"-F", "tab"}},
        {"pipes", "a|b\n1.0|x\n", {}},
        {"no_header", "1,2\n3.0,4\n", {"--no-header"}},
        {"keep_blanks", "a, b\n1, 2\n", {"--keep-blanks"}},
        {"quoted_text", "a,b\n\"1\",\"2.0\"\n", {"--quoted-text"}},
    };
    for (const CorpusFile &file : corpus) {
        SCOPED_TRACE(file.name);
        // Every entry is stored as .csv, so a tab or a pipe has to come from an option or from the
        // contents and not from the file's extension.
        const std::string name = put(std::string(file.name) + ".csv", file.bytes);
        // The transform stores a cell into itself instead of doing nothing, so the written cell
        // has to keep its spelling as well. In "leading_zeros" cell(1, 1) is read from 00123 and
        // must still be written as 00123.
        std::vector<std::string> args{"run", "-d", name, "-e", "cell(1, 1) = cell(1, 1)"};
        args.insert(args.end(), file.options.begin(), file.options.end());
        Outcome outcome = run(args);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, file.bytes);
        // Through -o into a file of its own the same.
        args.insert(args.end(), {"-o", "copy.txt"});
        // args still holds the whole first command, with -o added. From the second entry on,
        // copy.txt already exists with the bytes of the entry before, so this also replaces an
        // older file.
        EXPECT_EQ(run(args).status, 0);
        EXPECT_EQ(slurp(folder / "copy.txt"), file.bytes);
    }
}

// ---- Dialects, detection and output formats ----

struct FormatCase {
    const char *name;
    std::vector<std::string> args;
    std::string input; // the worksheet on standard input unless the arguments give -d
    // In this table 0 is success, 1 a transform that failed and 2 a command line that was refused.
    // The output target tests add 3.
    int status;
    // Compared whole, so a refused or failed case with "" here also checks that nothing was
    // printed before the error.
    std::string out;
    std::string err; // a part of standard error, "" when it must be empty
};

// The comma is a decimal sign here and the semicolon separates. With --decimal-comma the mean of
// 18,4 and 18,6 is written as 18,5; without it both are texts and count gives 0.
const char kEuropean[] = "minute;temp_c;humidity\n0;18,4;58,7\n5;18,6;58,0\n";
// Written back as CSV, 2.50 keeps its zero, while --to tsv, json and markdown give 2.5. The second
// row adds an empty number and a text that needs its quotes because it holds the delimiter.
const char kSmall[] = "t,x,note\n1,2.50,a\n2,,\"b, c\"\n";

TEST_F(WorksheetFiles, EachDialectDetectionAndFormat) {
    put("eu.csv", kEuropean);
    put("small.csv", kSmall);
    put("data.tsv", "a\tb\n1\tx,y\n");
    // A transform that stores into a new column widens each line: the title line gets an empty
    // title and rows without a value get an empty field. That is why many expected texts end their
    // lines with a delimiter. "x = 1" sets a variable and no cell, so those cases show reading and
    // writing alone. In JSON a column without a title is keyed by its number, and 1 / 0 becomes
    // the text "inf", as JSON has no number for it.
    const FormatCase cases[] = {
        {"semicolons are found, the decimal comma given",
         {"run", "-d", "eu.csv", "--decimal-comma", "-e", "cell(4, 1) = mean(col(2))"}, "", 0,
         "minute;temp_c;humidity;\n0;18,4;58,7;18,5\n5;18,6;58,0;\n", ""},
        {"--verbose says what was found",
         {"run", "-d", "eu.csv", "--decimal-comma", "-v", "-e", "x = 1"}, "", 0, kEuropean,
         "eu.csv: 2 rows, 3 columns, delimiter ';' (found from the first lines), decimal comma"},
        {"without the decimal comma the numbers are texts",
         {"run", "-d", "eu.csv", "-e", "cell(4, 1) = count(col(2))"}, "", 0,
         "minute;temp_c;humidity;\n0;18,4;58,7;0\n5;18,6;58,0;\n", ""},
        {"a delimiter given", {"run", "-F", ";", "-e", "x = 1"}, "a;b\n1,5;2\n", 0,
         "a;b\n1,5;2\n", ""},
        {"tab-separated on standard input", {"run", "-F", "tab", "-e", "col(3) = col(1) * 2"},
         "a\tb\n1\tx\n", 0, "a\tb\t\n1\tx\t2\n", ""},
        {"a .tsv file is tab-separated", {"run", "-d", "data.tsv", "-e", "x = 1"}, "", 0,
         "a\tb\n1\tx,y\n", ""},
        {"pipes", {"run", "-F", "|", "-e", "col(2) = col(1) + 1"}, "a|b\n1|\n", 0, "a|b\n1|2\n", ""},
        {"spaces", {"run", "-F", "space", "-e", "col(3) = col(1) + col(2)"}, "a b\n1 2\n", 0,
         "a b \n1 2 3\n", ""},
        {"blanks are trimmed", {"run", "-e", "cell(3, 1) = mean(col(\"x\"))"}, "t, x\n1, 2\n3 , 4\n",
         0, "t, x,\n1, 2,3\n3 , 4,\n", ""},
        {"--keep-blanks keeps them", {"run", "--keep-blanks", "-e", "cell(3, 1) = count(col(2))"},
         "t, x\n1, 2\n", 0, "t, x,\n1, 2,0\n", ""},
        {"quoted numbers are numbers", {"run", "-e", "cell(2, 1) = mean(col(1))"},
         "\"a\"\n\"2.5\"\n\"3.5\"\n", 0, "\"a\",\n\"2.5\",3\n\"3.5\",\n", ""},
        {"--quoted-text keeps them texts", {"run", "--quoted-text", "-e", "cell(2, 1) = count(col(1))"},
         "\"a\"\n\"2.5\"\n", 0, "\"a\",\n\"2.5\",0\n", ""},
        {"latin1 in, latin1 out", {"run", "--encoding", "latin1", "-e", "cell(2, 1) = \"\xc3\xa9t\xc3\xa9\""},
         "a\nK\xf6ln\n", 0, "a,\nK\xf6ln,\xe9t\xe9\n", ""},
        {"latin1 into JSON is UTF-8", {"run", "--encoding", "latin1", "--to", "json", "-e", "x = 1"},
         "a\nK\xf6ln\n", 0, "[\n  {\"a\": \"K\xc3\xb6ln\"}\n]\n", ""},
        {"--title names a computed column",
         {"run", "-d", "small.csv", "--title", "4=double", "--title", "1=time", "-e",
          "col(\"double\") = col(2) * 2"},
         "", 0, "time,x,note,double\n1,2.50,a,5\n2,,\"b, c\",\n", ""},
        {"--to csv", {"run", "-d", "data.tsv", "--to", "csv", "-e", "x = 1"}, "", 0,
         "a,b\n1,\"x,y\"\n", ""},
        {"--to tsv", {"run", "-d", "small.csv", "--to", "tsv", "-e", "x = 1"}, "", 0,
         "t\tx\tnote\n1\t2.5\ta\n2\t\tb, c\n", ""},
        {"--to json", {"run", "-d", "small.csv", "--to", "json", "-e", "cell(4, 1) = 1 / 0"}, "", 0,
         "[\n  {\"t\": 1, \"x\": 2.5, \"note\": \"a\", \"4\": \"inf\"},\n"
         "  {\"t\": 2, \"x\": null, \"note\": \"b, c\", \"4\": null}\n]\n",
         ""},
        {"--to markdown", {"run", "-d", "small.csv", "--to", "markdown", "-e", "x = 1"}, "", 0,
         "| t | x | note |\n| --- | --- | --- |\n| 1 | 2.5 | a |\n| 2 |  | b, c |\n", ""},
        {"standard input is the worksheet", {"run", "-e", "col(2) = col(1) * 10"}, "n\n1\n2\n", 0,
         "n,\n1,10\n2,20\n", ""},
        {"a transform on standard input leaves the worksheet empty",
         {"run", "-", "--no-header"}, "cell(1, 1) = 2\n", 0, "2\n", ""},
        {"both on standard input", {"run", "-", "-d", "-"}, "", 2, "",
         "the transform and the data cannot both come from standard input"},
        {"an unknown title is named with the titles there are",
         {"run", "-d", "small.csv", "-e", "col(4) = col(\"Temp C\") * 2"}, "", 1, "",
         "xfrm: no column is titled \"Temp C\"; the titles are: t, x, note\n"},
        {"a bad delimiter", {"run", "-F", "x", "-e", "x = 1"}, "", 2, "", "--delimiter"},
        {"a bad title", {"run", "--title", "0=a", "-e", "x = 1"}, "", 2, "", "--title"},
        {"a bad format", {"run", "--to", "xml", "-e", "x = 1"}, "", 2, "", "--to"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcome = run(c.args, c.input);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(outcome.out, c.out);
        // An empty err demands silence, so a successful case also fails on an unexpected warning.
        // Otherwise a part is enough, which leaves the rest of the message free to change.
        if (c.err.empty()) EXPECT_EQ(outcome.err, "");
        else EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
    }
}

// ---- Output targets ----

TEST_F(WorksheetFiles, ARegularFileIsReplacedWholeWithItsPermissions) {
    put("in.csv", kSmall);
    put("out.csv", "old\n");
    // Mode 0640 differs from the 0644 a new file gets under the usual umask of 022, so permissions
    // that were not carried over would show.
    fs::permissions(folder / "out.csv", fs::perms::owner_read | fs::perms::owner_write |
                                            fs::perms::group_read);
    Outcome outcome = run({"run", "-d", "in.csv", "-o", "out.csv", "-e", "x = 1"});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(slurp(folder / "out.csv"), kSmall);
    // The mask leaves the read, write and execute bits and drops the special ones from the
    // comparison.
    EXPECT_EQ(fs::status(folder / "out.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A failed run leaves it alone.
    EXPECT_EQ(run({"run", "-d", "in.csv", "-o", "out.csv", "-e", "x = ("}).status, 1);
    // "x = (" does not parse, so the file must still hold what the first run wrote.
    EXPECT_EQ(slurp(folder / "out.csv"), kSmall);
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(WorksheetFiles, ALinkKeepsPointingAtItsTargetWhichIsReplaced) {
    put("in.csv", kSmall);
    // The links are relative and are resolved from the folder that holds them, so "real" has to
    // lie beside them.
    fs::create_directory(folder / "real");
    put("real/target.csv", "old\n");
    fs::create_symlink("real/target.csv", folder / "link.csv");
    // The folder of this link's target exists but the file does not.
    fs::create_symlink("real/new.csv", folder / "dangling.csv");
    EXPECT_EQ(run({"run", "-d", "in.csv", "-o", "link.csv", "-e", "x = 1"}).status, 0);
    // Renaming a new file over the link's own name would leave a regular file here and the old
    // text in real/target.csv. These three checks together rule that out.
    EXPECT_TRUE(fs::is_symlink(folder / "link.csv"));
    EXPECT_EQ(fs::read_symlink(folder / "link.csv"), "real/target.csv");
    EXPECT_EQ(slurp(folder / "real/target.csv"), kSmall);
    // A link to a file not there yet makes the file.
    EXPECT_EQ(run({"run", "-d", "in.csv", "-o", "dangling.csv", "-e", "x = 1"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.csv"));
    EXPECT_EQ(slurp(folder / "real/new.csv"), kSmall);
    EXPECT_EQ(leftovers(), 0);
}

TEST_F(WorksheetFiles, AFifoIsWrittenInPlaceAsAStream) {
    put("in.csv", kSmall);
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0644), 0);
    // Opening a FIFO waits until the other end is opened too, so the reader has to be a process of
    // its own, started before the program runs.
    pid_t reader = fork();
    if (reader == 0) {
        int fd = open((folder / "pipe").c_str(), O_RDONLY);
        int out = open((folder / "from-pipe").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char buffer[4096];
        // read gives 0 once the writer has closed its end, which ends the copy.
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
            if (write(out, buffer, static_cast<std::size_t>(n)) != n) _exit(1);
        // _exit leaves without running exit handlers or flushing the stdio buffers that fork
        // copied from the test process.
        _exit(0);
    }
    Outcome outcome = run({"run", "-d", "in.csv", "-o", "pipe", "-e", "x = 1"});
    int raw = 0;
    // The reader may still be copying after the program has ended. Waiting for it makes from-pipe
    // complete before it is compared.
    waitpid(reader, &raw, 0);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // A temporary file renamed over the name would have turned the FIFO into a regular file.
    EXPECT_TRUE(fs::is_fifo(folder / "pipe"));
    EXPECT_EQ(slurp(folder / "from-pipe"), kSmall);
    // /dev/stdout is the program's own standard output, whatever that is.
    Outcome stdoutName = run({"run", "-d", "in.csv", "-o", "/dev/stdout", "-e", "x = 1"});
    EXPECT_EQ(stdoutName.status, 0) << stdoutName.err;
    EXPECT_EQ(stdoutName.out, kSmall);
    // The run's standard output is captured in this file, which shows that /dev/stdout led to a
    // regular file here.
    EXPECT_TRUE(fs::is_regular_file(folder / ".stdout"));
}

TEST_F(WorksheetFiles, ADeviceIsWrittenInPlaceNeverReplaced) {
    put("in.csv", kSmall);
    // A test-only node of the null device; without root, /dev/null bound over a file of
    // the folder in a namespace of the program's own, where replacing it would have to
    // rename over a mount point, which fails.
    const fs::path device = folder / "null.csv";
    // Stays empty for root, who can make the device node directly and needs no namespace.
    std::function<bool()> prelude;
    if (geteuid() == 0) {
        ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    } else {
        // A bind mount needs an existing target, so an empty file is put there first.
        put("null.csv", "");
        // The lambda holds device by reference, which works because run is called while the
        // variable still exists.
        prelude = [&] {
            return privateMounts() &&
                   mount("/dev/null", device.c_str(), nullptr, MS_BIND, nullptr) == 0;
        };
    }
    Outcome outcome = run({"run", "-d", "in.csv", "-o", "null.csv", "-e", "x = 1"}, "", prelude);
    // Has to come before the status check, which would report the missing namespace as a failure
    // of the program.
    if (outcome.status == kNoNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // Root made a real node, so its type can be looked at. The bind mount existed only in the
    // child's namespace, so here the test sees the file underneath, which must still be empty.
    if (geteuid() == 0) EXPECT_TRUE(fs::is_character_file(device));
    else EXPECT_EQ(slurp(device), "");
    EXPECT_EQ(leftovers(), 0);
    // Something that is neither a file nor a stream is refused before any work.
    fs::create_directory(folder / "folder.csv");
    Outcome folderTarget = run({"run", "-d", "in.csv", "-o", "folder.csv", "-e", "x = ("});
    // The transform does not parse and would give status 1 if it were reached. Status 3 shows that
    // the target was looked at first.
    EXPECT_EQ(folderTarget.status, 3);
    EXPECT_EQ(folderTarget.err, "xfrm: folder.csv: is a folder\n");
}

TEST_F(WorksheetFiles, AFolderThatCannotBeWrittenFailsBeforeAnyWork) {
    put("in.csv", kSmall);
    fs::create_directory(folder / "ro");
    const fs::path readOnly = folder / "ro";
    std::function<bool()> prelude;
    if (geteuid() == 0) // permissions do not stop root: a read-only file system does
        prelude = [&] {
            // The read-only file system covers "ro" in the child only, so the test and its
            // clean-up see the plain folder.
            return privateMounts() &&
                   mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, nullptr) == 0;
        };
    else
        fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    // The transform would fail to parse: the target is checked first.
    Outcome outcome = run({"run", "-d", "in.csv", "-o", "ro/out.csv", "-e", "x = ("}, "", prelude);
    if (outcome.status == kNoNamespace) GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(outcome.status, 3);
    // Only the start is compared, as the system's reason differs between a folder without write
    // permission and a read-only file system.
    EXPECT_EQ(outcome.err.rfind("xfrm: ro/out.csv: ", 0), 0u) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    // Looking up a name inside "ro" needs its execute bit, which is why the ordinary user's case
    // keeps owner_exec.
    EXPECT_FALSE(fs::exists(folder / "ro/out.csv"));
}

// ---- Files longer than the classic 32767 rows ----

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // the sanitizer's shadow memory needs no address limit
#else
// The macro tells how the test was compiled, so it speaks for the program only when both are built
// with the same flags.
constexpr bool kSanitized = false;
#endif

// The rows of a CSV text, each split at its commas.
std::vector<std::vector<std::string>> rowsOf(const std::string &text) {
    // Quotes are not understood, so this suits output made of plain numbers. A final line end adds
    // no row, and an empty last field is kept: "5," gives "5" and "".
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos;
             start = comma + 1)
            fields.push_back(line.substr(start, comma - start));
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

// A field read as a number, as the worksheet reads it back.
long double number(const std::string &field) { return std::strtold(field.c_str(), nullptr); }

// Columns x = 1 .. rows and y = rows .. 1.
std::string countingCsv(int rows) {
    // countingCsv(3) gives the rows 1,3 and 2,2 and 3,1. In each row x + y is rows + 1, so
    // expected results can be worked out by hand.
    std::string text = "x,y\n";
    for (int i = 1; i <= rows; ++i)
        text += std::to_string(i) + "," + std::to_string(rows - i + 1) + "\n";
    return text;
}

TEST_F(WorksheetFiles, EveryFamilyOverAHundredThousandRows) {
    // 100000 rows lie past both 32767 and 65535, so a row number kept in 16 bits would show up as
    // a wrong result.
    put("data.csv", countingCsv(100000));
    put("t.txt", "col(3) = sort(col(2))\n"
                 "col(4) = diff(col(1))\n"
                 "col(5) = sum(col(1))\n"
                 "col(6) = runavg(col(1), 3)\n"
                 "cell(7, 1) = size(col(1))\n"
                 "cell(7, 2) = count(col(2))\n"
                 "cell(7, 3) = lookup(70000.5, col(1))\n"
                 "cell(7, 4) = stddev(col(1)) ^ 2 * 12\n"
                 "col(8) = interpolate(col(1), col(2), {1.5, 99999.5})\n"
                 "col(9) = histogram(col(1), 4)\n");
    Outcome outcome = run({"run", "-d", "data.csv", "t.txt"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto rows = rowsOf(outcome.out);
    // The title line is rows[0], so the index of a row is also its number in the worksheet. The
    // count is asserted because the checks below index up to 100000.
    ASSERT_EQ(rows.size(), 100001u);
    // Each row: x, y, sort(y), diff(x), sum(x), runavg(x, 3) ...
    const auto expectRow = [&](std::size_t row, std::vector<long double> wanted) {
        // Compares the leading columns only, as many as are given. The tolerance is relative to
        // the wanted value, so a wanted 0 would have to match exactly.
        for (std::size_t c = 0; c < wanted.size(); ++c)
            EXPECT_NEAR(static_cast<double>(number(rows[row][c])),
                        static_cast<double>(wanted[c]), 1e-9 * std::fabs(wanted[c]))
                << "row " << row << " column " << c + 1;
    };
    // The running average repeats the end value where its window of three leaves the column: (1 +
    // 1 + 2) / 3 = 4/3 here, and (99999 + 100000 + 100000) / 3 in the last row.
    expectRow(1, {1, 100000, 1, 1, 1, 4.0L / 3});
    // The sum up to n is n (n + 1) / 2: 70000 * 70001 / 2 = 2450035000, already past the largest
    // signed 32-bit number. The last row's 5000050000 is past the unsigned one too.
    expectRow(70000, {70000, 30001, 70000, 1, 2450035000.0L, 70000});
    expectRow(100000, {100000, 1, 100000, 1, 5000050000.0L, 299999.0L / 3});
    // ... size, count, a position past 65535 and n (n + 1) in column 7 ...
    EXPECT_EQ(number(rows[1][6]), 100000);
    EXPECT_EQ(number(rows[2][6]), 100000);
    // 70000.5 lies between the 70000th and the 70001st value, and lookup gives the upper position.
    EXPECT_EQ(number(rows[3][6]), 70001);
    // The sample variance of 1 .. n is n (n + 1) / 12, so twelve times it is 100000 * 100001 =
    // 10000100000.
    EXPECT_NEAR(static_cast<double>(number(rows[4][6])), 10000100000.0, 1e-3);
    // ... the interpolated points and the histogram's four bins.
    EXPECT_EQ(number(rows[1][7]), 99999.5L);
    EXPECT_EQ(number(rows[2][7]), 1.5L);
    for (int bin = 1; bin <= 4; ++bin) EXPECT_EQ(number(rows[bin][8]), 25000) << bin;
    // The histogram has four values, so its column is empty from the fifth row on.
    EXPECT_EQ(rows[5][8], "");
}

TEST_F(WorksheetFiles, TheWorksheetHasTheDatasRowsAndAtLeastTheClassicOnes) {
    put("data.csv", countingCsv(40000));
    // Stores cell by cell, where the test above stores whole columns, so the row number in "cell"
    // and the loop counter both pass 32767.
    put("loop.txt", "for i = 1 to 40000 do\n"
                    "  cell(2, i) = cell(1, i) * 2\n"
                    "end for\n"
                    "cell(3, 40000) = size(col(1))\n");
    Outcome loop = run({"run", "-d", "data.csv", "loop.txt"});
    ASSERT_EQ(loop.status, 0) << loop.err;
    auto rows = rowsOf(loop.out);
    ASSERT_EQ(rows.size(), 40001u);
    // Only the last row has a value in column 3, yet the rows before it are written with three
    // fields as well.
    ASSERT_EQ(rows[40000].size(), 3u);
    EXPECT_EQ(number(rows[40000][0]), 40000);
    EXPECT_EQ(number(rows[40000][1]), 80000);
    EXPECT_EQ(number(rows[40000][2]), 40000);
    // The first row past 32767, the largest signed 16-bit number; its double, 65536, no longer
    // fits 16 bits at all.
    EXPECT_EQ(number(rows[32768][1]), 65536);
    EXPECT_EQ(rows[32768][2], "");

    // A row past the data is past the worksheet; a short file still has 32767 rows.
    Outcome beyond = run({"run", "-d", "data.csv", "-e", "cell(3, 40001) = 1"});
    EXPECT_EQ(beyond.status, 1);
    // A transform given with -e has no file name, so its errors are placed in "<command line>"
    // instead.
    EXPECT_NE(beyond.err.find("<command line>:1:"), std::string::npos) << beyond.err;
    EXPECT_NE(beyond.err.find("Function 'cell: row' is invalid"), std::string::npos);
    EXPECT_EQ(beyond.out, "");
    put("short.csv", "x\n1\n");
    // The file has one row of data, so the limit comes from the minimum: row 32767 is accepted and
    // the next is refused.
    EXPECT_EQ(run({"run", "-d", "short.csv", "-e", "cell(1, 32767) = 1"}).status, 0);
    EXPECT_EQ(run({"run", "-d", "short.csv", "-e", "cell(1, 32768) = 1"}).status, 1);
}

TEST_F(WorksheetFiles, RowsUpToTheLimitAreTakenFromTheCommandLine) {
    Outcome made =
        run({"run", "--no-header", "--rows", "100000", "-e", "col(1) = data(1, 100000)"});
    ASSERT_EQ(made.status, 0) << made.err;
    auto rows = rowsOf(made.out);
    // With --no-header there is no title line, so row r is at index r - 1 here.
    ASSERT_EQ(rows.size(), 100000u);
    EXPECT_EQ(number(rows[99999][0]), 100000);
    // The largest worksheet costs nothing until cells are stored.
    Outcome largest = run({"run", "--no-header", "--rows", "2147483647", "-e",
                           "cell(1, 1) = size(col(1, 1, 2147483647))"});
    EXPECT_EQ(largest.status, 0) << largest.err;
    // 2147483647 is 2^31 - 1. The reference covers that many rows, but a single line is written,
    // since the output ends at the last used row.
    EXPECT_EQ(largest.out, "2147483647\n");
    // One below the range, one above it, a negative number, and a number not written as plain
    // digits. Each is a mistake in the command line, hence status 2 and an error that names the
    // option.
    for (const char *rows : {"0", "2147483648", "-1", "1e9"}) {
        Outcome refused = run({"run", "--rows", rows, "-e", "cell(1, 1) = 1"});
        EXPECT_EQ(refused.status, 2) << rows;
        EXPECT_NE(refused.err.find("--rows"), std::string::npos) << refused.err;
    }
}

TEST_F(WorksheetFiles, AValueBeyondTheMemoryRecordsOutOfMemoryAndWritesNothing) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
    // 512 MiB, far below what two billion numbers need even at one byte each.
    const rlim_t limit = rlim_t{512} << 20;
    // The first transform asks for a huge value; the second stores a single cell, but in the last
    // possible row. Both are expected to run out.
    for (const char *transform : {"col(1) = data(1, 2000000000)", "cell(1, 2147483647) = 1"}) {
        SCOPED_TRACE(transform);
        Outcome outcome = run({"run", "--rows", "2147483647", "-o", "out.csv", "-e", transform},
                              "", [limit] {
                                  // Set in the child only, so the test process keeps its own
                                  // memory. A limit on address space makes the allocation itself
                                  // fail, which the program can report.
                                  rlimit bound{limit, limit};
                                  return setrlimit(RLIMIT_AS, &bound) == 0;
                              });
        // Status 1 is the ordinary result of a failed transform: the program has to survive the
        // failed allocation and report it.
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("<command line>:1:1: Evaluator failure"), std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find("Out of memory"), std::string::npos) << outcome.err;
        // Also keeps the two passes apart, since they share the folder and the name.
        EXPECT_FALSE(fs::exists(folder / "out.csv"));
    }
}

} // namespace
