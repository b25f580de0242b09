// Assertion reports and AUXprintf with the development switches of "VELMOR.INI": where
// the text goes, the flags, the fatal exit and the task end, and that the switches are
// read once.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/diagnostics.h"
#include "support/heap.h"
#include "support_files/scripted_presenter.h"

namespace {

// Every test starts with an empty settings folder, switches on what it needs through setSwitch,
// and watches two outlets: standard error, caught by debugOutput, and the message boxes recorded
// in boxes. Switch values are cached in the process, so a change to the profile takes effect only
// after ForgetDevelopmentSwitches. That cache and the allocation failure setting outlive a test
// object, which is why TearDown resets both.
class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "xfrm-diagnostics-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the folder is taken from
        // pattern only after it succeeds.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        setenv("XFRM_SETTINGS_DIR", folder.c_str(), 1);
        // Values cached from an earlier test's folder would otherwise still apply here.
        ForgetDevelopmentSwitches();
    }
    void TearDown() override {
        SetAllocationFailure(0);
        ForgetDevelopmentSwitches();
        // With an error code, remove_all reports a failed removal there instead of throwing out of
        // TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static void setSwitch(const char *key, const char *value) {
        ASSERT_TRUE(WriteProfileString("VELMOR.INI", "Development", key, value));
        ForgetDevelopmentSwitches();
    }
    // What `run` writes to standard error.
    template <typename F> static std::string debugOutput(F run) {
        testing::internal::CaptureStderr();
        run();
        return testing::internal::GetCapturedStderr();
    }

    std::string folder;
    ScriptedPresenter boxes;
};

TEST_F(Diagnostics, ByDefaultAssertionsAreBoxesAndAUXprintfIsSilent) {
    std::string out = debugOutput([] {
        ReportAssertion("n > 0", "qrversn", 123);
        EXPECT_EQ(AUXprintf(0, "value %d", 42), 0);
    });
    EXPECT_EQ(out, "");
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().caption, "Assertion Failed");
    EXPECT_EQ(boxes.last().text, "qrversn(123): n > 0");
    EXPECT_EQ(boxes.last().style & MB_ICONMASK, MB_ICONHAND);
}

TEST_F(Diagnostics, AssertOutSendsTheReportToTheDebuggerOutput) {
    setSwitch("Assert.Out", "1");
    EXPECT_EQ(debugOutput([] { ReportAssertion("p != NULL", "qrvers2", 77); }),
              "Assertion Failed: qrvers2(77): p != NULL\n");
    // Null expression and source name print as empty text; the line number stays.
    EXPECT_EQ(debugOutput([] { ReportAssertion(nullptr, nullptr, 5); }), "Assertion Failed: (5): \n");
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(Diagnostics, AssertEndsTheApplicationAfterTheReport) {
    setSwitch("Assert.Out", "1");
    setSwitch("Assert", "1");
    // The death test runs in a child process. Its pattern wants the caption once more after the
    // complete report line, so the report must be out before the application ends.
    EXPECT_DEATH(ReportAssertion("false", "qrversn", 9), "qrversn\\(9\\): false\n(.|\n)*Assertion Failed");
}

TEST_F(Diagnostics, AUXprintfWritesTheFormattedTextAndItsFlagsApply) {
    setSwitch("AUXprintf", "1");
    EXPECT_EQ(debugOutput([] { AUXprintf(0, "value %d of %s", 42, "x"); }), "value 42 of x\r\n");
    EXPECT_EQ(debugOutput([] { AUXprintf(kAuxNoLineEnd, "%u", 7u); }), "7");
    std::string cleared;
    for (int i = 0; i < 25; ++i) cleared += "\r\n";
    EXPECT_EQ(debugOutput([] { AUXprintf(kAuxClearScreen, "top"); }), cleared + "top\r\n");
    // The beep count runs on across tests, so only its increase is checked.
    unsigned beeps = MessageBeepCount();
    debugOutput([] { AUXprintf(kAuxBeep, "ping"); });
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(Diagnostics, AUXprintfWithoutTheAuxSwitchShowsABox) {
    setSwitch("AUXprintf", "1");
    setSwitch("AUXprintf.AUX", "0");
    EXPECT_EQ(debugOutput([] { AUXprintf(0, "n = %d", 3); }), "");
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().caption, "AUXprintf");
    EXPECT_EQ(boxes.last().text, "n = 3");
    EXPECT_EQ(boxes.last().style & MB_ICONMASK, MB_ICONHAND);
}

TEST_F(Diagnostics, WithoutMemoryTheFormatItselfIsShown) {
    setSwitch("AUXprintf", "1");
    unsigned beeps = MessageBeepCount();
    // The failure stays in force for both AUXprintf calls below, first with standard error as the
    // outlet, then with the box. In each, %d remains unexpanded.
    SetAllocationFailure(1);
    EXPECT_EQ(debugOutput([] { AUXprintf(0, "n = %d", 3); }), "NO MEMORY in AUX(v)printf\r\nn = %d\r\n");
    EXPECT_EQ(MessageBeepCount(), beeps + 1);
    setSwitch("AUXprintf.AUX", "0");
    AUXprintf(0, "n = %d", 3);
    SetAllocationFailure(0);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().caption, "NO MEMORY in AUX(v)printf");
    EXPECT_EQ(boxes.last().text, "n = %d");
}

TEST_F(Diagnostics, TheTopFlagEndsTheTaskAfterTheOutput) {
    setSwitch("AUXprintf", "1");
    // The exit happens in a child process, so the test program goes on; matching the text shows it
    // was written before the task ended.
    EXPECT_EXIT(AUXprintf(kAuxEndTask, "last words"), testing::ExitedWithCode(EXIT_FAILURE),
                "last words");
}

TEST_F(Diagnostics, SwitchesAreReadOnceUntilForgotten) {
    setSwitch("AUXprintf", "1");
    EXPECT_EQ(debugOutput([] { AUXprintf(0, "a"); }), "a\r\n");
    // Written directly because setSwitch would also forget the cached values, and the stale
    // reading is what the next line checks.
    ASSERT_TRUE(WriteProfileString("VELMOR.INI", "Development", "AUXprintf", "0"));
    EXPECT_EQ(debugOutput([] { AUXprintf(0, "b"); }), "b\r\n") << "still the first reading";
    ForgetDevelopmentSwitches();
    EXPECT_EQ(debugOutput([] { AUXprintf(0, "c"); }), "");
}

} // namespace
