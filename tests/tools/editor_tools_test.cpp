// Starting and stopping the tools: INITTRANSFORMS counts, checks the worksheet library's
// version (refusing 0.89 with message 23) and loads the language library;
// SHUTDOWNTRANSFORMS closes the owner's contexts and stops everything at its last call.
#include <gtest/gtest.h>

#include <filesystem>

#include "imports/dwimports.h"
#include "support/messagebox.h"
#include "tools/editor_harness.h"

namespace {

// The import table takes plain function pointers, so the counters have to be static. They outlive
// a test, which is why the fixture sets them back each time.
struct FakeWorksheetLibrary {
    static inline int starts = 0;
    static inline int stops = 0;
    static inline int versionQuestions = 0;
    static inline uint16_t lastStart = 0;
    static inline uint16_t lastStop = 0;
    static inline uint32_t version = 0x00010000;

    static int16_t start(uint16_t word) {
        ++starts;
        lastStart = word;
        return 0;
    }
    static int16_t stop(uint16_t word) {
        ++stops;
        lastStop = word;
        return 0;
    }
    static uint32_t identify(uint32_t target, uint16_t *lengthOut) {
        ++versionQuestions;
        // The version has to be asked for with a target of 0 and no place for a length; other
        // arguments fail the running test from in here.
        EXPECT_EQ(target, 0u);
        EXPECT_EQ(lengthOut, nullptr);
        return version;
    }
};

class EditorTools : public EditorTest {
protected:
    // The fakes go in after the base has created its worksheet, and the default version is high
    // enough to pass the check, so a test sets a version only when it wants a refusal.
    void SetUp() override {
        EditorTest::SetUp();
        FakeWorksheetLibrary::starts = FakeWorksheetLibrary::stops = 0;
        FakeWorksheetLibrary::versionQuestions = 0;
        FakeWorksheetLibrary::version = 0x00010000;
        dw.start = FakeWorksheetLibrary::start;
        dw.stop = FakeWorksheetLibrary::stop;
        dw.identifyVersion = FakeWorksheetLibrary::identify;
    }
    void TearDown() override {
        // The real imports are bound again before the base cleans up, so that no fake is left in
        // the table for the worksheet's release or for the next test.
        BindDwImports();
        EditorTest::TearDown();
    }
    static constexpr uint16_t kOtherOwner = 0x0777; // owns no context
};

// The count runs 1, 2, 1, 0. The library is started on the way to 1 and stopped on the way back to
// 0, and a stop at 0 must not take the count below it.
TEST_F(EditorTools, OnlyTheFirstStartAndTheLastStopDoAnything) {
    EXPECT_EQ(INITTRANSFORMS(3), 1);
    EXPECT_EQ(FakeWorksheetLibrary::versionQuestions, 1);
    EXPECT_EQ(FakeWorksheetLibrary::starts, 1);
    EXPECT_EQ(FakeWorksheetLibrary::lastStart, 3);
    EXPECT_EQ(INITTRANSFORMS(3), 1);
    EXPECT_EQ(FakeWorksheetLibrary::versionQuestions, 1) << "a second start only counts";
    EXPECT_EQ(FakeWorksheetLibrary::starts, 1);

    // An owner without contexts keeps the closing of contexts and its save questions out of this
    // test, so only the count is seen at work.
    EXPECT_EQ(SHUTDOWNTRANSFORMS(kOtherOwner), 0);
    EXPECT_EQ(FakeWorksheetLibrary::stops, 0);
    EXPECT_EQ(SHUTDOWNTRANSFORMS(kOtherOwner), 0);
    EXPECT_EQ(FakeWorksheetLibrary::stops, 1);
    EXPECT_EQ(FakeWorksheetLibrary::lastStop, kOtherOwner);
    EXPECT_EQ(SHUTDOWNTRANSFORMS(kOtherOwner), 0) << "more stops than starts do nothing";
    EXPECT_EQ(FakeWorksheetLibrary::stops, 1);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(EditorTools, AWorksheetLibraryOlderThan090IsRefused) {
    // Remembered so that the refusal can be shown to leave the selected context as it was,
    // although a message was shown on the way.
    EvalGlobals *selected = currentContext;
    // The version's low word holds hundredths, so 89 is one step below the limit and 90, used
    // further down, is exactly on it.
    FakeWorksheetLibrary::version = 89; // 0.89
    EXPECT_EQ(INITTRANSFORMS(1), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const RecordedBox &box = boxes.boxes[0];
    EXPECT_EQ(box.caption, "Transforms");
    EXPECT_EQ(box.text, "Library 'QR~DW__X' is not correct version; (found version 0.89, need "
                        "version 0.90 or newer.)  Cannot continue.");
    EXPECT_EQ(box.style & MB_ICONMASK, MB_ICONHAND);
    EXPECT_EQ(box.style & MB_TASKMODAL, MB_TASKMODAL);
    EXPECT_EQ(box.helpTopic, TransformHelpTopic);
    EXPECT_EQ(box.owner, 0);
    EXPECT_EQ(currentContext, selected);
    EXPECT_EQ(FakeWorksheetLibrary::starts, 0);
    // A refused start must leave no language library in use: the texts still come from the
    // program's own module.
    EXPECT_EQ(stringModule, ownInstance);

    // The count stayed 0: the next start checks again, and 0.90 is good enough.
    FakeWorksheetLibrary::version = 90;
    EXPECT_EQ(INITTRANSFORMS(1), 1);
    EXPECT_EQ(FakeWorksheetLibrary::versionQuestions, 2);
    EXPECT_EQ(FakeWorksheetLibrary::starts, 1);
    EXPECT_EQ(SHUTDOWNTRANSFORMS(kOtherOwner), 0);
    EXPECT_EQ(FakeWorksheetLibrary::stops, 1);

    // A library that gives no answer counts as too old.
    FakeWorksheetLibrary::version = 0;
    EXPECT_EQ(INITTRANSFORMS(1), 0);
    EXPECT_EQ(boxes.boxes.size(), 2u);
    EXPECT_NE(boxes.boxes[1].text.find("found version 0.00"), std::string::npos);
}

// Starts twice and stops twice, to show that the language library is loaded by the first start,
// kept by the second and still in place after the first stop.
TEST_F(EditorTools, TheLanguageLibraryServesTheToolsUntilTheLastStop) {
    namespace fs = std::filesystem;
    fs::copy_file(fs::path(XFRM_SOURCE_DIR) / "src/resources/catalogs/QR~XFRML.DEU",
                  folder / "QR~XFRML.DEU");
    // The language is set in the fresh settings folder, and the cached settings have to be dropped
    // afterwards, or the start would go on with the language read earlier.
    ASSERT_TRUE(WriteProfileString("win.ini", "Intl", "sLanguage", "deu"));
    ForgetIntlSettings();

    ASSERT_EQ(INITTRANSFORMS(1), 1);
    ASSERT_NE(stringModule, ownInstance);
    ModuleHandle german = stringModule;
    EXPECT_EQ(INITTRANSFORMS(1), 1);
    EXPECT_EQ(stringModule, german);

    // The editor has no German template, so the library's own is shown with German texts.
    step([this] { EXPECT_EQ(textOf(editor()), "User-Defined Transform - (unbenannt)"); });
    closeEditor();
    runEditor();

    SHUTDOWNTRANSFORMS(kOtherOwner);
    EXPECT_EQ(stringModule, german);
    SHUTDOWNTRANSFORMS(kOtherOwner);
    EXPECT_EQ(stringModule, ownInstance);
    EXPECT_STREQ(ModuleFileName(german), "") << "the catalog is released";
    EXPECT_TRUE(boxes.boxes.empty());
}

// Three contexts with different owners are open, and only the one whose owner is passed to the
// stop may be asked about and closed.
TEST_F(EditorTools, ShuttingDownClosesTheOwnersContextsAfterAskingToSave) {
    uint16_t mine = 0, other = 0;
    ASSERT_EQ(EVOPENTFCONTEXT(&mine, 0x0ABC, 0), 0);
    ASSERT_EQ(EVOPENTFCONTEXT(&other, 0x0DEF, 0), 0);
    ASSERT_EQ(INITTRANSFORMS(1), 1);

    // Give the owner's context a modified stored text.
    ASSERT_EQ(EVSETTFCONTEXT(0, mine), 0);
    EvalGlobals *g = currentContext;
    g->editTextHandle = StoreEditText("m = 1");
    g->textModified = 1;
    // The test's own context is selected again, so the stop has to find the owner's context by its
    // owner and not by the selection.
    EVSETTFCONTEXT(0, contextId);

    boxes.answers = {IDNO};
    EXPECT_EQ(SHUTDOWNTRANSFORMS(0x0ABC), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Save changes to Transform '(untitled)'?");
    // 33832 is the result for an id that is not open, the same one the save question gives for an
    // unknown context.
    EXPECT_EQ(EVSETTFCONTEXT(0, mine), 33832) << "closed";
    EXPECT_EQ(EVSETTFCONTEXT(0, other), 0) << "another owner's context stays";
    EXPECT_EQ(FakeWorksheetLibrary::stops, 1);
    // The fixture closes only its own context, so this one has to be closed here or it would stay
    // in the table for later tests.
    EVCLOSETFCONTEXT(other, 0);
}

} // namespace
