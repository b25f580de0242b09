// Version identification: the version a file carries, the filled version text and where
// it goes, IDENTIFYDLLVERSION for the library's own file (the build's project version),
// and the version question put to other libraries.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "state/globals.h"
#include "support/diagnostics.h"
#include "support/version.h"

namespace {

namespace fs = std::filesystem;

// A version record made at run time, so that this program's own file carries none but
// the library's.
std::string record(const char *rest) { return std::string("XFRM-") + "VERSION:" + rest; }

// Gives each test a fresh temporary folder, where put writes made-up library files and read passes
// them to ReadFileVersion. The folder and its contents go away in TearDown, so no test sees the
// files of another.
class Version : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "xfrm-version-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer, and folder is taken from the pattern only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string put(const char *name, const std::string &bytes) const {
        std::string file = (folder / name).string();
        // The stream is a temporary that is closed at the end of this statement, so the bytes are
        // in the file before its path is returned. A second put under the same name replaces the
        // content.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    struct Read {
        int result;
        uint16_t major, minor, third;
        std::string language;
    };
    static Read read(const std::string &file, int languageSize = kLanguageNameSize) {
        // The numbers start at 9 and the language at "junk", so an expected 0 or empty string
        // proves that ReadFileVersion wrote it and did not just leave the variable alone.
        Read r{0, 9, 9, 9, ""};
        char language[kLanguageNameSize] = "junk";
        r.result = ReadFileVersion(file.c_str(), &r.major, &r.minor, &r.third, language, languageSize);
        r.language = language;
        return r;
    }
    // The project version of the build, from the build description itself.
    static void projectVersion(unsigned *major, unsigned *minor, unsigned *patch) {
        std::ifstream in(fs::path(XFRM_SOURCE_DIR) / "CMakeLists.txt");
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::smatch match;
        // The pattern needs project(xfrm VERSION a.b.c) in just this spacing and case, with three
        // numbers. A failed assertion returns from this helper only, and the caller goes on with
        // its outputs unchanged.
        ASSERT_TRUE(std::regex_search(text, match, std::regex(R"(project\(xfrm VERSION (\d+)\.(\d+)\.(\d+))")));
        *major = std::stoul(match[1]);
        *minor = std::stoul(match[2]);
        *patch = std::stoul(match[3]);
    }

    fs::path folder;
};

