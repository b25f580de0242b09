// The built xfrm program on worksheets longer than the classic 32767 rows: files of 40,000
// and 100,000 rows through every built-in family, the worksheet sized from the data or by
// --rows, positions beyond it, and a run whose values outgrow the memory it may use.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kProgram[] = XFRM_BINARY_DIR "/bin/xfrm";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // the sanitizer's shadow memory needs no address limit
#else
constexpr bool kSanitized = false;
#endif

// The status is the exit code, or 128 plus the signal number when a signal ended the program, so a
// kill by signal 9 reads as 137.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, not an error.
std::string slurp(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The rows of a CSV text, each split at its commas.
std::vector<std::vector<std::string>> rowsOf(const std::string &text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos;
             start = comma + 1)
            fields.push_back(line.substr(start, comma - start));
        // The rest after the last comma is added even when empty, so "5,," gives three fields and
        // columns keep their positions.
        fields.push_back(line.substr(start));
        rows.push_back(fields);
    }
    return rows;
}

// A field read as a number, as the worksheet reads it back.
long double number(const std::string &field) { return std::strtold(field.c_str(), nullptr); }

// Columns x = 1 .. rows and y = rows .. 1.
std::string countingCsv(int rows) {
    std::string text = "x,y\n";
    // Both columns hold each whole number from 1 to rows once, and x + y is rows + 1 in every row;
    // the expected results below rest on this. Three rows give 1,3 then 2,2 then 3,1.
    for (int i = 1; i <= rows; ++i) text += std::to_string(i) + "," + std::to_string(rows - i + 1) + "\n";
    return text;
}

class LargeFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "xfrm-large-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in place, so the pattern must be a writable
        // string and is copied to folder only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        fs::create_directory(folder / "settings");
        ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string put(const std::string &name, const std::string &bytes) const {
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before a run can read it.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return (folder / name).string();
    }

    // Runs the program in the folder; addressLimit (bytes, 0 = none) bounds its memory.
    Outcome run(const std::vector<std::string> &args, rlim_t addressLimit = 0) {
        // Output goes to files, not pipes: the parent only waits, and a child filling a pipe that
        // nobody reads would never end.
        const fs::path out = folder / ".stdout", err = folder / ".stderr";
        pid_t child = fork();
        if (child == 0) {
            // The child leaves through _exit so that it neither flushes the stream buffers copied
            // from the test process nor runs its exit handlers. 126 means the folder could not be
            // entered, 127 that the program did not start.
            if (chdir(folder.c_str()) != 0) _exit(126);
            int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fdOut, 1);
            dup2(fdErr, 2);
            if (addressLimit) {
                // Set after the fork, the limit binds the child alone and leaves the test process
                // free; it stays in force across execv.
                rlimit limit{addressLimit, addressLimit};
                setrlimit(RLIMIT_AS, &limit);
            }
            setenv("XFRM_SETTINGS_DIR", (folder / "settings").c_str(), 1);
            setenv("LC_ALL", "C", 1);
            std::vector<char *> argv{const_cast<char *>(kProgram)};
            for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
            argv.push_back(nullptr);
            execv(kProgram, argv.data());
            _exit(127);
        }
        int raw = 0;
        waitpid(child, &raw, 0);
        // The files are read only after waitpid, when the child has finished writing.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), slurp(out), slurp(err)};
    }

    fs::path folder;
};

TEST_F(LargeFiles, EveryFamilyOverAHundredThousandRows) {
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
    // The header is rows[0], so rows[n] is worksheet row n.
    ASSERT_EQ(rows.size(), 100001u);
    // Each row: x, y, sort(y), diff(x), sum(x), runavg(x, 3) ...
    const auto expectRow = [&](std::size_t row, std::vector<long double> wanted) {
        // The tolerance is relative, one part in 10^9 of the wanted value, as the sums reach
        // billions.
        for (std::size_t c = 0; c < wanted.size(); ++c)
            EXPECT_NEAR(static_cast<double>(number(rows[row][c])),
                        static_cast<double>(wanted[c]), 1e-9 * std::fabs(wanted[c]))
                << "row " << row << " column " << c + 1;
    };
    // At the ends the running average repeats the edge value: (1 + 1 + 2) / 3 = 4/3 in the first
    // row and (99999 + 100000 + 100000) / 3 in the last. The sum at row n is n (n + 1) / 2, which
    // is 2450035000 for 70000.
    expectRow(1, {1, 100000, 1, 1, 1, 4.0L / 3});
    expectRow(70000, {70000, 30001, 70000, 1, 2450035000.0L, 70000});
    expectRow(100000, {100000, 1, 100000, 1, 5000050000.0L, 299999.0L / 3});
    // ... size, count, a position past 65535 and n (n + 1) in column 7 ...
    EXPECT_EQ(number(rows[1][6]), 100000);
    EXPECT_EQ(number(rows[2][6]), 100000);
    // 70000.5 lies between two values of the ascending column, and the lookup gives the position
    // of the upper one.
    EXPECT_EQ(number(rows[3][6]), 70001);
    // The sample variance of 1 to n is n (n + 1) / 12, so times 12 it is 100000 * 100001. Squaring
    // a rounded root leaves a small error, hence the tolerance.
    EXPECT_NEAR(static_cast<double>(number(rows[4][6])), 10000100000.0, 1e-3);
    // ... the interpolated points and the histogram's four bins.
    EXPECT_EQ(number(rows[1][7]), 99999.5L);
    // As y = 100001 - x, the point 1.5 gives 99999.5 and 99999.5 gives 1.5.
    EXPECT_EQ(number(rows[2][7]), 1.5L);
    for (int bin = 1; bin <= 4; ++bin) EXPECT_EQ(number(rows[bin][8]), 25000) << bin;
    // The histogram column ends after four bins, and the longer columns leave an empty field below
    // it.
    EXPECT_EQ(rows[5][8], "");
}

