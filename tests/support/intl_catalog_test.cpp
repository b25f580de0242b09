// Language catalogs: the loader and its checks, the choice of the language, the failure
// message, and the German catalog that ships with the library.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "resources/messages.h"
#include "support/heap.h"
#include "support/intl_fixture.h"
#include "support/messagebox.h"
#include "support_files/scripted_presenter.h"

namespace {

// Builds catalogs, settings and environments in a temporary folder and checks which module
// LoadLanguageLibrary answers. The handle tells the outcome: the English handle means that no
// catalog was taken, while a different one is a loaded catalog that the test has to free. Failures
// are seen as boxes recorded by a ScriptedPresenter. Later tests call LoadCatalogFile directly,
// where 0 is success and other values are reasons, and the last ones compare the shipped German
// catalog with the library's own table.
constexpr const char *kBaseName = "QR~XFRML";
constexpr uint32_t kHelpTopic = 0x0400FFFE;

// A valid catalog: every message of the library's table, with `change` applied to the
// text of one id.
std::string catalogText(uint16_t changedId = 0xFFFF, const std::string &changedText = "") {
    std::string out = "# test catalog\n\n";
    for (const MessageEntry &entry : LibraryMessageTable()) {
        // The "T:" prefix keeps the conversions of the English text but makes the result
        // distinguishable from it: id 38, "Error", becomes "T:Error".
        std::string text = entry.id == changedId ? changedText : std::string("T:") + entry.text;
        std::string escaped;
        // A raw newline would end the catalog line early, so it is written as backslash and n; the
        // backslash is then doubled to stay unambiguous. Tabs go out unescaped.
        for (char c : text) {
            if (c == '\n') escaped += "\\n";
            else if (c == '\\') escaped += "\\\\";
            else escaped += c;
        }
        out += std::to_string(entry.id) + "\t" + escaped + "\n";
    }
    return out;
}

// An id that the module does not have, or a module already freed, comes back as an empty string.
std::string message(ModuleHandle module, uint16_t id) {
    char buf[2048];
    LoadModuleString(module, id, buf, sizeof buf);
    return buf;
}

// Message 24 of the built-in English table serves as the format, taking the file name and then the
// reason number.
std::string failureText(const char *fileName, unsigned reason) {
    char text[512];
    std::snprintf(text, sizeof text, LibraryMessage(24), fileName, reason);
    return text;
}

// Adds an English module to the settings fixture. It is registered after the base SetUp and
// unregistered before the base TearDown, so it lives inside the temporary environment.
class Catalogs : public IntlTest {
protected:
    void SetUp() override {
        IntlTest::SetUp();
        english = RegisterModule("english", LibraryMessage);
    }
    void TearDown() override {
        UnregisterModule(english);
        IntlTest::TearDown();
    }

    // LoadLanguageLibrary as the tools call it.
    ModuleHandle load() { return LoadLanguageLibrary(english, kBaseName, 22, 24, kHelpTopic); }

    // Expects the failure box for fileName and reason, and the English module.
    void expectFailure(const char *fileName, unsigned reason) {
        // Declared before load() so that it is already in place when the failure box is raised.
        ScriptedPresenter boxes;
        EXPECT_EQ(load(), english);
        ASSERT_EQ(boxes.count(), 1u);
        const RecordedBox &box = boxes.last();
        EXPECT_EQ(box.owner, 0);
        EXPECT_EQ(box.caption, "Transforms");
        EXPECT_EQ(box.text, failureText(fileName, reason));
        // The style also carries button and modality bits; the mask leaves just the icon for the
        // comparison.
        EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONHAND);
        EXPECT_EQ(box.helpTopic, kHelpTopic);
    }

    ModuleHandle english = 0;
};

// ---- Choosing the language ----

TEST_F(Catalogs, EnglishNeedsNoCatalog) {
    // The code is compared without regard to case, and English is answered without looking for a
    // file, so no box appears.
    for (const char *code : {"enu", "ENU", "Enu"}) {
        winIni("sLanguage", code);
        ScriptedPresenter boxes;
        EXPECT_EQ(load(), english) << code;
        EXPECT_EQ(boxes.count(), 0u);
    }
}

