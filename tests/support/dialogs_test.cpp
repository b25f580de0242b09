// The support library's dialog box and window helpers: QRDialogBox with its help topic and
// development warnings, CenterWindow's placements, and SetTitleSuffix.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "support/dialogs.h"
#include "support/messagebox.h"
#include "support_files/scripted_presenter.h"

namespace {

// A dialog needs some control to be realistic, but nobody clicks this one: the probe procedure
// ends the dialog during its initialisation.
constexpr ControlTemplate kOkControls[] = {
    {1, kButtonClass, "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 10, 40, 14},
};
constexpr DialogTemplate kProbe = {"PROBE", "Probe", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0,
                                   100, 50, "helv", 8, kOkControls, 1};

// Any other name gives null, which is how the test for a missing template gets its failure.
const DialogTemplate *findProbe(const char *name) {
    return std::string(name) == "PROBE" ? &kProbe : nullptr;
}
constexpr ModuleResources kProbeResources = {findProbe, nullptr};

// What the probe dialog saw while it ran.
struct Seen {
    uint32_t topic = 0;
    int32_t startParam = 0;
};
Seen seen;

// Ending the dialog from WM_INITDIALOG makes the modal call return 42 at once, so these tests need
// no scripted user.
int32_t probeProc(WindowHandle dialog, uint16_t message, uint16_t, int32_t lParam) {
    if (message != WM_INITDIALOG) return 0;
    // SetHelpTopic returns the topic that was current before the call, so this reads what
    // QRDialogBox has put in force.
    seen.topic = SetHelpTopic(HELP_KEEP);
    seen.startParam = lParam;
    EndDialog(dialog, 42);
    return 1;
}

class DialogBoxes : public ::testing::Test {
protected:
    // The module must be registered before resources can be attached to its handle. The record of
    // the last run is a global and is cleared, so that values seen in one test cannot satisfy
    // another.
    void SetUp() override {
        HeadlessReset();
        module = RegisterModule("probe.mod", nullptr);
        SetModuleResources(module, &kProbeResources);
        seen = {};
    }
    // The resources are detached while the handle is still registered, the reverse of the setup.
    void TearDown() override {
        SetModuleResources(module, nullptr);
        UnregisterModule(module);
        HeadlessReset();
    }
    ModuleHandle module = 0;
    ScriptedPresenter boxes;
};

TEST_F(DialogBoxes, TheHelpTopicIsCurrentWhileTheDialogRuns) {
    // A known topic is put in place first, so that a restore can be told from a topic that was
    // simply left alone.
    uint32_t before = SetHelpTopic(0x00110022);
    EXPECT_EQ(QRDialogBox(module, "PROBE", 0, probeProc, 0x1234, 0x04000005), 42);
    EXPECT_EQ(seen.topic, 0x04000005u);
    EXPECT_EQ(seen.startParam, 0x1234);
    // This call does two jobs: its result shows that QRDialogBox put the outer topic back, and its
    // argument returns the topic from before the test.
    EXPECT_EQ(SetHelpTopic(before), 0x00110022u) << "restored";
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(DialogBoxes, ATopicOfZeroIsWarnedAboutFirst) {
    // The warning does not stop the dialog, which still runs and returns 42.
    EXPECT_EQ(QRDialogBox(module, "PROBE", 0, probeProc, 0, 0), 42);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().caption, "QRDialogBox (Development)");
    EXPECT_EQ(boxes.last().text, "NULL is not an advised lHelpTopic value; use HELP_NULL in "
                                 "dialog PROBE.  Continuing.");
    EXPECT_EQ(boxes.last().style, MB_OK);
}

TEST_F(DialogBoxes, AMissingTemplateIsReportedAndGivesMinusOne) {
    // HELP_NULL keeps the warning about a zero topic away, so the single box counted below is the
    // one about the template.
    EXPECT_EQ(QRDialogBox(module, "NOPE", 0, probeProc, 0, HELP_NULL), -1);
    ASSERT_EQ(boxes.count(), 1u);
    EXPECT_EQ(boxes.last().caption, "QRDialogBox (Development)");
    EXPECT_EQ(boxes.last().text, "Dialog NOPE wouldn't load (not in .RES?)");
    EXPECT_EQ(QRDialogBox(0, "PROBE", 0, probeProc, 0, HELP_NULL), -1) << "module without templates";
}

class Placement : public ::testing::Test {
protected:
    // The window is 100 x 50 at 7, 9, a spot that none of the computed placements hits, so an
    // unmoved window is easy to recognise.
    void SetUp() override {
        HeadlessReset();
        window = CreatePlatformWindow("Probe", "", nullptr, 0);
        reference = CreatePlatformWindow("Reference", "", nullptr, 0);
        MoveWindow(window, 7, 9, 100, 50, false);
        MoveWindow(reference, 200, 100, 200, 200, false); // 200..400 x 100..300
    }
    void TearDown() override {
        DestroyPlatformWindow(window);
        DestroyPlatformWindow(reference);
    }
    WindowHandle window = 0, reference = 0;
};

TEST_F(Placement, CenterWindowPlacesByItsTwoNibbles) {
    struct Case {
        uint16_t flags;
        int left, top;
    };
    // The high nibble places the window horizontally and the low one vertically. For 0x11 the left
    // is 200 - 100 = 100 and the top 100 - 50 = 50; for 0x66 the left is 400 - 50 = 350 and the
    // top 300 - 25 = 275; centring gives 200 + (200 - 100) / 2 = 250 and 100 + (200 - 50) / 2 =
    // 175. Nibble 7 differs by direction, as its row shows.
    const Case cases[] = {
        {0x44, 250, 175},  // centred both ways
        {0x00, 250, 175},  // a horizontal nibble below 0x10 centres too
        {0x11, 100, 50},   // right on the left edge, bottom on the top edge
        {0x22, 150, 75},   // centres on the left and top edges
        {0x33, 200, 100},  // left and top edges aligned
        {0x55, 300, 250},  // right and bottom edges aligned
        {0x66, 350, 275},  // centre on the right edge, centre on the bottom edge
        {0x77, 350, 300},  // (0x70: centre on the right edge), top on the bottom edge
        {0x88, 7, 9},      // unchanged
        {0x49, 250, 175},  // vertical nibble 9: centred
        {0x34, 200, 175},  // vertical nibble 4: centred
    };
    for (const Case &c : cases) {
        // The window goes back to its start for each case; otherwise the unchanged case 0x88 would
        // see the place of the case before it.
        MoveWindow(window, 7, 9, 100, 50, false);
        EXPECT_EQ(CenterWindow(window, reference, c.flags), 1);
        WindowRect r = GetWindowRect(window);
        EXPECT_EQ(r.left, c.left) << std::hex << c.flags;
        EXPECT_EQ(r.top, c.top) << std::hex << c.flags;
        EXPECT_EQ(r.width(), 100);
        EXPECT_EQ(r.height(), 50);
    }
}

TEST_F(Placement, TheWindowIsKeptOnTheScreenUnlessTold) {
    MoveWindow(reference, 980, 740, 100, 100, false);
    EXPECT_EQ(CenterWindow(window, reference, 0x55), 1);
    // Aligned to the right and bottom edges of the reference, the window would be at 1080 - 100 =
    // 980 and 840 - 50 = 790, past the 1024 x 768 screen. It is pushed back to 924 and 718, and
    // the extra flag leaves it at 980 and 790.
    EXPECT_EQ(GetWindowRect(window).left, 1024 - 100);
    EXPECT_EQ(GetWindowRect(window).top, 768 - 50);
    EXPECT_EQ(CenterWindow(window, reference, 0x55 | kCenterMayLeaveScreen), 1);
    EXPECT_EQ(GetWindowRect(window).left, 980);
    EXPECT_EQ(GetWindowRect(window).top, 790);

    MoveWindow(reference, -60, -30, 40, 40, false);
    // Unchecked this would give -60 - 100 = -160 and -30 - 50 = -80, so both coordinates are
    // raised to 0.
    EXPECT_EQ(CenterWindow(window, reference, 0x11), 1);
    EXPECT_EQ(GetWindowRect(window).left, 0);
    EXPECT_EQ(GetWindowRect(window).top, 0);
}

TEST_F(Placement, WithoutAReferenceTheScreenIsUsed) {
    // The flags 68 are 0x44, centred both ways, which gives 462 and 359.
    EXPECT_EQ(CenterWindow(window, 0, 68), 1);
    EXPECT_EQ(GetWindowRect(window).left, (1024 - 100) / 2);
    EXPECT_EQ(GetWindowRect(window).top, (768 - 50) / 2);
    unsigned paints = WindowPaintCount(window);
    // The window is already in its place, so this call changes no coordinate and must repaint all
    // the same.
    CenterWindow(window, 0, 68);
    EXPECT_GT(WindowPaintCount(window), paints) << "moved and repainted";
}

TEST_F(Placement, InvalidWindowsGiveZero) {
    WindowHandle gone = CreatePlatformWindow("Gone", "", nullptr, 0);
    DestroyPlatformWindow(gone);
    EXPECT_EQ(CenterWindow(gone, reference, 68), 0);
    // A reference that has been destroyed is an error, unlike 0, which stands for the screen, and
    // the window stays where it was.
    EXPECT_EQ(CenterWindow(window, gone, 68), 0);
    EXPECT_EQ(GetWindowRect(window).left, 7);
}

TEST(TitleSuffix, CutsAtTheFirstSeparatorAndAppendsTheSuffix) {
    struct Case {
        const char *caption;
        const char *suffix;
        uint16_t flags;
        const char *expected;
    };
    // The caption is cut at the first blank, hyphen, blank, so the hyphen inside User-Defined does
    // not count. Flag 0x2000 drops the drive, 0x4000 everything up to the last slash of either
    // kind, and 0x8000 the old caption while the separator stays. A null suffix cuts and appends
    // nothing.
    const Case cases[] = {
        {"User-Defined Transform - OLD.XFM", "C:\\XFORMS\\NEW.XFM", 0x6000,
         "User-Defined Transform - NEW.XFM"},
        {"User-Defined Transform - ", "C:\\A\\B\\NEW.XFM", 0x6000, "User-Defined Transform - NEW.XFM"},
        {"Caption", "C:\\A\\B.XFM", 0, "Caption - C:\\A\\B.XFM"},
        {"Caption", "C:\\A\\B.XFM", 0x2000, "Caption - \\A\\B.XFM"},
        {"Caption", "C:B.XFM", 0x2000, "Caption - B.XFM"},
        {"Caption", "/home/user/transforms/b.xfm", 0x4000, "Caption - b.xfm"},
        {"Caption - one - two", "three", 0, "Caption - three"},
        {"Caption - old", nullptr, 0, "Caption"},
        {"Caption - old", "new", 0x8000, " - new"},
        {"", "x", 0, " - x"},
    };
    WindowHandle window = CreatePlatformWindow("Probe", "", nullptr, 0);
    for (const Case &c : cases) {
        SetPlatformWindowText(window, c.caption);
        SetTitleSuffix(window, c.suffix, c.flags);
        char text[600];
        GetPlatformWindowText(window, text, sizeof text);
        EXPECT_STREQ(text, c.expected) << c.caption << " + " << (c.suffix ? c.suffix : "(none)");
    }
    DestroyPlatformWindow(window);
}

TEST(TitleSuffix, TakesAWindowsTextOrAMessageOfTheWindowsModule) {
    ModuleHandle module = RegisterModule("titles.mod", [](uint16_t id) -> const char * {
        return id == 7 ? "Seven" : nullptr;
    });
    // The window belongs to the module because a message suffix is looked up among that module's
    // texts.
    WindowHandle window = CreatePlatformWindow("Probe", "Title - x", nullptr, module);
    WindowHandle named = CreatePlatformWindow("Named", "C:\\DATA\\SHEET1.QRW", nullptr, 0);
    // With kSuffixIsWindow the pointer argument carries a window handle, not an address, and the
    // text is taken from that window. The path flags then apply to it: C:\\DATA\\SHEET1.QRW
    // becomes SHEET1.QRW.
    SetTitleSuffix(window, reinterpret_cast<const char *>(static_cast<uintptr_t>(named)),
                   kSuffixIsWindow | kSuffixNoDrive | kSuffixNoDirectory);
    char text[64];
    GetPlatformWindowText(window, text, sizeof text);
    EXPECT_STREQ(text, "Title - SHEET1.QRW");
    // Here the pointer carries the message number 7. The suffix set before it is replaced, not
    // extended, because the caption is cut again first.
    SetTitleSuffix(window, MessageIdText(7), kSuffixIsMessage);
    GetPlatformWindowText(window, text, sizeof text);
    EXPECT_STREQ(text, "Title - Seven");
    DestroyPlatformWindow(named);
    DestroyPlatformWindow(window);
    UnregisterModule(module);
}

} // namespace
