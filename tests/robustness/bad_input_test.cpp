// Bad input through the built xfrm program: each case runs it in a fresh folder and checks
// the exit status, the message, and that a failed run wrote no output (nor left a
// temporary file behind) while a run that can go on gives the right result.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char kProgram[] = XFRM_BINARY_DIR "/bin/xfrm";

// The address sanitizer's shadow memory does not fit under an address-space limit: the
// cases that set one run in the plain build only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

std::string slurp(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string repeat(const std::string &piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// A CSV of one column "x" holding 1, 2, ..., rows.
std::string countingCsv(int rows) {
    std::string text = "x\n";
    for (int i = 1; i <= rows; ++i) text += std::to_string(i) + "\n";
    return text;
}

// 1 + 1 + ... with `terms` terms over lines of 100 terms, assigned to cell(1, 1).
std::string longChain(int terms) {
    std::string text = "x = 1";
    for (int i = 1; i < terms; ++i) {
        text += "+1";
        if (i % 100 == 0) text += "\r\n";
    }
    return text + "\r\ncell(1, 1) = x\r\n";
}

// x = 1 +1 +1 ...: a sum of `terms` ones, 1000 terms a line, assigned to cell(1, 1).
std::string spacedSum(int terms) {
    std::string text = "x = 1";
    for (int i = 1; i < terms; ++i) text += i % 1000 == 0 ? "\n+1" : " +1";
    return text + "\ncell(1, 1) = x\n";
}

// a1 = col(1), a2 = a1 + 1, ...: every variable a column of its own.
std::string chainedColumns(int count) {
    std::string text = "a1 = col(1)\n";
    for (int i = 2; i <= count; ++i)
        text += "a" + std::to_string(i) + "=a" + std::to_string(i - 1) + "+1\n";
    return text + "col(2)=a" + std::to_string(count) + "\n";
}

// A transform file of exactly `size` bytes that sets cell(1, 1) to 42.
std::string transformFileOfSize(std::size_t size) {
    std::string text = "qrv5D\r\ncell(1, 1) = 42\r\n";
    const std::string filler = "; a comment that only takes room\r\n";
    while (text.size() + filler.size() + 3 <= size) text += filler;
    text += std::string(size - text.size() - 2, ';') + "\r\n";
    return text;
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

struct Case {
    const char *name;
    std::vector<std::string> args;                              // after "xfrm"
    std::vector<std::pair<std::string, std::string>> files;     // name, bytes
    std::vector<std::pair<std::string, std::string>> settings;  // settings folder files
    std::string input;                                          // standard input
    int status;
    std::vector<std::string> messages; // each must occur in standard error
    // For a run that succeeds: a check of the output file's text.
    std::function<void(const std::string &)> checkOutput = {};
    const char *stdinFrom = nullptr; // standard input from this file instead of `input`
    rlim_t memoryLimit = 0;          // the address space the program gets, 0: unlimited
    std::function<void(const Outcome &)> checkOutcome = {}; // any further check
};

class BadInput : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "xfrm-robust-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        ASSERT_TRUE(fs::exists(kProgram)) << kProgram;
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs one case in a folder of its own, with its own settings folder and the C locale.
    Outcome run(const Case &c, std::set<std::string> *leftOver) {
        const fs::path work = folder / c.name;
        const fs::path settings = folder / (std::string(c.name) + ".settings");
        fs::create_directories(work);
        fs::create_directories(settings);
        for (const auto &[name, bytes] : c.files) {
            if (name.back() == '/') fs::create_directories(work / name); // a folder
            else std::ofstream(work / name, std::ios::binary) << bytes;
        }
        for (const auto &[name, bytes] : c.settings)
            std::ofstream(settings / name, std::ios::binary) << bytes;
        const fs::path in = folder / (std::string(c.name) + ".stdin");
        const fs::path out = folder / (std::string(c.name) + ".stdout");
        const fs::path err = folder / (std::string(c.name) + ".stderr");
        std::ofstream(in, std::ios::binary) << c.input;

        pid_t child = fork();
        if (child == 0) {
            if (chdir(work.c_str()) != 0) _exit(126);
            if (c.memoryLimit) {
                struct rlimit limit = {c.memoryLimit, c.memoryLimit};
                if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
            }
            if (!freopen(c.stdinFrom ? c.stdinFrom : in.c_str(), "rb", stdin) ||
                !freopen(out.c_str(), "wb", stdout) ||
                !freopen(err.c_str(), "wb", stderr))
                _exit(126);
            setenv("XFRM_SETTINGS_DIR", settings.c_str(), 1);
            setenv("LC_ALL", "C", 1);
            std::vector<char *> argv{const_cast<char *>(kProgram)};
            for (const std::string &a : c.args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(kProgram, argv.data());
            _exit(127);
        }
        int raw = 0;
        waitpid(child, &raw, 0);
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        outcome.out = slurp(out);
        outcome.err = slurp(err);

        std::set<std::string> given;
        for (const auto &file : c.files)
            given.insert(file.first.back() == '/' ? file.first.substr(0, file.first.size() - 1)
                                                  : file.first);
        for (const auto &entry : fs::directory_iterator(work)) {
            std::string name = entry.path().filename().string();
            if (!given.count(name)) leftOver->insert(name);
        }
        return outcome;
    }

    fs::path folder;
};

const std::string kSmallCsv = "x,y\n1,2\n4,5\n9,7\n";

std::vector<Case> cases() {
    const std::string digits = std::string(300, '7');
    const std::string name = std::string(300, 'v');
    std::vector<Case> all = {
        // Lexemes and statement words past the 199-character token text: a syntax error
        // at their place, never an overflow.
        {"long_number", {"run", "-d", "data.csv", "-o", "out.csv", "-e", "x = " + digits},
         {{"data.csv", kSmallCsv}}, {}, "", 1,
         {"<command line>:1:5: Parse failure", "Syntax error occurred while parsing"}},
        {"long_name", {"run", "-d", "data.csv", "-o", "out.csv", "-e", name + " = 1"},
         {{"data.csv", kSmallCsv}}, {}, "", 1,
         {"<command line>:1:1: Parse failure", "Syntax error occurred while parsing"}},
        {"long_text", {"run", "-d", "data.csv", "-o", "out.csv", "-e",
                       "cell(1, 1) = \"" + std::string(300, 'q') + "\""},
         {{"data.csv", kSmallCsv}}, {}, "", 1,
         {"<command line>:1:14: Parse failure", "Syntax error occurred while parsing"}},
        {"long_condition", {"run", "-d", "data.csv", "-o", "out.csv", "transform.txt"},
         {{"data.csv", kSmallCsv},
          {"transform.txt", "cell(1, 1) = 0\nif " + digits + " > 0 then\n  cell(1, 1) = 1\nend if\n"}},
         {}, "", 1, {"transform.txt:2:4: Parse failure", "Syntax error occurred while parsing"}},
        {"long_condition_of_short_words", {"run", "-d", "data.csv", "-o", "out.csv", "transform.txt"},
         {{"data.csv", kSmallCsv},
          {"transform.txt", "if " + repeat("1 + ", 150) + "1 > 0 then cell(1, 1) = 1 end if\n"}},
         {}, "", 1, {"transform.txt:1:4: Parse failure", "Syntax error occurred while parsing"}},
        {"long_loop_word", {"run", "-d", "data.csv", "-o", "out.csv", "transform.txt"},
         {{"data.csv", kSmallCsv},
          {"transform.txt", "for " + name + " = 1 to 3 do\n  cell(1, 1) = 1\nend for\n"}},
         {}, "", 1, {"transform.txt:1:5: Parse failure", "Syntax error occurred while parsing"}},
        {"deep_parentheses", {"run", "-d", "data.csv", "-o", "out.csv", "-e",
                              "x = " + std::string(300, '(') + "1" + std::string(300, ')')},
         {{"data.csv", kSmallCsv}}, {}, "", 1, {"Syntax error occurred while parsing"}},
        // Too long for a transform (the host takes what a transform file may hold).
        {"long_chain", {"run", "-d", "data.csv", "-o", "out.csv", "-"},
         {{"data.csv", kSmallCsv}}, {}, longChain(200000), 3,
         {"<stdin>: Transform file too large"}},
        // The largest transform file there is, and a loop over every row with nested ifs.
        {"largest_transform_file", {"run", "-d", "data.csv", "-o", "out.csv", "big.xfm"},
         {{"data.csv", kSmallCsv}, {"big.xfm", transformFileOfSize(65535)}}, {}, "", 0, {},
         [](const std::string &out) { EXPECT_EQ(out, "x,y\n42,2\n4,5\n9,7\n"); }},
        {"too_large_transform_file", {"run", "-d", "data.csv", "-o", "out.csv", "big.xfm"},
         {{"data.csv", kSmallCsv}, {"big.xfm", transformFileOfSize(65536)}}, {}, "", 3,
         {"big.xfm", "Transform file too large"}},
        {"loop_over_every_row", {"run", "-d", "data.csv", "-o", "out.csv", "loop.txt"},
         {{"data.csv", countingCsv(32767)},
          {"loop.txt", "for i = 1 to 32767 do\n"
                       "  if cell(1, i) > 2 then\n"
                       "    if cell(1, i) > 32765 then cell(2, i) = 2 else cell(2, i) = 1 end if\n"
                       "  end if\n"
                       "end for\n"}},
         {}, "", 0, {},
         [](const std::string &out) {
             const std::string head = "x,\n1,\n2,\n3,1\n4,1\n";
             EXPECT_EQ(out.substr(0, head.size()), head);
             EXPECT_NE(out.find("\n32765,1\n32766,2\n32767,2\n"), std::string::npos);
         }},
        // Data: a huge field is kept whole; a file longer than the classic 32767 rows is
        // read whole, and positions beyond the worksheet are refused with their place.
        {"ten_megabyte_field", {"run", "-d", "data.csv", "-o", "out.csv", "-e", "cell(1, 2) = 7"},
         {{"data.csv", "a,b\n1," + std::string(10'000'000, 'z') + "\n2,3\n"}}, {}, "", 0, {},
         [](const std::string &out) {
             EXPECT_EQ(out, "a,b\n1," + std::string(10'000'000, 'z') + "\n7,3\n");
         }},
        {"rows_beyond_32767", {"run", "-d", "data.csv", "-o", "out.csv", "-e", "cell(2, 40000) = 7"},
         {{"data.csv", countingCsv(40000)}}, {}, "", 0, {},
         [](const std::string &out) {
             EXPECT_EQ(out.substr(0, 8), "x,\n1,\n2,");
             EXPECT_EQ(out.substr(out.size() - 16), "\n39999,\n40000,7\n");
         }},
        {"row_beyond_the_worksheet",
         {"run", "-d", "data.csv", "-o", "out.csv", "-e", "cell(1, 3000000000) = 7"},
         {{"data.csv", countingCsv(40000)}}, {}, "", 1,
         {"<command line>:1:", "Function 'cell: row' is invalid"}},
        {"rows_option_beyond_the_limit",
         {"run", "-d", "data.csv", "-o", "out.csv", "--rows", "2147483648", "-e", "cell(1, 1) = 7"},
         {{"data.csv", kSmallCsv}}, {}, "", 2, {"--rows", "2147483648"}},
        // Bytes that are no text: invalid UTF-8 and NULs.
        {"invalid_utf8_transform", {"run", "-d", "data.csv", "-o", "out.csv", "bytes.txt"},
         {{"data.csv", kSmallCsv}, {"bytes.txt", "cell(1, 1) = 1\r\ny\xe9\xff = 2\r\n"}}, {}, "", 1,
         {"bytes.txt:2:", "Parse failure"}},
        {"invalid_utf8_data", {"run", "-d", "data.csv", "-o", "out.csv", "-e", "cell(1, 1) = 7"},
         {{"data.csv", "a,b\n1,\xff\xfe\xc3(\n"}}, {}, "", 0, {},
         [](const std::string &out) { EXPECT_EQ(out, "a,b\n7,\xff\xfe\xc3(\n"); }},
        {"nul_in_transform", {"run", "-d", "data.csv", "-o", "out.csv", "nul.txt"},
         {{"data.csv", kSmallCsv}, {"nul.txt", std::string("cell(1, 1) = 1\0 + 2\r\n", 21)}},
         {}, "", 3, {"nul.txt:1:", "NUL"}},
        // A title that begins with the byte-order mark's bytes (after the mark itself)
        // must be written so that it reads back whole, not as a mark to skip: the file's
        // own mark comes first again, then the untouched title as it was.
        {"mark_in_first_title", {"run", "-d", "data.csv", "-o", "out.csv", "-e", "cell(1, 1) = 7"},
         {{"data.csv", "\xEF\xBB\xBF\xEF\xBB\xBF" "a1\n5\n"}}, {}, "", 0, {},
         [](const std::string &out) { EXPECT_EQ(out, "\xEF\xBB\xBF\xEF\xBB\xBF" "a1\n7\n"); }},
        {"nul_in_data", {"run", "-d", "data.csv", "-o", "out.csv", "-e", "cell(1, 1) = 7"},
         {{"data.csv", std::string("a,b\n1,x\0y\n", 10)}}, {}, "", 0, {},
         [](const std::string &out) { EXPECT_EQ(out, std::string("a,b\n7,x\0y\n", 10)); }},
        // Printing: the watch of a deep sum prints every node, its depth capped in room.
        {"watch_deep_sum", {"run", "--watch", "-d", "data.csv", "-o", "out.csv", "sum.txt"},
         {{"data.csv", kSmallCsv}, {"sum.txt", spacedSum(8000)}}, {}, "", 0, {},
         [](const std::string &out) { EXPECT_EQ(out, "x,y\n8000,2\n4,5\n9,7\n"); },
         nullptr, 0,
         [](const Outcome &o) {
             EXPECT_LT(o.err.size(), 20'000'000u);
             EXPECT_NE(o.err.find("1+1+1+1"), std::string::npos);
         }},
        // Reads: a transform is read only up to its limit, from an endless input too; a
        // worksheet that does not fit the memory is refused as such.
        {"endless_transform", {"check", "-"}, {}, {}, "", 3,
         {"<stdin>: Transform file too large"}, {}, "/dev/zero", 256u << 20},
        {"endless_data", {"run", "-d", "-", "-o", "out.csv", "-e", "cell(1, 1) = 1"}, {}, {},
         "", 3, {"xfrm: Out of memory"}, {}, "/dev/zero", 256u << 20},
        {"evaluation_out_of_memory", {"run", "-d", "data.csv", "-o", "out.csv", "chain.txt"},
         {{"data.csv", countingCsv(32767)}, {"chain.txt", chainedColumns(3500)}}, {}, "", 1,
         {"Evaluator failure", "Out of memory"}, {}, nullptr, 1u << 30,
         [](const Outcome &o) {
             EXPECT_EQ(o.err.find("without recording"), std::string::npos) << o.err;
         }},
        {"folder_as_transform_file", {"run", "-d", "data.csv", "-o", "out.csv", "dir.xfm"},
         {{"data.csv", kSmallCsv}, {"dir.xfm/", ""}}, {}, "", 3, {"xfrm: dir.xfm: is a folder"}},
        {"convert_beyond_the_limit", {"convert", "lf.txt", "out.xfm"},
         {{"lf.txt", "cell(1,1) = 1\n" + repeat(";\n", 32000)}}, {}, "", 3, // 64,014 bytes
         {"out.xfm: the transform file would hold 96022 bytes", "at most 65535"}},
        // check and run agree, and place an analyzer error at the use it names.
        {"parameter_outside_check", {"check", "-e", "f(c) = c  col(6) = c"}, {}, {}, "", 1,
         {"<command line>:1:20: Analyzer failure", "Symbol 'c' has not been defined"}},
        {"parameter_outside_run", {"run", "-d", "data.csv", "-o", "out.csv", "-e", "f(c) = c  col(6) = c"},
         {{"data.csv", kSmallCsv}}, {}, "", 1,
         {"<command line>:1:20: Analyzer failure", "Symbol 'c' has not been defined"},
         {}, nullptr, 0,
         [](const Outcome &o) { EXPECT_EQ(o.err.find("Could not parse"), std::string::npos); }},
        {"every_analyzer_error", {"check", "m.txt"},
         {{"m.txt", "x = 1\ny = 2\nz = lenght(3) + q\nw = 2 * q\n"}}, {}, "", 1,
         {"m.txt:3:5: Analyzer failure\nSymbol 'lenght' has not been defined\n"
          "m.txt:3:17: Analyzer failure\nSymbol 'q' has not been defined\n"}},
        {"misspelt_function_on_line_three", {"run", "-d", "data.csv", "-o", "out.csv", "m.txt"},
         {{"data.csv", kSmallCsv}, {"m.txt", "x = 1\ny = 2\ncol(3) = lenght(col(1))\n"}}, {}, "",
         1, {"m.txt:3:10: Analyzer failure", "Symbol 'lenght' has not been defined"}},
        // Data kept: a one-row col keeps its text; a cycle and a power that is no number
        // do not pass as success with empty or infinite cells.
        {"one_row_text_column", {"run", "-d", "data.csv", "-o", "out.csv", "-e", "col(3) = col(1)"},
         {{"data.csv", "a\nhello\n"}}, {}, "", 0, {},
         [](const std::string &out) { EXPECT_EQ(out, "a,,\nhello,,hello\n"); }},
        {"indirect_cycle", {"run", "-d", "data.csv", "-o", "out.csv", "-e",
                            "a = b + 1  b = a + 1  cell(1,1) = a"},
         {{"data.csv", kSmallCsv}}, {}, "", 1, {"Symbol 'a' refers to itself illegally"}},
        {"indirect_cycle_check", {"check", "-e", "a = b + 1  b = a + 1  cell(1,1) = a"}, {}, {},
         "", 1, {"<command line>:1:16: Analyzer failure", "Symbol 'a' refers to itself illegally"}},
        {"cycle_through_a_function", {"check", "-e", "f(p) = p + a\na = f(1)\ncell(1,1) = a"}, {}, {},
         "", 1, {"<command line>:1:12: Analyzer failure", "Symbol 'a' refers to itself illegally"}},
        {"shared_symbols_are_no_cycle", {"run", "-d", "data.csv", "-o", "out.csv", "-e",
                                         "a = 2\nb = a + a\nf(p) = p * b\ncell(1,1) = f(f(a))"},
         {{"data.csv", kSmallCsv}}, {}, "", 0, {},
         [](const std::string &out) { EXPECT_EQ(out, "x,y\n32,2\n4,5\n9,7\n"); }},
        {"powers_that_are_no_number", {"run", "-d", "data.csv", "-o", "out.csv", "-e",
                                       "cell(1,1) = (-8)^(1/3)  cell(2,1) = (-1)^0.5"},
         {{"data.csv", kSmallCsv}}, {}, "", 0, {},
         [](const std::string &out) { EXPECT_EQ(out, "x,y\n,\n4,5\n9,7\n"); }},
        // An if condition that does not parse is placed in the user's text.
        {"if_condition_place_run", {"run", "-d", "data.csv", "-o", "out.csv", "ml.txt"},
         {{"data.csv", kSmallCsv}, {"ml.txt", "x=1\nif x >\n  * 2 then\ncell(1,1)=1\nend if\n"}},
         {}, "", 1, {"ml.txt:3:5: Parse failure"}},
        {"if_condition_place_check", {"check", "-e", "x=1  if   x +* 0 > 1 then cell(1,1)=1 end if"},
         {}, {}, "", 1, {"<command line>:1:16: Parse failure", "\n\nx=1  if   x +* 0 > 1 then"}},
        // A limit or a statement word in quotes is named where it causes the failure.
        {"long_word_named", {"check", "-e", "x = " + digits}, {}, {}, "", 1,
         {"<command line>:1:5: note: a word longer than 199 characters"}},
        {"statement_word_in_title", {"run", "-d", "data.csv", "-o", "out.csv", "-e",
                                     "cell(1,1) = col(\"time to peak\")"},
         {{"data.csv", kSmallCsv}}, {}, "", 1,
         {"note: 'to' inside the quoted text \"time to peak\" is read as a statement word"}},
        // Settings and catalogs: garbage is skipped, a missing or truncated catalog falls
        // back to English with a message.
        {"garbage_settings", {"run", "-d", "data.csv", "-o", "out.csv", "-e", "cell(1, 1) = 7"},
         {{"data.csv", kSmallCsv}},
         {{"win.ini", std::string("garbage\n[Intl\n\0\xff[[\n=x\nsList\n[Intl]\nsDecimal\n", 40)},
          {"VELMOR.INI", "]]]\n[Development\nAssert=\n"}},
         "", 0, {},
         [](const std::string &out) { EXPECT_EQ(out, "x,y\n7,2\n4,5\n9,7\n"); }},
        {"huge_settings_file", {"run", "-d", "data.csv", "-o", "out.csv", "-e", "cell(1, 1) = 7"},
         {{"data.csv", kSmallCsv}}, {{"win.ini", "[Intl]\nsDecimal=.\n" + std::string(64 << 20, ';')}},
         "", 0, {"the settings file ", "win.ini is larger than 64 MiB and is ignored"},
         [](const std::string &out) { EXPECT_EQ(out, "x,y\n7,2\n4,5\n9,7\n"); }},
        {"missing_catalog", {"run", "-d", "data.csv", "-o", "out.csv", "-e", "cell(1, 1) = = 7"},
         {{"data.csv", kSmallCsv}}, {{"win.ini", "[Intl]\nsLanguage=fra\n"}}, "", 1,
         {"Could not find international language library", "(reason 2.)",
          "Syntax error occurred while parsing"}},
        {"truncated_catalog", {"run", "-d", "data.csv", "-o", "out.csv", "-e", "cell(1, 1) = = 7"},
         {{"data.csv", kSmallCsv}},
         {{"win.ini", "[Intl]\nsLanguage=deu\n"}, {"QR~XFRML.DEU", "0\tWarnung\n1\tFehler beim"}},
         "", 1,
         {"Could not find international language library", "(reason 11.)",
          "Syntax error occurred while parsing"}},
    };
    return all;
}

TEST_F(BadInput, EachGivesItsClearErrorAndLosesNothing) {
    for (const Case &c : cases()) {
        if (c.memoryLimit && kAddressSanitizer) continue;
        SCOPED_TRACE(c.name);
        std::set<std::string> leftOver;
        Outcome outcome = run(c, &leftOver);
        EXPECT_EQ(outcome.status, c.status) << outcome.err.substr(0, 2000);
        for (const std::string &message : c.messages)
            EXPECT_NE(outcome.err.find(message), std::string::npos)
                << "wanted: " << message << "\ngot: " << outcome.err.substr(0, 2000);
        if (c.checkOutcome) c.checkOutcome(outcome);
        if (c.status == 0) {
            EXPECT_EQ(leftOver, std::set<std::string>{"out.csv"});
            if (c.checkOutput) c.checkOutput(slurp(folder / c.name / "out.csv"));
        } else {
            EXPECT_TRUE(leftOver.empty()) << leftOver.size() << " files left, first "
                                          << (leftOver.empty() ? "" : *leftOver.begin());
            EXPECT_EQ(outcome.out, "");
        }
    }
}

} // namespace