TEST_F(Catalogs, GermanComesFromTheShippedCatalog) {
    winIni("sLanguage", "deu");
    ScriptedPresenter boxes;
    ModuleHandle german = load();
    ASSERT_NE(german, english);
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_EQ(message(german, 22), "Transformationen");
    EXPECT_EQ(message(german, 33794), "Nicht genügend Speicher");
    EXPECT_NE(std::string(ModuleFileName(german)).find("QR~XFRML.DEU"), std::string::npos);
    FreeLanguageLibrary(german);
}

TEST_F(Catalogs, MissingCatalogShowsReasonTwoAndStaysEnglish) {
    winIni("sLanguage", "xyz");
    // The box names the file with the code in capitals, although the setting has it in small
    // letters.
    expectFailure("QR~XFRML.XYZ", kCatalogNotFound);
}

TEST_F(Catalogs, SuppressedFailureBoxAnswersOne) {
    // The box is importance 255 with answer 1: with a threshold above it nothing shows.
    winIni("sLanguage", "xyz");
    SetMessageThreshold(256);
    ScriptedPresenter boxes;
    EXPECT_EQ(load(), english);
    // The threshold outlives the test object, so it goes back to 0 before the check.
    SetMessageThreshold(0);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(Catalogs, VelmorIniSuppliesTheLanguageWhenWinIniHasNone) {
    velmorIni("sLanguage", "deu"); // the locale (LC_ALL=C) would say enu
    ModuleHandle german = load();
    ASSERT_NE(german, english);
    EXPECT_EQ(message(german, 38), "Fehler");
    FreeLanguageLibrary(german);
}

TEST_F(Catalogs, VelmorIniMapsACodeToAnother) {
    winIni("sLanguage", "des");
    // The lookup takes two steps: WIN.INI gives "des", then the VELMOR.INI key of that name gives
    // "deu", whose catalog is loaded.
    velmorIni("des", "deu");
    ModuleHandle german = load();
    ASSERT_NE(german, english);
    EXPECT_EQ(message(german, 38), "Fehler");
    FreeLanguageLibrary(german);
}

TEST_F(Catalogs, VelmorIniCanMapToEnglish) {
    winIni("sLanguage", "eng");
    velmorIni("eng", "enu");
    ScriptedPresenter boxes;
    EXPECT_EQ(load(), english);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(Catalogs, LocaleChoosesTheLanguageWhenNoFileSaysOne) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    ModuleHandle german = load();
    ASSERT_NE(german, english);
    EXPECT_EQ(message(german, 38), "Fehler");
    FreeLanguageLibrary(german);
}

TEST_F(Catalogs, EmptyWinIniEntryMeansNoLanguage) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    // An entry that is present but empty differs from a missing one: it stops the search, so the
    // German locale set above is not consulted and no failure is reported.
    winIni("sLanguage", "");
    ScriptedPresenter boxes;
    EXPECT_EQ(load(), english);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(Catalogs, CodeIsCutToThreeCharactersAndCapitalised) {
    writeFile("QR~XFRML.TST", catalogText());
    // Four characters, of which "tst" is kept and capitalised, giving the file name QR~XFRML.TST.
    winIni("sLanguage", "tstx");
    ModuleHandle test = load();
    ASSERT_NE(test, english);
    EXPECT_EQ(message(test, 38), "T:Error");
    FreeLanguageLibrary(test);
}

TEST_F(Catalogs, CodeWithPathCharactersIsNeverLookedUp) {
    // The file really exists under the name that base name, dot and ".." would form, so the "not
    // found" reason shows that the code itself was rejected.
    writeFile("QR~XFRML...", catalogText());
    winIni("sLanguage", "..");
    expectFailure("QR~XFRML...", kCatalogNotFound);
}

TEST_F(Catalogs, CurrentDirectoryIsNotSearched) {
    // A subfolder of the settings folder holds the catalog, so only a search of the current
    // directory could find it.
    std::string elsewhere = folder + "/cwd";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    writeFile("cwd/QR~XFRML.TST", catalogText());
    // The old directory is restored at the end, because TearDown deletes the folder that the test
    // has moved into. A failed assertion inside expectFailure leaves just that helper, so the
    // restoring line is still reached.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    EXPECT_EQ(FindCatalogFile("QR~XFRML.TST"), "");
    winIni("sLanguage", "tst");
    expectFailure("QR~XFRML.TST", kCatalogNotFound);
    ASSERT_EQ(chdir(previous), 0);
}

// ---- The loader ----

TEST_F(Catalogs, LoaderDecodesTextsAndSharesAModule) {
    // The raw tab within the text shows that only the first tab of a line separates the id from
    // its text.
    std::string text = catalogText(29, "Tab\there, %d backslash \\ and a newline\n");
    // CR LF line ends are accepted too.
    std::string crlf;
    // Newlines inside texts are already escaped here, so this touches the line ends alone.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // An id outside the library's table is accepted as an addition; a host can keep its own
    // messages in the same catalog.
    crlf += "40000\tthe host's own text\r\n";
    std::string path = writeFile("QR~XFRML.TST", crlf);

    ModuleHandle first = 0, second = 0;
    ASSERT_EQ(LoadCatalogFile(path.c_str(), &first), 0);
    EXPECT_EQ(message(first, 29), "Tab\there, %d backslash \\ and a newline\n");
    EXPECT_EQ(message(first, 40000), "the host's own text");
    EXPECT_EQ(message(first, 7), ""); // an id no table has

    // Loading the same path again answers the same handle and counts one more use. Each successful
    // load therefore needs its own FreeLanguageLibrary, and the texts vanish with the last one.
    ASSERT_EQ(LoadCatalogFile(path.c_str(), &second), 0);
    EXPECT_EQ(second, first);
    FreeLanguageLibrary(second);
    EXPECT_EQ(message(first, 38), "T:Error"); // still loaded once
    FreeLanguageLibrary(first);
    EXPECT_EQ(message(first, 38), "");
}

TEST_F(Catalogs, MalformedCatalogsAreRefused) {
    // Each case spoils this valid catalog in one way, so the refusal can be put down to that one
    // fault. The conversion cases matter because the texts become printf formats: "%d" where the
    // caller passes something else would misread the arguments.
    const std::string good = catalogText();
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"truncated last line", good.substr(0, good.size() - 1)},
        {"truncated in the middle", good.substr(0, good.size() / 2)},
        {"line without a tab", good + "33845 no tab\n"},
        {"line without an id", good + "\tno id\n"},
        {"id beyond 16 bits", good + "65536\ttoo big\n"},
        {"unknown escape", good + "40000\tbad \\q escape\n"},
        {"backslash at the end", good + "40000\tends with \\\n"},
        {"control character", good + "40000\tbell \a\n"},
        {"NUL byte", good + std::string("40000\tnul \0 inside\n", 20)},
        {"duplicate id", good + "38\tFehler\n"},
        {"missing id", good.substr(0, good.rfind("33844\t"))},
        {"conversion changed", catalogText(33795, "Symbol %d")},
        {"conversion dropped", catalogText(24, "no library")},
        {"conversion added", catalogText(38, "Error %s")},
        {"text too long", catalogText(38, std::string(3000, 'x'))},
        {"host text writing through its arguments", good + "40000\tcount %hn here\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = writeFile("QR~XFRML.BAD", c.bytes);
        // Preset to a nonzero value to show that a refused load sets the handle to 0 and does not
        // merely leave it alone.
        ModuleHandle module = 123;
        EXPECT_EQ(LoadCatalogFile(path.c_str(), &module), kCatalogMalformed);
        EXPECT_EQ(module, 0);
    }
}

