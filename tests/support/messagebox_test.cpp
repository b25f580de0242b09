// The library's message boxes: string modules, the stand-in texts, help topics, importance,
// memory failures, and single messages in buffers.
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "state/globals.h"
#include "support/heap.h"
#include "support/messagebox.h"
#include "support_files/scripted_presenter.h"

namespace {

// Drives the message box functions with small registered string modules and a ScriptedPresenter
// that records each box and supplies its answer. A box passes through the importance check, the
// choice of string module, the loading and formatting of its texts and the publishing of its help
// topic, and the groups of tests follow these concerns. One-shot module, default module,
// threshold, failure hook and help topic are global state, so the fixture resets them before and
// after each test.
const std::string kLongText(3000, 'L');
// Longer than the 79 characters of a caption that are shown.
const std::string kLongCaption(100, 'c');

// Three modules with the same ids and different texts, so a box shows whose text it got.
const char *alphaMessages(uint16_t id) {
    // Null tells the loader that the module lacks the id. The long texts are globals, so the
    // returned pointers stay valid after the call.
    switch (id) {
    case 20: return "Alpha %s";
    case 22: return "Alpha caption";
    case 100: return kLongCaption.c_str();
    case 101: return kLongText.c_str();
    default: return nullptr;
    }
}
const char *betaMessages(uint16_t id) { return id == 20 ? "Beta %s" : nullptr; }
const char *gammaMessages(uint16_t id) { return id == 20 ? "Gamma %s" : nullptr; }

// Both numbers are in hexadecimal, so id 20 in module 0 reads "<<No Resource 0x0,0x14>>".
std::string noResource(unsigned module, unsigned id) {
    char text[64];
    std::snprintf(text, sizeof text, "<<No Resource 0x%x,0x%x>>", module, id);
    return text;
}

// The topic as the host reads it: the desktop window's two properties of this task.
uint32_t publishedTopic() {
    // The topic is split into two 16-bit halves stored under names that contain the task number.
    // For 0x00010002 the "Hi" property holds 1 and the "Lo" property 2.
    char low[16];
    char high[16];
    std::snprintf(low, sizeof low, "Lo%04x.t", CurrentTask());
    std::snprintf(high, sizeof high, "Hi%04x.t", CurrentTask());
    return static_cast<uint32_t>(GetWindowProperty(DesktopWindow(), high)) << 16 |
           GetWindowProperty(DesktopWindow(), low);
}

class QRMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        alpha = RegisterModule("alpha.so", alphaMessages);
        beta = RegisterModule("beta.so", betaMessages);
        gamma = RegisterModule("gamma.so", gammaMessages);
        // Clears whatever an earlier test may have left in the global settings.
        SetStringModuleOnce(0);
        SetDefaultStringModule(0);
        SetMessageThreshold(0);
        SetAllocationFailure(0);
        savedTopic = SetHelpTopic(HELP_NULL);
        // Taken after the modules are registered, so the comparison in TearDown covers the boxes
        // alone.
        liveBefore = LiveAllocations();
    }
    void TearDown() override {
        // Switched off first so that none of the following cleanup runs with failing allocations.
        SetAllocationFailure(0);
        SetStringModuleOnce(0);
        SetDefaultStringModule(0);
        SetMessageThreshold(0);
        SetHelpTopic(savedTopic);
        UnregisterModule(alpha);
        UnregisterModule(beta);
        UnregisterModule(gamma);
        EXPECT_EQ(LiveAllocations(), liveBefore); // every buffer of a box is released
    }

    ScriptedPresenter presenter;
    ModuleHandle alpha = 0;
    ModuleHandle beta = 0;
    ModuleHandle gamma = 0;
    uint32_t savedTopic = 0;
    long liveBefore = 0;
};

// ---- Texts ----

TEST_F(QRMessageBoxTest, DirectTextsAreFormatted) {
    presenter.queueAnswers({IDCANCEL});
    int answer = QRMessageBox(0, "Transforms", kAlwaysShow, MB_OKCANCEL | MB_TASKMODAL,
                              TransformHelpTopic, "'%s' has %d rows%c", "col", 5, '.');
    EXPECT_EQ(answer, IDCANCEL);
    ASSERT_EQ(presenter.count(), 1u);
    const RecordedBox &box = presenter.last();
    EXPECT_EQ(box.owner, 0);
    EXPECT_TRUE(box.hasCaption);
    EXPECT_EQ(box.caption, "Transforms");
    EXPECT_EQ(box.text, "'col' has 5 rows.");
    EXPECT_EQ(box.style, MB_OKCANCEL | MB_TASKMODAL);
    EXPECT_EQ(box.helpTopic, TransformHelpTopic);
}

