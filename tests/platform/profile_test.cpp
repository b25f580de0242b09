// Settings files: the folder, reading strings and integers, robustness against broken
// files, and writing keys.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

// An environment variable set (or unset) for one scope.
class ScopedEnv {
public:
    // The old value is copied into a string before the change, because the pointer from getenv may
    // stop being valid once setenv or unsetenv runs. A null value unsets the variable; an empty
    // string leaves it set but empty.
    ScopedEnv(const char *name, const char *value) : name_(name) {
        if (const char *old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Puts back exactly what was found, so a variable that was absent is unset again, not left
    // empty. Scopes for one variable can therefore nest, as long as the inner one ends first.
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    // Empty means the variable did not exist, which is kept apart from a variable set to "".
    std::optional<std::string> old_;
};

// Works depth first, because rmdir removes a directory only once it is empty. Errors are ignored:
// a path that cannot be opened goes straight to rmdir.
void removeTree(const std::string &path) {
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            // Entering "." would recurse into the same folder again, and ".." would lead out of
            // the tree and delete its neighbours.
            if (name == "." || name == "..") continue;
            std::string child = path + "/" + name;
            struct stat info;
            // lstat looks at the entry itself, so a symbolic link is unlinked and the folder or
            // file it points to is not followed.
            if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                removeTree(child);
            else
                unlink(child.c_str());
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

// The order is that of readdir, which is unspecified, so the tests compare with lists of at most
// one name. A folder that cannot be opened gives the same empty list as an empty one.
std::vector<std::string> folderEntries(const std::string &path) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(path.c_str())) {
        while (dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Each test gets a fresh settings folder.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *tmp = std::getenv("TMPDIR");
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string and is copied to folder_ only afterwards. An empty TMPDIR counts as unset.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xfrm-profile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        env_.emplace("XFRM_SETTINGS_DIR", folder_.c_str());
    }
    void TearDown() override {
        // The variable is restored before the folder goes, so it does not name a deleted folder in
        // between.
        env_.reset();
        removeTree(folder_);
    }

    // Binary mode and the string's own length keep "\r\n" and NUL bytes exactly as the test wrote
    // them. A subfolder within the name must already exist.
    void writeFile(const std::string &name, const std::string &content) {
        std::ofstream out(folder_ + "/" + name, std::ios::binary);
        out << content;
    }
    // A missing file reads as "", the same as an empty one.
    std::string readFile(const std::string &name) {
        std::ifstream in(folder_ + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Besides returning the value, checks on each call that the reported length equals the
    // characters before the terminating NUL. The buffer holds 256 bytes, so a longer value comes
    // back as its first 255 characters.
    std::string get(const char *file, const char *section, const char *key,
                    const char *defaultValue = "default") {
        char buf[256];
        int length = GetProfileString(file, section, key, defaultValue, buf, sizeof buf);
        EXPECT_EQ(length, static_cast<int>(std::string(buf).size()));
        return buf;
    }

    std::string folder_;
    std::optional<ScopedEnv> env_;
};

// ---- The settings folder ----

TEST(SettingsFolderTest, FollowsTheEnvironmentInOrder) {
    struct Case {
        const char *settings;
        const char *xdg;
        const char *home;
        const char *expected;
    };
    // A null entry unsets the variable, and an empty one has to act the same: rows two and three
    // both end at /x/xfrm. The first variable is used as it stands, while the other two get a
    // subfolder appended.
    const Case cases[] = {
        {"/s/dir", "/x", "/h", "/s/dir"},
        {"", "/x", "/h", "/x/xfrm"},
        {nullptr, "/x", "/h", "/x/xfrm"},
        {nullptr, "", "/h", "/h/.config/xfrm"},
        {nullptr, "relative", "/h", "/h/.config/xfrm"}, // only absolute paths count
        {nullptr, nullptr, "/h", "/h/.config/xfrm"},
    };
    for (const Case &c : cases) {
        // All three variables are set in each round, so the environment of whoever runs the tests
        // cannot decide a case.
        ScopedEnv settings("XFRM_SETTINGS_DIR", c.settings);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(SettingsFolder(), c.expected);
        EXPECT_EQ(SettingsFile("win.ini"), std::string(c.expected) + "/win.ini");
    }
}

// ---- Reading ----

TEST_F(ProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(get("win.ini", "Intl", "sList"), "default");
    writeFile("win.ini", "[Intl]\nsList=;\n");
    EXPECT_EQ(get("win.ini", "Other", "sList"), "default");
    EXPECT_EQ(get("win.ini", "Intl", "sDecimal"), "default");
    // A null default acts as an empty string. The null key, section and file name below lead to
    // the default too.
    EXPECT_EQ(get("win.ini", "Intl", "sDecimal", nullptr), "");
    EXPECT_EQ(get("win.ini", "Intl", nullptr), "default");
    EXPECT_EQ(get("win.ini", nullptr, "sList"), "default");
    EXPECT_EQ(get(nullptr, "Intl", "sList"), "default");
    EXPECT_EQ(GetProfileInt("win.ini", "Intl", "iLzero", 7), 7);
}

TEST_F(ProfileTest, SectionKeyAndFileNamesIgnoreCase) {
    // The name on disk is in capitals and is then asked for in three spellings, so on a file
    // system that distinguishes case, opening the name as given would not be enough.
    writeFile("VELMOR.INI", "[DeVeLoPmEnT]\nASSERT.out=1\n");
    EXPECT_EQ(get("VELMOR.INI", "development", "Assert.Out"), "1");
    EXPECT_EQ(get("velmor.ini", "DEVELOPMENT", "assert.out"), "1");
    EXPECT_EQ(GetProfileInt("Velmor.Ini", "Development", "Assert.Out", 0), 1);
}

TEST_F(ProfileTest, LinesAreReadAsTheSystemWritesThem) {
    writeFile("win.ini",
              "sLanguage=top ; before any section: belongs to none\n"
              "; a comment\n"
              "  [ Intl ]  trailing words\r\n"
              "sList=;\r\n"                 // a value that looks like a comment
              "  sDecimal  =  ,  \n"        // blanks around names and values
              "sLanguage=\"deu\"\n"         // quotes are removed
              "sCountry='x y'\n"
              "sOdd=\"half\n"               // an unmatched quote stays
              "sList=second\n"              // the first of two wins
              "sEmpty=\n"
              "sEquals=a=b\n"
              "[Other]\n"
              "sDecimal=other\n");
    EXPECT_EQ(get("win.ini", "Intl", "sList"), ";");
    EXPECT_EQ(get("win.ini", "Intl", "sDecimal"), ",");
    // The first of two equal keys wins, so "top" would come back here if the line above the first
    // header were counted as part of Intl.
    EXPECT_EQ(get("win.ini", "Intl", "sLanguage"), "deu");
    EXPECT_EQ(get("win.ini", "Intl", "sCountry"), "x y");
    EXPECT_EQ(get("win.ini", "Intl", "sOdd"), "\"half");
    EXPECT_EQ(get("win.ini", "Intl", "sEmpty"), "");
    // The line is split at its first equals sign; later ones belong to the value.
    EXPECT_EQ(get("win.ini", "Intl", "sEquals"), "a=b");
    EXPECT_EQ(get("win.ini", "Other", "sDecimal"), "other");
}

TEST_F(ProfileTest, MalformedLinesAreSkipped) {
    writeFile("win.ini",
              "[Intl\n"        // no closing bracket: not a section, Intl not entered
              "sList=a\n"
              "[Intl]\n"
              "no equals sign\n"
              "=no key\n"
              "   \t  \n"
              "]\n"
              "sDecimal=,\n");
    // Had the unclosed header been accepted, this would give "a".
    EXPECT_EQ(get("win.ini", "Intl", "sList"), "default");
    EXPECT_EQ(get("win.ini", "Intl", "sDecimal"), ",");
    // An empty key finds nothing, although the file has a line that starts with an equals sign.
    EXPECT_EQ(get("win.ini", "Intl", ""), "default");
}

TEST_F(ProfileTest, GarbageBytesAndHugeLinesAreSafe) {
    std::string content = "[Intl]\n";
    // 37 is odd, so 256 steps in a row produce each byte value once, line feeds, brackets and NUL
    // included. The byte after a line feed (10) is 47, a slash, so no garbage line begins with a
    // bracket and Intl stays the current section.
    for (int i = 0; i < 4096; ++i) content += static_cast<char>((i * 37 + 11) & 0xFF);
    content += '\n';
    content += std::string(1 << 20, 'x'); // a 1 MB line without '='
    content += "\n";
    content += "sBig=" + std::string(1 << 20, 'y') + "\n";
    // The explicit lengths are needed because a string built from the bare literal would end at
    // the embedded NUL.
    content += std::string("sNul=ab\0cd\n", 11);
    content += std::string("s\0Key=hidden\n", 13);
    content += "sDecimal=,"; // no line end at the end of the file
    writeFile("win.ini", content);

    EXPECT_EQ(get("win.ini", "Intl", "sDecimal"), ",");
    EXPECT_EQ(get("win.ini", "Intl", "sNul"), "ab"); // a value ends at its NUL
    // A key with a NUL inside must not be shortened to "s" and found under that name.
    EXPECT_EQ(get("win.ini", "Intl", "s"), "default");
    std::string big = get("win.ini", "Intl", "sBig");
    EXPECT_EQ(big, std::string(255, 'y'));
}

TEST_F(ProfileTest, ResultsAreCutToTheBuffer) {
    writeFile("win.ini", "[Intl]\nsLanguage=deutsch\n");
    char buf[8];
    struct Case {
        int size;
        int length;
        const char *text;
    };
    const Case cases[] = {{8, 7, "deutsch"}, {4, 3, "deu"}, {1, 0, ""}};
    for (const Case &c : cases) {
        // Refilling keeps text of the previous case from passing as a result. The value has 7
        // characters, so it just fits into 8 bytes with its NUL, and a size of 4 leaves room for
        // "deu".
        std::fill(std::begin(buf), std::end(buf), '#');
        EXPECT_EQ(GetProfileString("win.ini", "Intl", "sLanguage", "", buf, c.size), c.length);
        EXPECT_STREQ(buf, c.text);
    }
    buf[0] = '#';
    // With size 0 there is no room even for the NUL, so the buffer must stay untouched.
    EXPECT_EQ(GetProfileString("win.ini", "Intl", "sLanguage", "", buf, 0), 0);
    EXPECT_EQ(buf[0], '#');
    EXPECT_EQ(GetProfileString("win.ini", "Intl", "sLanguage", "", nullptr, 8), 0);
    // The default is cut by the same rule as a stored value: 5 bytes hold "long" and the NUL.
    EXPECT_EQ(GetProfileString("win.ini", "Intl", "missing", "longdefault", buf, 5), 4);
    EXPECT_STREQ(buf, "long");
}

TEST_F(ProfileTest, IntegersParseTheLeadingNumber) {
    struct Case {
        const char *value;
        int expected;
    };
    // The default of -99 differs from the parsed results, so a stored 0 can be told from a failed
    // parse. A sign without digits gives the default, and numbers beyond the range of int stop at
    // its limits.
    const Case cases[] = {
        {"1", 1},           {"0", 0},          {"-7", -7},       {"+12", 12},
        {" 42 ", 42},       {"12abc", 12},     {"abc", -99},     {"", -99},
        {"-", -99},         {"99999999999", INT_MAX},            {"-99999999999", INT_MIN},
    };
    for (const Case &c : cases) {
        // The same file is rewritten for each case, so a reader that kept the earlier content
        // would fail here.
        writeFile("win.ini", std::string("[Intl]\niLzero=") + c.value + "\n");
        EXPECT_EQ(GetProfileInt("win.ini", "Intl", "iLzero", -99), c.expected) << c.value;
        EXPECT_EQ(GetWinIniInt("intl", "ILZERO", -99), c.expected) << c.value;
    }
}

TEST_F(ProfileTest, PathsAreReadAsGiven) {
    std::string path = folder_ + "/sub/private.ini";
    mkdir((folder_ + "/sub").c_str(), 0755);
    writeFile("sub/private.ini", "[A]\nb=c\n");
    // A path with a folder in it is opened as it stands; section and key still ignore case.
    EXPECT_EQ(get(path.c_str(), "a", "B"), "c");
    EXPECT_EQ(get("private.ini", "a", "B"), "default"); // not in the settings folder
}

TEST_F(ProfileTest, AFolderNamedLikeTheFileGivesDefaults) {
    mkdir((folder_ + "/win.ini").c_str(), 0755);
    EXPECT_EQ(get("win.ini", "Intl", "sList"), "default");
    // The write has to report failure, since a folder occupies the name.
    EXPECT_FALSE(WriteProfileString("win.ini", "Intl", "sList", ","));
}

TEST_F(ProfileTest, WinIniReadsTheSystemFile) {
    writeFile("win.ini", "[intl]\nsDecimal=,\niLzero=0\n");
    char buf[8];
    EXPECT_EQ(GetWinIniString("Intl", "sDecimal", ".", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, ",");
    // The default is 1, so the 0 must come from the file.
    EXPECT_EQ(GetWinIniInt("Intl", "iLzero", 1), 0);
}

// ---- Writing ----

TEST_F(ProfileTest, WritingCreatesFolderFileAndSection) {
    // Neither "a" nor "b" exists yet, so the write has to create both levels. The inner scope
    // hides the fixture's folder until the test ends.
    std::string nested = folder_ + "/a/b";
    ScopedEnv settings("XFRM_SETTINGS_DIR", nested.c_str());
    ASSERT_TRUE(WriteProfileString("VELMOR.INI", "Intl", "deu", "deu"));
    EXPECT_EQ(get("VELMOR.INI", "intl", "DEU"), "deu");
    std::ifstream in(nested + "/VELMOR.INI");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[Intl]\ndeu=deu\n");
}

TEST_F(ProfileTest, WritingKeepsEveryOtherLine) {
    const std::string before = "; settings\n"
                               "[Intl]\n"
                               "sList=,\n"
                               "garbage line\n"
                               "sDecimal=.\n"
                               "\n"
                               "[Development]\n"
                               "Assert=0\n";
    writeFile("win.ini", before);
    ASSERT_TRUE(WriteProfileString("win.ini", "INTL", "SLIST", ";"));
    // The line is replaced where it stood and takes the caller's spelling of the key, while the
    // header keeps its own.
    EXPECT_EQ(readFile("win.ini"), "; settings\n"
                                   "[Intl]\n"
                                   "SLIST=;\n"
                                   "garbage line\n"
                                   "sDecimal=.\n"
                                   "\n"
                                   "[Development]\n"
                                   "Assert=0\n");
    ASSERT_TRUE(WriteProfileString("win.ini", "Intl", "iLzero", "0"));
    // A new key goes after the section's last line with text, ahead of the blank line that
    // separates the next section.
    EXPECT_EQ(readFile("win.ini"), "; settings\n"
                                   "[Intl]\n"
                                   "SLIST=;\n"
                                   "garbage line\n"
                                   "sDecimal=.\n"
                                   "iLzero=0\n"
                                   "\n"
                                   "[Development]\n"
                                   "Assert=0\n");
    ASSERT_TRUE(WriteProfileString("win.ini", "New", "k", "v"));
    // The first write kept the file's size and the second added the 9 bytes of "iLzero=0\n", so
    // this offset is where the old content ends. A new section is set off by a blank line.
    EXPECT_EQ(readFile("win.ini").substr(before.size() + 9), "\n[New]\nk=v\n");
    EXPECT_EQ(folderEntries(folder_), std::vector<std::string>{"win.ini"}); // no temporary left
}

TEST_F(ProfileTest, WritingKeepsCrLfAndEndsAnUnendedLastLine) {
    writeFile("win.ini", "[Intl]\r\nsList=,");
    ASSERT_TRUE(WriteProfileString("win.ini", "Intl", "sDecimal", "."));
    // The new line and the completed last line both take the "\r\n" that the file already uses.
    EXPECT_EQ(readFile("win.ini"), "[Intl]\r\nsList=,\r\nsDecimal=.\r\n");
}

TEST_F(ProfileTest, ANullValueRemovesTheKey) {
    writeFile("win.ini", "[Intl]\nsList=,\nsDecimal=.\n[intl]\nsList=again\n");
    ASSERT_TRUE(WriteProfileString("win.ini", "Intl", "sList", nullptr));
    EXPECT_EQ(get("win.ini", "Intl", "sList"), "default");
    // The key goes from both sections whose names match without case; otherwise the second would
    // now supply "again".
    EXPECT_EQ(readFile("win.ini"), "[Intl]\nsDecimal=.\n[intl]\n");
    // Removing from a file that does not exist succeeds and must not create it.
    ASSERT_TRUE(WriteProfileString("absent.ini", "Intl", "sList", nullptr));
    EXPECT_EQ(folderEntries(folder_), std::vector<std::string>{"win.ini"});
}

TEST_F(ProfileTest, ValuesRoundTrip) {
    // Reading trims blanks and strips matching quotes, so the writer has to protect such values
    // for them to come back unchanged. The empty value must read as "", not as the default.
    const char *values[] = {"plain", "  leading", "trailing  ", "\"quoted\"", "'single'",
                            "a;b", "", "=", "[x]", "\"half"};
    for (const char *value : values) {
        ASSERT_TRUE(WriteProfileString("win.ini", "S", "k", value)) << value;
        EXPECT_EQ(get("win.ini", "S", "k"), value);
    }
}

TEST_F(ProfileTest, ALinkedFileIsRewrittenInPlace) {
    mkdir((folder_ + "/real").c_str(), 0755);
    writeFile("real/win.ini", "[Intl]\nsList=,\n");
    ASSERT_EQ(symlink((folder_ + "/real/win.ini").c_str(), (folder_ + "/win.ini").c_str()), 0);
    ASSERT_TRUE(WriteProfileString("win.ini", "Intl", "sList", ";"));
    struct stat info;
    ASSERT_EQ(lstat((folder_ + "/win.ini").c_str(), &info), 0);
    // Replacing win.ini by renaming a new file over it would have turned the link into a plain
    // file.
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile("real/win.ini"), "[Intl]\nsList=;\n");
}

TEST_F(ProfileTest, NamesAndValuesTheFileCannotHoldAreRefused) {
    struct Case {
        const char *section;
        const char *key;
        const char *value;
    };
    // Each name or value would read back differently: "a=b" splits early, ";k" becomes a comment,
    // "[k" looks like a header, " k" loses its blank, "In]tl" ends at its bracket, and a line
    // break cuts the line. Null and empty names are refused as well.
    const Case cases[] = {
        {"Intl", "a=b", "v"},  {"Intl", "", "v"},      {"Intl", ";k", "v"},
        {"Intl", "[k", "v"},   {"Intl", " k", "v"},    {"Intl", "k\n", "v"},
        {"In]tl", "k", "v"},   {"", "k", "v"},         {"Intl\r", "k", "v"},
        {"Intl", "k", "v\nw"}, {"Intl", "k", "v\r"},   {nullptr, "k", "v"},
        {"Intl", nullptr, "v"},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(WriteProfileString("win.ini", c.section, c.key, c.value));
    EXPECT_FALSE(WriteProfileString(nullptr, "Intl", "k", "v"));
    // The refusal has to come before a file is created, so the folder stays empty.
    EXPECT_TRUE(folderEntries(folder_).empty());
}

} // namespace