TEST_F(Catalogs, WordsMayMoveAroundTheConversions) {
    // The two %u consume the caller's arguments in order, so they stay while the words around them
    // change; %% prints a percent sign and takes no argument.
    std::string path = writeFile("QR~XFRML.TST", catalogText(32, "%u Spalten, %u Zeilen, 100%%"));
    ModuleHandle module = 0;
    ASSERT_EQ(LoadCatalogFile(path.c_str(), &module), 0);
    EXPECT_EQ(message(module, 32), "%u Spalten, %u Zeilen, 100%%");
    FreeLanguageLibrary(module);
}

TEST_F(Catalogs, MalformedCatalogShowsReasonElevenAndStaysEnglish) {
    // %n would make printf write through an argument, so the catalog is refused as a whole and the
    // English module stays in use.
    writeFile("QR~XFRML.BAD", catalogText(33795, "Symbol %n"));
    winIni("sLanguage", "bad");
    expectFailure("QR~XFRML.BAD", kCatalogMalformed);
}

TEST_F(Catalogs, NoMemoryGivesReasonEight) {
    std::string path = writeFile("QR~XFRML.TST", catalogText());
    ModuleHandle module = 0;
    // Makes the very first allocation of the loader fail. The hook is cleared before the checks so
    // that it cannot affect later code.
    SetAllocationFailure(1);
    uint16_t reason = LoadCatalogFile(path.c_str(), &module);
    SetAllocationFailure(0);
    EXPECT_EQ(reason, kCatalogNoMemory);
    EXPECT_EQ(module, 0);
}