TEST_F(QRMessageBoxTest, AnIdWithNoModuleAnywhereShowsTheStandIn) {
    QRMessageBox(0, MessageIdText(3), kAlwaysShow, MB_OK, HELP_NULL, MessageIdText(3));
    ASSERT_EQ(presenter.count(), 1u);
    EXPECT_EQ(presenter.last().text, "<<No Resource 0x0,0x3>>");
    EXPECT_EQ(presenter.last().caption, "<<No Resource 0x0,0x3>>");
}

TEST_F(QRMessageBoxTest, AnIdTheModuleLacksNamesModuleAndId) {
    SetStringModuleOnce(beta);
    QRMessageBox(0, MessageIdText(0x22), kAlwaysShow, MB_OK, HELP_NULL, MessageIdText(0x1234));
    ASSERT_EQ(presenter.count(), 1u);
    EXPECT_EQ(presenter.last().text, noResource(beta, 0x1234));
    EXPECT_EQ(presenter.last().caption, noResource(beta, 0x22));
}

// The order of preference is the one-shot module, the default module, the module of the owner
// window, then none. The rows add one source at a time: with alpha, beta and gamma all available
// alpha wins, and without alpha it is beta, not the owner's gamma.
TEST_F(QRMessageBoxTest, IdsComeFromTheStringModuleInForce) {
    WindowHandle plain = CreatePlatformWindow("Dialog", "", nullptr, 0);
    WindowHandle owned = CreatePlatformWindow("Dialog", "", nullptr, gamma);
    struct Case {
        ModuleHandle oneShot;
        ModuleHandle defaultModule;
        WindowHandle owner;
        std::string text;
    };
    const Case cases[] = {
        {0, 0, 0, noResource(0, 20)},
        {0, 0, plain, noResource(0, 20)},
        {0, 0, owned, "Gamma x.xfm"},
        {0, beta, owned, "Beta x.xfm"},
        {alpha, beta, owned, "Alpha x.xfm"},
        {alpha, 0, 0, "Alpha x.xfm"},
    };
    for (const Case &c : cases) {
        // Drops the previous row's box so that the count below is about this row.
        presenter.clear();
        SetDefaultStringModule(c.defaultModule);
        SetStringModuleOnce(c.oneShot);
        QRMessageBox(c.owner, nullptr, kAlwaysShow, MB_OK, HELP_NULL, MessageIdText(20), "x.xfm");
        ASSERT_EQ(presenter.count(), 1u);
        EXPECT_EQ(presenter.last().text, c.text);
        EXPECT_EQ(presenter.last().owner, c.owner);
    }
    DestroyPlatformWindow(plain);
    DestroyPlatformWindow(owned);
}

TEST_F(QRMessageBoxTest, TheOneShotModuleServesOnlyTheNextBox) {
    SetStringModuleOnce(alpha);
    QRMessageBox(0, MessageIdText(22), kAlwaysShow, MB_OK, HELP_NULL, MessageIdText(20), "a");
    QRMessageBox(0, MessageIdText(22), kAlwaysShow, MB_OK, HELP_NULL, MessageIdText(20), "b");
    ASSERT_EQ(presenter.count(), 2u);
    EXPECT_EQ(presenter.boxes()[0].caption, "Alpha caption");
    EXPECT_EQ(presenter.boxes()[0].text, "Alpha a");
    EXPECT_EQ(presenter.boxes()[1].text, noResource(0, 20));

    // A suppressed box uses it up as well.
    SetStringModuleOnce(alpha);
    SetMessageThreshold(256);
    QRMessageBox(0, nullptr, kAlwaysShow, MB_OK, HELP_NULL, MessageIdText(20), "c");
    SetMessageThreshold(0);
    QRMessageBox(0, nullptr, kAlwaysShow, MB_OK, HELP_NULL, MessageIdText(20), "d");
    ASSERT_EQ(presenter.count(), 3u);
    EXPECT_EQ(presenter.last().text, noResource(0, 20));
}

