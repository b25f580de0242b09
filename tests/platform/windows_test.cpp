// Windows: handles, captions, procedures and properties, and the desktop window.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

struct Sent {
    WindowHandle window;
    uint16_t message;
    uint16_t wParam;
    int32_t lParam;
};
// Shared by the whole program run, so a test that counts messages clears it first.
std::vector<Sent> sent;

// Answers with a value wider than 16 bits for one message and with -1 otherwise. Both differ from
// the 0 that a window without a procedure gives, so a test can tell whose answer it received.
int32_t recordingProc(WindowHandle window, uint16_t message, uint16_t wParam, int32_t lParam) {
    sent.push_back({window, message, wParam, lParam});
    return message == 0x0D00 && wParam == 117 ? 0x00200010 : -1;
}

// Destroys its own window while answering, as a closing dialog does.
int32_t selfDestroyingProc(WindowHandle window, uint16_t, uint16_t, int32_t) {
    // The window is gone before the procedure returns, so the sender must not depend on its table
    // entry after the call.
    EXPECT_TRUE(DestroyPlatformWindow(window));
    // The table may be reshaped while the procedure runs.
    for (int i = 0; i < 64; ++i) DestroyPlatformWindow(CreatePlatformWindow("x", "", nullptr, 0));
    return 5;
}

TEST(WindowsTest, WindowsAreCreatedAndDestroyed) {
    // Seeded with 0 and the desktop, so the insert below also fails if a new window is given
    // either of those handles.
    std::set<WindowHandle> handles{0, DesktopWindow()};
    std::vector<WindowHandle> made;
    for (int i = 0; i < 10; ++i) {
        WindowHandle window = CreatePlatformWindow("Edit", "", nullptr, 0);
        EXPECT_TRUE(handles.insert(window).second) << window;
        EXPECT_TRUE(IsPlatformWindow(window));
        made.push_back(window);
    }
    for (WindowHandle window : made) {
        EXPECT_TRUE(DestroyPlatformWindow(window));
        EXPECT_FALSE(IsPlatformWindow(window));
        // A second destroy must report false and leave the windows still waiting in the list
        // alone.
        EXPECT_FALSE(DestroyPlatformWindow(window));
    }
    EXPECT_FALSE(IsPlatformWindow(0));
    EXPECT_FALSE(DestroyPlatformWindow(0));
}

TEST(WindowsTest, TheDesktopAlwaysExists) {
    WindowHandle desktop = DesktopWindow();
    EXPECT_NE(desktop, 0);
    EXPECT_TRUE(IsPlatformWindow(desktop));
    // The desktop refuses to be destroyed, and the checks below make sure that the attempt changed
    // neither its existence nor its handle.
    EXPECT_FALSE(DestroyPlatformWindow(desktop));
    EXPECT_TRUE(IsPlatformWindow(desktop));
    EXPECT_EQ(DesktopWindow(), desktop);
    EXPECT_EQ(SendPlatformMessage(desktop, 1, 2, 3), 0);
}

TEST(WindowsTest, MessagesReachTheProcedureAtOnce) {
    sent.clear();
    WindowHandle window = CreatePlatformWindow("Worksheet", "Data 1", recordingProc, 0);
    EXPECT_EQ(SendPlatformMessage(window, 0x0D00, 117, 0), 0x00200010);
    EXPECT_EQ(SendPlatformMessage(window, 0x0D00, 120, -5), -1);
    // Stops the test if a message is missing, because the lines below index the second record.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].window, window);
    EXPECT_EQ(sent[1].message, 0x0D00);
    EXPECT_EQ(sent[1].wParam, 120);
    // The negative value shows that the sign of lParam survives the trip.
    EXPECT_EQ(sent[1].lParam, -5);

    WindowHandle silent = CreatePlatformWindow("Static", "", nullptr, 0);
    EXPECT_EQ(SendPlatformMessage(silent, 0x0D00, 117, 0), 0);
    DestroyPlatformWindow(silent);
    DestroyPlatformWindow(window);
    // A destroyed window answers 0 like one without a procedure. The count below stays at 2, which
    // shows that the old procedure was not called.
    EXPECT_EQ(SendPlatformMessage(window, 0x0D00, 117, 0), 0);
    EXPECT_EQ(sent.size(), 2u);
}

TEST(WindowsTest, AProcedureMayDestroyItsWindow) {
    WindowHandle window = CreatePlatformWindow("Dialog", "", selfDestroyingProc, 0);
    // The 5 must arrive although the procedure destroyed its window and then created and destroyed
    // 64 others.
    EXPECT_EQ(SendPlatformMessage(window, 16, 0, 0), 5);
    EXPECT_FALSE(IsPlatformWindow(window));
}