TEST_F(Catalogs, NotARegularFile) {
    // The folder exists but is not a regular file; it gets the same reason as a path that does not
    // exist.
    ModuleHandle module = 0;
    EXPECT_EQ(LoadCatalogFile(folder.c_str(), &module), kCatalogNotFound);
    EXPECT_EQ(LoadCatalogFile((folder + "/none").c_str(), &module), kCatalogNotFound);
}

TEST_F(Catalogs, SettingsFolderComesFirst) {
    // A catalog of the same name in the settings folder hides the one that ships with the library.
    std::string own = writeFile("QR~XFRML.DEU", catalogText(38, "Eigener Fehler"));
    EXPECT_EQ(FindCatalogFile("QR~XFRML.DEU"), own);
    winIni("sLanguage", "deu");
    ModuleHandle module = load();
    EXPECT_EQ(message(module, 38), "Eigener Fehler");
    FreeLanguageLibrary(module);
}

// ---- The German catalog ----

std::string shippedCatalog() { return XFRM_SOURCE_DIR "/src/resources/catalogs/QR~XFRML.DEU"; }

TEST_F(Catalogs, GermanCatalogIsCopiedIntoTheDataFolder) {
    std::string found = FindCatalogFile("QR~XFRML.DEU");
    ASSERT_NE(found, "") << "the build copies the catalogs into share/xfrm";
}

TEST_F(Catalogs, GermanCatalogTranslatesEveryMessage) {
    ModuleHandle german = 0;
    // Success here already proves that no id is missing and that the conversions agree; the loop
    // then looks at the wording.
    ASSERT_EQ(LoadCatalogFile(shippedCatalog().c_str(), &german), 0); // all ids, same formats
    for (const MessageEntry &entry : LibraryMessageTable()) {
        SCOPED_TRACE(entry.id);
        std::string text = message(german, entry.id);
        EXPECT_FALSE(text.empty());
        // 14 (file tags) and 33 (a dialog template's name) are names, not texts.
        if (entry.id == 14 || entry.id == 33) {
            EXPECT_EQ(text, entry.text);
        } else {
            EXPECT_NE(text, entry.text);
        }
        // Line breaks stay where the English has them.
        EXPECT_EQ(std::string(entry.text).find('\n') == std::string::npos,
                  text.find('\n') == std::string::npos);
    }
    // Fills the format as the failure box does, with the name and then the number, so a wrong
    // argument order would show in the sentence.
    char filled[512];
    std::snprintf(filled, sizeof filled, message(german, 24).c_str(), "QR~XFRML.ABC", 2u);
    EXPECT_STREQ(filled, "Die internationale Sprachbibliothek 'QR~XFRML.ABC' wurde nicht gefunden "
                         "(Grund 2).  Es wird amerikanisches Englisch verwendet.");
    FreeLanguageLibrary(german);
}

} // namespace