TEST_F(QRMessageBoxTest, ALibraryBoxTakesTheLibrarysTextsAndKeepsTheSelection) {
    // These globals belong to the library and are not reset by the fixture, so the test saves them
    // and restores them itself.
    const ModuleHandle savedStringModule = stringModule;
    EvalGlobals *savedContext = currentContext;
    stringModule = alpha;
    currentContext = &contextTable[0];
    // A different default shows that the library box prefers stringModule, and that the default is
    // in force again for the plain box after it.
    SetDefaultStringModule(beta);
    // Another client selects its own context in the box's message loop.
    presenter.whileShown = [](const RecordedBox &) { currentContext = &contextTable[1]; };
    ShowLibraryBox(0, MessageIdText(22), kAlwaysShow, MB_OK, HELP_NULL, MessageIdText(20), "a");
    EXPECT_EQ(currentContext, &contextTable[0]);
    // Without this the next box would run the hook again and change the selected context.
    presenter.whileShown = nullptr;
    QRMessageBox(0, nullptr, kAlwaysShow, MB_OK, HELP_NULL, MessageIdText(20), "b");
    ASSERT_EQ(presenter.count(), 2u);
    EXPECT_EQ(presenter.boxes()[0].caption, "Alpha caption");
    EXPECT_EQ(presenter.boxes()[0].text, "Alpha a");
    EXPECT_EQ(presenter.boxes()[1].text, "Beta b"); // the library's module was for one box
    stringModule = savedStringModule;
    currentContext = savedContext;
}

TEST_F(QRMessageBoxTest, ANullCaptionStaysNull) {
    QRMessageBox(0, nullptr, kAlwaysShow, MB_OK, HELP_NULL, "text");
    ASSERT_EQ(presenter.count(), 1u);
    // hasCaption tells a null caption from an empty one, which the recorded string alone could
    // not.
    EXPECT_FALSE(presenter.last().hasCaption);
}

TEST_F(QRMessageBoxTest, TextsAreCutToTheirBuffers) {
    // The limits are 79 and 2047 characters, each followed by a terminator. The first box cuts
    // loaded texts; the second cuts the formatted result, where 3000 letters and "!" would be 3001
    // characters, so the "!" is lost.
    SetDefaultStringModule(alpha);
    QRMessageBox(0, MessageIdText(100), kAlwaysShow, MB_OK, HELP_NULL, MessageIdText(101));
    QRMessageBox(0, "c", kAlwaysShow, MB_OK, HELP_NULL, "%s!", kLongText.c_str());
    ASSERT_EQ(presenter.count(), 2u);
    EXPECT_EQ(presenter.boxes()[0].caption, kLongCaption.substr(0, 79));
    EXPECT_EQ(presenter.boxes()[0].text, kLongText.substr(0, 2047));
    EXPECT_EQ(presenter.boxes()[1].text, kLongText.substr(0, 2047));
}

// ---- Help topics ----

TEST_F(QRMessageBoxTest, HelpTopicZeroWarnsFirst) {
    WindowHandle owner = CreatePlatformWindow("Dialog", "", nullptr, 0);
    SetStringModuleOnce(alpha); // meant for the box itself, not for the warning
    // One answer for each box in order: IDOK closes the warning and IDNO answers the question. The
    // caller must receive the second.
    presenter.queueAnswers({IDOK, IDNO});
    EXPECT_EQ(QRMessageBox(owner, "Question", kAlwaysShow, MB_YESNO | MB_ICONQUESTION, 0,
                           MessageIdText(20), "t.xfm"),
              IDNO);
    ASSERT_EQ(presenter.count(), 2u);
    const RecordedBox &warning = presenter.boxes()[0];
    EXPECT_EQ(warning.owner, owner);
    EXPECT_EQ(warning.caption, "QRMessageBox (Development)");
    EXPECT_EQ(warning.text, "NULL is not an advised lHelpTopic value; use HELP_NULL.  Continuing.");
    EXPECT_EQ(warning.style, MB_OK);
    EXPECT_EQ(warning.helpTopic, HELP_NULL);
    const RecordedBox &box = presenter.boxes()[1];
    EXPECT_EQ(box.owner, owner);
    EXPECT_EQ(box.caption, "Question");
    EXPECT_EQ(box.text, "Alpha t.xfm");
    EXPECT_EQ(box.style, MB_YESNO | MB_ICONQUESTION);
    // The warning does not change the value: the box itself is still shown with topic 0.
    EXPECT_EQ(box.helpTopic, 0u);
    DestroyPlatformWindow(owner);
}