TEST(WindowsTest, CaptionsAreKept) {
    WindowHandle window = CreatePlatformWindow("Dialog", "User-Defined Transform", nullptr, 0);
    char buf[64];
    // The length leaves out the NUL: 12 characters, a blank and 9 more make 22. With 5 bytes, 4
    // characters fit.
    EXPECT_EQ(GetPlatformWindowText(window, buf, sizeof buf), 22);
    EXPECT_STREQ(buf, "User-Defined Transform");
    EXPECT_EQ(GetPlatformWindowText(window, buf, 5), 4);
    EXPECT_STREQ(buf, "User");
    EXPECT_TRUE(SetPlatformWindowText(window, "Trace"));
    EXPECT_EQ(GetPlatformWindowText(window, buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "Trace");
    // A null caption is accepted and clears the text.
    EXPECT_TRUE(SetPlatformWindowText(window, nullptr));
    EXPECT_EQ(GetPlatformWindowText(window, buf, sizeof buf), 0);
    DestroyPlatformWindow(window);
    EXPECT_FALSE(SetPlatformWindowText(window, "x"));
    EXPECT_EQ(GetPlatformWindowText(window, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

TEST(WindowsTest, AWindowKnowsItsModule) {
    WindowHandle window = CreatePlatformWindow("Dialog", "", nullptr, 42);
    EXPECT_EQ(WindowModule(window), 42);
    EXPECT_EQ(WindowModule(DesktopWindow()), 0);
    DestroyPlatformWindow(window);
    // A destroyed window reports 0, just as the desktop does, so the result alone does not tell
    // whether a window exists.
    EXPECT_EQ(WindowModule(window), 0);
}

TEST(WindowPropertiesTest, NamesIgnoreCase) {
    WindowHandle window = CreatePlatformWindow("Dialog", "", nullptr, 0);
    EXPECT_TRUE(SetWindowProperty(window, "hAppInst", 3));
    EXPECT_EQ(GetWindowProperty(window, "HAPPINST"), 3);
    EXPECT_TRUE(SetWindowProperty(window, "happinst", 4)); // the same property
    EXPECT_EQ(GetWindowProperty(window, "hAppInst"), 4);
    // A second property, to show that the removal below takes out one name and leaves the rest.
    EXPECT_TRUE(SetWindowProperty(window, "other", 9));
    EXPECT_EQ(RemoveWindowProperty(window, "HappInst"), 4);
    EXPECT_EQ(GetWindowProperty(window, "hAppInst"), 0);
    // An absent property reads and removes as 0, which cannot be told from a stored 0.
    EXPECT_EQ(RemoveWindowProperty(window, "hAppInst"), 0);
    EXPECT_EQ(GetWindowProperty(window, "other"), 9);
    DestroyPlatformWindow(window);
}

TEST(WindowPropertiesTest, BelongToOneWindowAndGoWithIt) {
    WindowHandle a = CreatePlatformWindow("Dialog", "", nullptr, 0);
    WindowHandle b = CreatePlatformWindow("Dialog", "", nullptr, 0);
    SetWindowProperty(a, "hAppInst", 1);
    EXPECT_EQ(GetWindowProperty(b, "hAppInst"), 0);
    DestroyPlatformWindow(a);
    // Properties end with their window, and the dead handle accepts no new ones.
    EXPECT_EQ(GetWindowProperty(a, "hAppInst"), 0);
    EXPECT_FALSE(SetWindowProperty(a, "hAppInst", 1));
    // An empty or null name is refused when setting and gives 0 when reading or removing, even on
    // a live window.
    EXPECT_FALSE(SetWindowProperty(b, "", 1));
    EXPECT_FALSE(SetWindowProperty(b, nullptr, 1));
    EXPECT_EQ(GetWindowProperty(b, nullptr), 0);
    EXPECT_EQ(RemoveWindowProperty(b, nullptr), 0);
    DestroyPlatformWindow(b);
}

TEST(WindowPropertiesTest, TheDesktopHoldsManyProperties) {
    WindowHandle desktop = DesktopWindow();
    for (uint16_t i = 0; i < 200; ++i)
        ASSERT_TRUE(SetWindowProperty(desktop, ("Lo" + std::to_string(i) + ".t").c_str(), i));
    // Removing them again matters because the desktop outlives this test. For i = 0 the result
    // would be 0 even if nothing were stored, so that entry rests on the check made when it was
    // set.
    for (uint16_t i = 0; i < 200; ++i)
        EXPECT_EQ(RemoveWindowProperty(desktop, ("LO" + std::to_string(i) + ".T").c_str()), i);
}

TEST(TasksTest, TheTaskHandleIsStableAndNotZero) {
    // The checks ask for a nonzero handle that repeats between calls and leave its actual value
    // open.
    EXPECT_NE(CurrentTask(), 0);
    EXPECT_EQ(CurrentTask(), CurrentTask());
}

} // namespace