TEST_F(LargeFiles, TheWorksheetHasTheDatasRowsAndAtLeastTheClassicOnes) {
    put("data.csv", countingCsv(40000));
    put("loop.txt", "for i = 1 to 40000 do\n"
                    "  cell(2, i) = cell(1, i) * 2\n"
                    "end for\n"
                    "cell(3, 40000) = size(col(1))\n");
    Outcome loop = run({"run", "-d", "data.csv", "loop.txt"});
    ASSERT_EQ(loop.status, 0) << loop.err;
    auto rows = rowsOf(loop.out);
    ASSERT_EQ(rows.size(), 40001u);
    ASSERT_EQ(rows[40000].size(), 3u);
    EXPECT_EQ(number(rows[40000][0]), 40000);
    EXPECT_EQ(number(rows[40000][1]), 80000);
    EXPECT_EQ(number(rows[40000][2]), 40000);
    // Row 32768 is the first past the classic size, and its doubled value no longer fits 16 bits.
    // Column 3 is still empty here because only its row 40000 was set.
    EXPECT_EQ(number(rows[32768][1]), 65536);
    EXPECT_EQ(rows[32768][2], "");

    // A row past the data is past the worksheet; a short file still has 32767 rows.
    Outcome beyond = run({"run", "-d", "data.csv", "-e", "cell(3, 40001) = 1"});
    // Status 1 marks a transform that failed while running; a refused option gives 2.
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.err.find("<command line>:1:"), std::string::npos) << beyond.err;
    EXPECT_NE(beyond.err.find("Function 'cell: row' is invalid"), std::string::npos);
    EXPECT_EQ(beyond.out, "");
    put("short.csv", "x\n1\n");
    EXPECT_EQ(run({"run", "-d", "short.csv", "-e", "cell(1, 32767) = 1"}).status, 0);
    EXPECT_EQ(run({"run", "-d", "short.csv", "-e", "cell(1, 32768) = 1"}).status, 1);
}

TEST_F(LargeFiles, RowsUpToTheLimitAreTakenFromTheCommandLine) {
    Outcome made = run({"run", "--no-header", "--rows", "100000", "-e", "col(1) = data(1, 100000)"});
    ASSERT_EQ(made.status, 0) << made.err;
    auto rows = rowsOf(made.out);
    ASSERT_EQ(rows.size(), 100000u);
    // Without a header line the index is one less than the worksheet row.
    EXPECT_EQ(number(rows[99999][0]), 100000);
    // The largest worksheet costs nothing until cells are stored.
    Outcome largest = run({"run", "--no-header", "--rows", "2147483647", "-e",
                           "cell(1, 1) = size(col(1, 1, 2147483647))"});
    EXPECT_EQ(largest.status, 0) << largest.err;
    // The range has a size of its own, although the column holds no data, and only the one stored
    // cell is written.
    EXPECT_EQ(largest.out, "2147483647\n");
    // The values lie just below the range, just above it and under zero; 1e9 would be within it as
    // a number, so it is refused for its notation.
    for (const char *rows : {"0", "2147483648", "-1", "1e9"}) {
        Outcome refused = run({"run", "--rows", rows, "-e", "cell(1, 1) = 1"});
        EXPECT_EQ(refused.status, 2) << rows;
        EXPECT_NE(refused.err.find("--rows"), std::string::npos) << refused.err;
    }
}

TEST_F(LargeFiles, AValueBeyondTheMemoryRecordsOutOfMemoryAndWritesNothing) {
    if (kSanitized) GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
    // 512 MiB is far less than two billion values need at even one byte each. The second transform
    // stores a single cell, but in the last row, and must fail the same way.
    const rlim_t limit = rlim_t{512} << 20;
    for (const char *transform : {"col(1) = data(1, 2000000000)", "cell(1, 2147483647) = 1"}) {
        SCOPED_TRACE(transform);
        Outcome outcome = run({"run", "--rows", "2147483647", "-o", "out.csv", "-e", transform},
                              limit);
        // Status 1 shows that the program reported the failure itself; an abort would read as 134.
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_NE(outcome.err.find("<command line>:1:1: Evaluator failure"), std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find("Out of memory"), std::string::npos) << outcome.err;
        // The run works inside folder, so the relative name given to -o would appear here.
        EXPECT_FALSE(fs::exists(folder / "out.csv"));
    }
}

} // namespace