TEST_F(QRMessageBoxTest, TheTopicIsPublishedWhileTheBoxIsShown) {
    struct Case {
        uint32_t given;
        uint32_t shown;
    };
    const Case cases[] = {
        {TransformHelpTopic, TransformHelpTopic},
        {HELP_NULL, HELP_NULL},
        {0x00120034, 0x00120034},
        {HELP_KEEP, 0x00010002}, // the topic found stays
    };
    for (const Case &c : cases) {
        presenter.clear();
        // Sets a known outer topic in each round, so both the value kept by HELP_KEEP and the
        // value restored afterwards can be recognised.
        SetHelpTopic(0x00010002);
        uint32_t duringBox = 0;
        // Reads the window properties while the box is up, which is the time when a host would
        // look for the topic.
        presenter.whileShown = [&](const RecordedBox &) { duringBox = publishedTopic(); };
        QRMessageBox(0, "c", kAlwaysShow, MB_OK, c.given, "t");
        ASSERT_EQ(presenter.count(), 1u);
        EXPECT_EQ(presenter.last().helpTopic, c.shown);
        EXPECT_EQ(duringBox, c.shown);
        EXPECT_EQ(publishedTopic(), 0x00010002u); // restored afterwards
    }
    presenter.whileShown = nullptr;
}

TEST_F(QRMessageBoxTest, ANestedBoxRestoresTheOuterTopic) {
    uint32_t afterNested = 0;
    presenter.whileShown = [&](const RecordedBox &box) {
        // The inner box runs this hook too, so the check on the text keeps it from opening boxes
        // without end.
        if (box.text != "outer") return;
        QRMessageBox(0, "c", kAlwaysShow, MB_OK, 0x00050006, "inner");
        afterNested = publishedTopic();
    };
    QRMessageBox(0, "c", kAlwaysShow, MB_OK, TransformHelpTopic, "outer");
    presenter.whileShown = nullptr;
    EXPECT_EQ(presenter.count(), 2u);
    // Once the inner box has closed, the outer box's topic must be back while the outer box is
    // still shown.
    EXPECT_EQ(afterNested, TransformHelpTopic);
    // After both boxes the topic is the one that SetUp selected.
    EXPECT_EQ(publishedTopic(), HELP_NULL);
}

TEST_F(QRMessageBoxTest, SetHelpTopicAnswersThePreviousTopic) {
    EXPECT_EQ(SetHelpTopic(0xABCD1234), HELP_NULL);
    EXPECT_EQ(publishedTopic(), 0xABCD1234u);
    // HELP_KEEP changes nothing and just answers the current topic, so it serves as a way to read
    // it.
    EXPECT_EQ(SetHelpTopic(HELP_KEEP), 0xABCD1234u);
    EXPECT_EQ(publishedTopic(), 0xABCD1234u);
    EXPECT_EQ(SetHelpTopic(7), 0xABCD1234u);
    EXPECT_EQ(SetHelpTopic(HELP_KEEP), 7u);
}

// ---- Importance and beeps ----

TEST_F(QRMessageBoxTest, BoxesBelowTheThresholdAreSuppressed) {
    // The low byte of the importance is compared with the threshold and the high byte is the
    // answer of a suppressed box. With threshold 100, 0x0763 has low byte 99 and is suppressed
    // with answer 7, while 0x0764 has exactly 100 and is shown. A threshold of 256 is above every
    // low byte, so even 255 is suppressed.
    struct Case {
        uint16_t threshold;
        uint16_t importance;
        bool shown;
        int answer; // when suppressed
    };
    const Case cases[] = {
        {0, kAlwaysShow, true, 0},      {0, 0, true, 0},
        {256, kAlwaysShowAnswer1, false, 1}, {256, kAlwaysShow, false, 0},
        {100, 0x0763, false, 7},        {100, 0x0764, true, 0},
    };
    for (const Case &c : cases) {
        presenter.clear();
        // Differs from the suppressed answers in the table, so the result shows whether it came
        // from the presenter or from the importance.
        presenter.queueAnswers({IDRETRY});
        SetMessageThreshold(c.threshold);
        // The counter runs on from box to box, so only the difference is compared; a suppressed
        // box must not beep either.
        unsigned beeps = MessageBeepCount();
        int answer = QRMessageBox(0, "c", c.importance, MB_RETRYCANCEL | MB_ICONHAND, HELP_NULL,
                                  "t");
        EXPECT_EQ(presenter.count(), c.shown ? 1u : 0u) << c.importance;
        EXPECT_EQ(answer, c.shown ? IDRETRY : c.answer) << c.importance;
        EXPECT_EQ(MessageBeepCount(), beeps + (c.shown ? 1 : 0)) << c.importance;
    }
}