TEST_F(Version, AFileCarriesItsVersionAndLanguage) {
    struct Case {
        std::string bytes;
        int result;
        uint16_t major, minor, third;
        const char *language;
    };
    // The explicit lengths 6 and 5 keep the zero bytes inside the first sample. The second puts
    // two unusable records before a good one, which must still be found. A record without LANG
    // reads as "Language Neutral", and 70000 does not fit into 16 bits (at most 65535), so that
    // file counts as having no version.
    const Case cases[] = {
        {std::string("\x7f" "ELF\0\0", 6) + record("1.2.3;LANG:0409") + std::string("\0rest", 5),
         1, 1, 2, 3, "English (United States)"},
        {record(";") + record("x ") + record("0.90.0;LANG:0407"), 1, 0, 90, 0, "German (Germany)"},
        {record("2.5.0"), 1, 2, 5, 0, "Language Neutral"},
        {record("7.70000.1"), 0, 0, 0, 0, ""},
        {"no version here", 0, 0, 0, 0, ""},
        {"", 0, 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        Read r = read(put("lib.so", c.bytes));
        EXPECT_EQ(r.result, c.result) << c.bytes;
        EXPECT_EQ(r.major, c.major) << c.bytes;
        EXPECT_EQ(r.minor, c.minor) << c.bytes;
        EXPECT_EQ(r.third, c.third) << c.bytes;
        EXPECT_EQ(r.language, c.language) << c.bytes;
    }
    EXPECT_EQ(read((folder / "missing").string()).result, 0);
    // A size of 8 leaves room for seven characters and the terminator, which is just "English".
    EXPECT_EQ(read(put("short.so", record("1.0.0;LANG:0409")), 8).language, "English");
    EXPECT_EQ(ReadFileVersion(nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(Version, ARecordAcrossTheReadersChunksIsFound) {
    // The record starts 7 bytes before the 1 MiB mark: "XFRM-VE" lies before it and
    // "RSION:3.4.5;LANG:0409" after it. A reader whose chunk size divides 1 MiB therefore meets
    // the record in two pieces.
    std::string bytes(1 << 20, 'z');
    std::string whole = record("3.4.5;LANG:0409");
    bytes.replace(bytes.size() - 7, 7, whole.substr(0, 7));
    bytes += whole.substr(7);
    Read r = read(put("big.so", bytes));
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.major, 3);
    EXPECT_EQ(r.third, 5);
}

TEST_F(Version, TheFilledTextGoesToAWindowOrABuffer) {
    std::string file = put("lib.so", record("1.2.3;LANG:0409"));
    uint16_t major = 0, minor = 0, third = 0;
    // With target 0 the text goes nowhere, but its length and the three numbers are still
    // returned. The 45 is the length of the text expected in the buffer below.
    EXPECT_EQ(FormatModuleVersion(file.c_str(), ownInstance, 10, 0, &major, &minor, &third), 45);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 2);
    EXPECT_EQ(third, 3);

    char buffer[kVersionTextSize] = "";
    // The same integer parameter takes a buffer address or a window handle, hence the cast. The
    // third number becomes a letter, so 1.2.3 is shown as 1.02c.
    FormatModuleVersion(file.c_str(), ownInstance, 10, reinterpret_cast<uintptr_t>(buffer),
                        nullptr, nullptr, nullptr);
    EXPECT_STREQ(buffer, "XFRMW version 1.02c (English (United States))");

    WindowHandle window = CreatePlatformWindow("Static", "old", nullptr, 0);
    FormatModuleVersion(file.c_str(), ownInstance, 10, window, nullptr, nullptr, nullptr);
    char caption[kVersionTextSize];
    GetPlatformWindowText(window, caption, sizeof caption);
    EXPECT_STREQ(caption, buffer);
    DestroyPlatformWindow(window);

    // A module without message 10 gives an empty text; no version gives 0.00 and a blank.
    ModuleHandle bare = RegisterModule("bare", nullptr);
    EXPECT_EQ(FormatModuleVersion(file.c_str(), bare, 10, reinterpret_cast<uintptr_t>(buffer),
                                  nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(buffer, "");
    UnregisterModule(bare);
    std::string none = put("none.so", "nothing");
    FormatModuleVersion(none.c_str(), ownInstance, 10, reinterpret_cast<uintptr_t>(buffer),
                        &major, nullptr, nullptr);
    // The two spaces are the blank that stands in for the letter and the one in the format. major
    // still held 1 from the first call, so the 0 below shows that it was reset.
    EXPECT_STREQ(buffer, "XFRMW version 0.00  ()");
    EXPECT_EQ(major, 0);
}

TEST_F(Version, PreconditionsAreReportedAsAssertions) {
    setenv("XFRM_SETTINGS_DIR", folder.c_str(), 1);
    ASSERT_TRUE(WriteProfileString("VELMOR.INI", "Development", "Assert.Out", "1"));
    // Comes after the setting is written, so that a switch value read earlier does not decide
    // whether the assertions are printed.
    ForgetDevelopmentSwitches();
    testing::internal::CaptureStderr();
    EXPECT_EQ(FormatModuleVersion(nullptr, ownInstance, 10, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(FormatModuleVersion("x", 0, 10, 0, nullptr, nullptr, nullptr), 0);
    std::string out = testing::internal::GetCapturedStderr();
    ForgetDevelopmentSwitches();
    // The first report must open the output; the second search includes the newline before it and
    // so finds a later report. Together they cover both calls, the null file name and the zero
    // module.
    EXPECT_EQ(out.find("Assertion Failed: qrversn("), 0u) << out;
    EXPECT_NE(out.find("\nAssertion Failed: qrversn("), std::string::npos) << out;
}

TEST_F(Version, TheLibraryReportsTheBuildsProjectVersion) {
    unsigned major = 0, minor = 0, patch = 0;
    projectVersion(&major, &minor, &patch);
    uint16_t length = 0;
    // The result packs major into the upper and minor into the lower 16 bits, so 1.2 would be
    // 0x00010002. The patch number is not part of it and shows only as the letter.
    EXPECT_EQ(IDENTIFYDLLVERSION(0, &length), major << 16 | minor);
    char expected[kVersionTextSize];
    // Patch 1 gives 97, which is 'a', and patch 2 gives 'b'; patch 0 gives a space instead of a
    // letter.
    std::snprintf(expected, sizeof expected, "XFRMW version %u.%02u%c (English (United States))",
                  major, minor, patch ? static_cast<char>(patch + 96) : ' ');
    EXPECT_EQ(length, std::strlen(expected));
    // Reads what the preceding IDENTIFYDLLVERSION call left behind, so no other version call may
    // come between them.
    ReportedVersion reported = LastReportedVersion();
    EXPECT_EQ(reported.major, major);
    EXPECT_EQ(reported.minor, minor);
    EXPECT_EQ(reported.letter, patch ? static_cast<char>(patch + 96) : ' ');

    char buffer[XFRM_VERSION_TEXT_SIZE] = "";
    IDENTIFYDLLVERSION(reinterpret_cast<uintptr_t>(buffer), nullptr);
    EXPECT_STREQ(buffer, expected);
    WindowHandle window = CreatePlatformWindow("Static", "", nullptr, 0);
    IDENTIFYDLLVERSION(window, nullptr);
    char caption[XFRM_VERSION_TEXT_SIZE];
    GetPlatformWindowText(window, caption, sizeof caption);
    EXPECT_STREQ(caption, expected);
    DestroyPlatformWindow(window);
}

TEST_F(Version, ALanguageLibraryReportsItsOwnVersionAndText) {
    std::string catalog = put("QR~XFRML.TST", "a catalog without a version record");
    ModuleHandle language = RegisterModule(catalog.c_str(), [](uint16_t id) -> const char * {
        return id == 10 ? "TEST %u.%02u%c (%s)" : nullptr;
    });
    // stringModule is global state shared with the other tests. It is put back right after the
    // call, before the module it pointed to is unregistered.
    uint16_t saved = stringModule;
    stringModule = language;
    char buffer[XFRM_VERSION_TEXT_SIZE] = "";
    EXPECT_EQ(IDENTIFYDLLVERSION(reinterpret_cast<uintptr_t>(buffer), nullptr), 0u);
    stringModule = saved;
    EXPECT_STREQ(buffer, "TEST 0.00  ()");
    UnregisterModule(language);
}

TEST_F(Version, OtherLibrariesAreAskedThroughTheirExport) {
    std::string worksheetLibrary = std::string(XFRM_BINARY_DIR) + "/lib/libxfrm-dw.so";
    std::string transformLibrary = std::string(XFRM_BINARY_DIR) + "/lib/libxfrm.so";
    if (!fs::exists(worksheetLibrary) || !fs::exists(transformLibrary))
        GTEST_SKIP() << "the shared libraries are not built";
    // In the packing used above, with major in the upper half, this value is version 1.0.
    EXPECT_EQ(QueryLibraryVersion(worksheetLibrary.c_str()), 0x00010000u);
    // The transform library has no such export of its own; its dependency's does not count.
    EXPECT_EQ(QueryLibraryVersion(transformLibrary.c_str()), 0u);
    EXPECT_EQ(QueryLibraryVersion((folder / "missing.so").string().c_str()), 0u);
    EXPECT_EQ(QueryLibraryVersion(nullptr), 0u);
}

TEST_F(Version, ALibraryWithoutTheExportIsReleasedAgain) {
    // Small system libraries that this program does not load itself.
    for (const char *name : {"libanl.so.1", "libBrokenLocale.so.1", "libutil.so.1"}) {
        // RTLD_NOLOAD gives a handle only when the library is already in the process. Such a
        // candidate would stay loaded whatever QueryLibraryVersion does, so it proves nothing and
        // is passed over.
        if (dlopen(name, RTLD_NOW | RTLD_NOLOAD)) continue;
        void *probe = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!probe) continue;
        dlclose(probe);
        if (dlopen(name, RTLD_NOW | RTLD_NOLOAD)) continue; // this one stays once loaded
        EXPECT_EQ(QueryLibraryVersion(name), 0u);
        // The probe has shown that this library unloads when closed, so a handle here would mean
        // that QueryLibraryVersion kept its own reference. One suitable library is enough.
        EXPECT_EQ(dlopen(name, RTLD_NOW | RTLD_NOLOAD), nullptr) << name;
        return;
    }
    GTEST_SKIP() << "no library to load and release";
}

} // namespace