TEST_F(QRMessageBoxTest, ABoxWithAnIconBeepsWithIt) {
    struct Case {
        uint16_t style;
        bool beeps;
    };
    const Case cases[] = {
        {MB_OK, false},
        {MB_YESNO | MB_TASKMODAL, false},
        {MB_OK | MB_ICONHAND, true},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL, true},
        {MB_OK | MB_ICONASTERISK, true},
    };
    for (const Case &c : cases) {
        unsigned beeps = MessageBeepCount();
        QRMessageBox(0, "c", kAlwaysShow, c.style, HELP_NULL, "t");
        EXPECT_EQ(MessageBeepCount(), beeps + (c.beeps ? 1 : 0)) << c.style;
        // Without a beep the last recorded one still belongs to an earlier box, so it is compared
        // only for styles that have an icon.
        if (c.beeps) {
            EXPECT_EQ(LastMessageBeep(), c.style & MB_ICONMASK);
        }
    }
}

// ---- Memory ----

TEST_F(QRMessageBoxTest, MissingMemoryShowsTheStandIn) {
    // A box allocates its output buffer first, then a buffer for the text if it is an id, then one
    // for the caption if that is an id. Failure 2 therefore hits the text when the text is an id,
    // but the caption when the text is given directly. In the last row three allocations are
    // enough, so the fourth never comes and both texts appear.
    struct Case {
        long failAt; // the n-th allocation of the box fails
        const char *caption;
        const char *text;
        const char *shownCaption;
        const char *shownText;
        bool answerKept;
    };
    const Case cases[] = {
        {1, "Cap", "Hello %s", "<<No Memory>>", "<<No Memory>>", false}, // output buffer
        {2, "Cap", MessageIdText(20), "Cap", "<<No Memory>>", true},     // text buffer
        {2, MessageIdText(22), "Hello %s", "<<No Memory>>", "Hello x", true},
        {3, MessageIdText(22), MessageIdText(20), "<<No Memory>>", "Alpha x", true},
        {4, MessageIdText(22), MessageIdText(20), "Alpha caption", "Alpha x", true},
    };
    for (const Case &c : cases) {
        presenter.clear();
        presenter.queueAnswers({IDNO});
        SetDefaultStringModule(alpha);
        SetAllocationFailure(c.failAt);
        int answer = QRMessageBox(0, c.caption, kAlwaysShow, MB_YESNO | MB_ICONHAND, HELP_NULL,
                                  c.text, "x");
        // Cleared before the assertions, which may leave the test early.
        SetAllocationFailure(0);
        ASSERT_EQ(presenter.count(), 1u) << c.failAt;
        EXPECT_EQ(presenter.last().caption, c.shownCaption) << c.failAt;
        EXPECT_EQ(presenter.last().text, c.shownText) << c.failAt;
        EXPECT_EQ(presenter.last().style, MB_YESNO | MB_ICONHAND) << c.failAt;
        // Without the output buffer the box still appears but the function answers 0; with any
        // other buffer missing the user's choice is returned.
        EXPECT_EQ(answer, c.answerKept ? IDNO : 0) << c.failAt;
    }
}

// ---- Single messages ----

TEST_F(QRMessageBoxTest, LoadTextGivesAZeroFilledBuffer) {
    struct Case {
        ModuleHandle module;
        uint16_t id;
        uint16_t size;
        const char *text;
    };
    // The size counts the terminator, so 4 leaves room for "Alp". A missing id or module gives an
    // empty buffer, not null.
    const Case cases[] = {
        {alpha, 20, 32, "Alpha %s"},
        {alpha, 20, 4, "Alp"},
        {alpha, 21, 16, ""},
        {0, 20, 16, ""},
    };
    for (const Case &c : cases) {
        char *text = LoadText(c.module, c.id, c.size);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
        // Starts at the terminator and runs to the end of the buffer, so bytes left unset behind
        // the text would be noticed.
        for (std::size_t i = std::strlen(c.text); i < c.size; ++i) EXPECT_EQ(text[i], '\0') << i;
        FreeText(text);
    }
    // Null is the answer only when the buffer itself cannot be allocated.
    SetAllocationFailure(1);
    EXPECT_EQ(LoadText(alpha, 20, 16), nullptr);
    SetAllocationFailure(0);
    // Releasing null is allowed, so a caller may free the result of a failed LoadText without
    // checking it.
    FreeText(nullptr);
}

} // namespace
