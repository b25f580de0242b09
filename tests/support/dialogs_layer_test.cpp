// The window layer the dialogs run on, under the headless backend: templates made into
// windows, modal loops, the dialog keyboard, buttons and edit controls, the queue, the
// file dialogs with their hook, and a backend that mirrors the windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "resources/icons.h"
#include "resources/templates.h"

namespace {

// Positions and sizes are in dialog units, and the order is the one the children must come back
// in. WS_GROUP on 20 and again on 22 splits the radio buttons: 20 and 21 exclude each other, 22
// stands alone. Adding or moving a control here changes the expected group, focus and child
// results below.
constexpr ControlTemplate kControls[] = {
    {10, kButtonClass, "&Yes", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 4, 8, 40, 14},
    {11, kButtonClass, "&Check", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 4, 24, 40, 10},
    {20, kButtonClass, "A", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 4, 36, 20, 10},
    {21, kButtonClass, "B", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 28, 36, 20, 10},
    {22, kButtonClass, "C", WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON, 52, 36, 20, 10},
    {30, kEditClass, "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE, 4, 50, 80, 20},
};
// WS_VISIBLE is left out on purpose of the tests: a modeless dialog made from this stays hidden,
// while the modal loop has to show it by itself.
constexpr DialogTemplate kTemplate = {"LAYER", "Layer", WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                                      10, 16, 120, 80, "helv", 8, kControls,
                                      std::size(kControls)};

// What the test dialog received.
std::vector<std::pair<uint16_t, uint16_t>> commands; // id, notification
// Keeps a log of the WM_COMMAND messages for the tests to compare, and ends the dialog on button
// 10 or on cancel. The log is a global because a dialog procedure is a plain function with no
// place for test state.
int32_t layerProc(WindowHandle dialog, uint16_t message, uint16_t wParam, int32_t lParam) {
    if (message == WM_COMMAND) {
        commands.emplace_back(wParam, HighHalf(lParam));
        // The id handed to EndDialog is what DialogBoxFromTemplate returns, so the modal tests
        // expect 10 or IDCANCEL_COMMAND. The keyboard test gets here with a modeless dialog and
        // goes on using its controls, so there the windows must outlive this call.
        if (wParam == 10 || wParam == IDCANCEL_COMMAND) EndDialog(dialog, wParam);
        return 1;
    }
    // Returning 1 for WM_INITDIALOG leaves the choice of focus to the dialog code, which takes the
    // first tab stop, button 10.
    return message == WM_INITDIALOG ? 1 : 0;
}

class WindowLayer : public ::testing::Test {
protected:
    // The backend, the queue, the active window and the command log are shared by the whole
    // process, so they are cleared before the owner is made. A leftover message or command would
    // shift the exact counts the tests compare.
    void SetUp() override {
        HeadlessReset();
        ClearMessageQueue();
        SetActiveWindow(0);
        commands.clear();
        owner = CreatePlatformWindow("Owner", "", nullptr, 0);
    }
    // The queue is emptied last, so whatever was still waiting, or was posted while the owner
    // went, does not reach the next test.
    void TearDown() override {
        DestroyPlatformWindow(owner);
        HeadlessReset();
        ClearMessageQueue();
    }
    WindowHandle owner = 0;
};

// Horizontal units are quarters of the character width and vertical ones eighths of its height,
// rounded to the nearest pixel with halves going away from zero. With size 6, 199 units give
// 298.5, so 299 across, and 149.25, so 149 down; -3 units give -4.5, so -5. One size serves both
// directions here just to keep the table short.
TEST_F(WindowLayer, DialogUnitsBecomePixelsWithTheAverageCharacter) {
    struct Case {
        int units, size, x, y;
    };
    for (Case c : {Case{4, 6, 6, 3}, Case{199, 6, 299, 149}, Case{166, 13, 540, 270},
                   Case{1, 6, 2, 1}, Case{0, 13, 0, 0}, Case{-3, 6, -5, -2}}) {
        EXPECT_EQ(DialogUnitsToPixelsX(c.units, c.size), c.x) << c.units << "/" << c.size;
        EXPECT_EQ(DialogUnitsToPixelsY(c.units, c.size), c.y) << c.units << "/" << c.size;
    }
}

TEST_F(WindowLayer, AModelessDialogIsBuiltFromItsTemplate) {
    WindowHandle dialog = CreateDialogFromTemplate(&kTemplate, 0, owner, layerProc, 0);
    ASSERT_NE(dialog, 0);
    EXPECT_TRUE(IsDialogWindow(dialog));
    EXPECT_EQ(GetWindowOwner(dialog), owner);
    EXPECT_FALSE(IsWindowVisible(dialog)) << "the template is not WS_VISIBLE";
    // 120 x 80 units with a 6 x 13 font: a 180 x 130 client area in a 4-pixel frame with
    // an 18-pixel caption.
    EXPECT_EQ(GetClientRect(dialog).right, 180);
    EXPECT_EQ(GetClientRect(dialog).bottom, 130);
    WindowRect outer = GetWindowRect(dialog);
    // The frame adds 4 pixels on each side, 180 + 8 = 188, and the height takes the caption as
    // well, 130 + 18 + 8 = 156.
    EXPECT_EQ(outer.width(), 188);
    EXPECT_EQ(outer.height(), 156);
    // The template position places the outer frame, not the client area: 10 units * 6 / 4 = 15 and
    // 16 units * 13 / 8 = 26.
    EXPECT_EQ(outer.left, 15);
    EXPECT_EQ(outer.top, 26);
    // There is room for more than the six controls, so a surplus child would show up in the count
    // instead of being cut off.
    WindowHandle children[8];
    ASSERT_EQ(GetChildWindows(dialog, children, 8), std::size(kControls));
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
        EXPECT_EQ(GetDlgCtrlID(children[i]), kControls[i].id) << "in template order";
        EXPECT_EQ(GetParentWindow(children[i]), dialog);
    }
    WindowRect yes = GetChildRect(GetDlgItem(dialog, 10));
    // A child's rectangle is relative to the client area of its parent. Button 10 is at 4, 8 with
    // 40 x 14 units: 4 * 6 / 4 = 6, 8 * 13 / 8 = 13, 40 * 6 / 4 = 60, and 14 * 13 / 8 = 22.75,
    // which rounds to 23.
    EXPECT_EQ(yes.left, 6);
    EXPECT_EQ(yes.top, 13);
    EXPECT_EQ(yes.width(), 60);
    EXPECT_EQ(yes.height(), 23);
    // On the screen, a control lies inside its dialog's client area.
    EXPECT_EQ(GetWindowRect(GetDlgItem(dialog, 10)).left, outer.left + 4 + 6);
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 10)) << "the first tab stop";
    EXPECT_TRUE(DestroyPlatformWindow(dialog));
    EXPECT_FALSE(IsPlatformWindow(children[0])) << "controls go with their dialog";
}

TEST_F(WindowLayer, AModalDialogRunsUntilEndDialog) {
    // The script has to be set up before the dialog is started, because DialogBoxFromTemplate does
    // not return until the dialog has ended. It runs from inside the modal loop, where the dialog
    // is already the active window.
    HeadlessScript([] {
        WindowHandle dialog = GetActiveWindow();
        EXPECT_FALSE(IsWindowEnabled(GetWindowOwner(dialog)));
        EXPECT_TRUE(IsWindowVisible(dialog));
        // The clicks are posted, not sent, so the script returns first and the loop then
        // dispatches them in order. The check box must come first, since button 10 ends the
        // dialog.
        PostPlatformMessage(GetDlgItem(dialog, 11), BM_CLICK, 0, 0);
        PostPlatformMessage(GetDlgItem(dialog, 10), BM_CLICK, 0, 0);
    });
    EXPECT_EQ(DialogBoxFromTemplate(&kTemplate, 0, owner, layerProc, 0), 10);
    EXPECT_EQ(commands, (std::vector<std::pair<uint16_t, uint16_t>>{{11, BN_CLICKED}, {10, BN_CLICKED}}));
    // The owner was disabled during the loop, as the script checked, so both its enabled state and
    // its activation have to be given back.
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(GetActiveWindow(), owner);
    // A template that cannot be used gives -1, which differs from the ids that this procedure
    // passes to EndDialog.
    EXPECT_EQ(DialogBoxFromTemplate(nullptr, 0, owner, layerProc, 0), -1);
}

TEST_F(WindowLayer, AModalDialogNobodyAnswersIsCancelled) {
    // The scripted user has nothing to do: the active dialog is closed, which is IDCANCEL.
    EXPECT_EQ(DialogBoxFromTemplate(&kTemplate, 0, owner, layerProc, 0), IDCANCEL_COMMAND);
    // The stall counter tells this way out from a real answer: one stall means the backend ran out
    // of input once and closed the dialog. The cancel still travels as a WM_COMMAND, so the
    // procedure sees it and ends the dialog itself.
    EXPECT_EQ(HeadlessStalls(), 1u);
    EXPECT_EQ(commands.back().first, IDCANCEL_COMMAND);
}

TEST_F(WindowLayer, TheDialogKeyboardPressesDefaultAndCancel) {
    WindowHandle dialog = CreateDialogFromTemplate(&kTemplate, 0, owner, layerProc, 0);
    WindowHandle edit = GetDlgItem(dialog, 30);
    // A true result means the message has been dealt with and must not be dispatched again. Return
    // goes to the default button 10 although the focus message was aimed at a multi-line edit.
    EXPECT_TRUE(IsDialogMessage(dialog, {edit, WM_KEYDOWN, VK_RETURN, 0}));
    // Escape yields IDCANCEL_COMMAND even though the template has no control with that id.
    EXPECT_TRUE(IsDialogMessage(dialog, {dialog, WM_KEYDOWN, VK_ESCAPE, 0}));
    EXPECT_EQ(commands, (std::vector<std::pair<uint16_t, uint16_t>>{{10, BN_CLICKED},
                                                                    {IDCANCEL_COMMAND, BN_CLICKED}}));
    // A character for a control is dispatched to it; a message for another window is not
    // the dialog's.
    EXPECT_TRUE(IsDialogMessage(dialog, {edit, WM_CHAR, 'q', 0}));
    char text[8];
    GetPlatformWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "q");
    // False hands the message back to the caller's loop, which then has to dispatch it itself.
    EXPECT_FALSE(IsDialogMessage(dialog, {owner, WM_CHAR, 'q', 0}));
    DestroyPlatformWindow(dialog);
}

TEST_F(WindowLayer, ButtonsCheckThemselvesAndTellTheirDialog) {
    WindowHandle dialog = CreateDialogFromTemplate(&kTemplate, 0, owner, layerProc, 0);
    // Sending runs the click to its end before returning, so the check state and the command log
    // can be read on the very next line.
    auto click = [&](int16_t id) { SendPlatformMessage(GetDlgItem(dialog, id), BM_CLICK, 0, 0); };
    click(11);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 11), 1);
    click(11);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 11), 0);
    // Radio buttons A and B are one group; C starts another.
    click(22);
    click(20);
    click(21);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 20), 0);
    // Clicking 21 cleared 20 but left 22 set, because the WS_GROUP style on 22 ends the group that
    // is searched.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 21), 1);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 22), 1);
    // Two clicks on the check box and one on each of the three radio buttons make five commands.
    EXPECT_EQ(commands.size(), 5u);
    // A disabled button, or one in a disabled dialog, takes no click.
    EnableWindow(GetDlgItem(dialog, 11), false);
    click(11);
    // The button is enabled again before its dialog is disabled, so the second refusal can be due
    // to the dialog alone.
    EnableWindow(GetDlgItem(dialog, 11), true);
    EnableWindow(dialog, false);
    click(11);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 11), 0);
    EXPECT_EQ(commands.size(), 5u);
    // Setting a check state tells nobody.
    CheckRadioButton(dialog, 20, 22, 20);
    // Buttons 21 and 22 were both set before the call, a sum of 2. CheckRadioButton goes by the id
    // range 20 to 22 and pays no heed to groups, so it has to clear both and leave a single one
    // checked.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 20) + IsDlgButtonChecked(dialog, 21) +
                  IsDlgButtonChecked(dialog, 22), 1);
    EXPECT_EQ(commands.size(), 5u);
    DestroyPlatformWindow(dialog);
}

TEST_F(WindowLayer, EditControlsKnowTheirLines) {
    WindowHandle dialog = CreateDialogFromTemplate(&kTemplate, 0, owner, layerProc, 0);
    WindowHandle edit = GetDlgItem(dialog, 30);
    SetPlatformWindowText(edit, "ab\r\ncde\r\rf");
    EXPECT_EQ(SendPlatformMessage(edit, EM_GETLINECOUNT, 0, 0), 4);
    struct Line {
        uint16_t line;
        int32_t start;
    };
    for (Line l : {Line{0, 0}, Line{1, 4}, Line{2, 8}, Line{3, 9}, Line{4, -1}})
        EXPECT_EQ(SendPlatformMessage(edit, EM_LINEINDEX, l.line, 0), l.start) << l.line;
    EXPECT_EQ(SendPlatformMessage(edit, EM_LINEFROMCHAR, 6, 0), 1);
    SendPlatformMessage(edit, EM_SETSEL, 0, MakeLong(4, 4));
    EXPECT_EQ(SendPlatformMessage(edit, EM_LINEINDEX, 0xFFFF, 0), 4) << "the caret's line";
    // Backspace at a line start takes the whole line break.
    SendPlatformMessage(edit, WM_CHAR, '\b', 0);
    char text[32];
    GetPlatformWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "abcde\r\rf");
    // Both characters of the break at 2 and 3 went at once, so the caret moves from 4 to 2.
    EXPECT_EQ(SendPlatformMessage(edit, EM_GETSEL, 0, 0), MakeLong(2, 2));
    // One backspace gives one EN_CHANGE, though it removed two characters. Setting the text from
    // the program at the start and moving the selection gave none.
    EXPECT_EQ(commands, (std::vector<std::pair<uint16_t, uint16_t>>{{30, EN_CHANGE}}));
    // Positions beyond the text are brought back to its end; the text is 8 characters long by now.
    SendPlatformMessage(edit, EM_SETSEL, 0, MakeLong(0xFFFF, 0xFFFF));
    EXPECT_EQ(SendPlatformMessage(edit, EM_GETSEL, 0, 0), MakeLong(8, 8));
    // This stands for the user's typing, so unlike SetPlatformWindowText it notifies the dialog,
    // and it leaves the caret behind the 15 new characters.
    UserEditText(edit, "typed elsewhere");
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_EQ(SendPlatformMessage(edit, EM_GETSEL, 0, 0), MakeLong(15, 15));
    DestroyPlatformWindow(dialog);
}

TEST_F(WindowLayer, TheQueueTakesMessagesInOrderPerWindow) {
    std::vector<uint16_t> received;
    static std::vector<uint16_t> *sink;
    // A lambda that becomes a WindowProc pointer cannot capture, so it reaches the local vector
    // through a static pointer, which must be set anew on each run.
    sink = &received;
    WindowProc proc = [](WindowHandle, uint16_t message, uint16_t, int32_t) -> int32_t {
        sink->push_back(message);
        return 0;
    };
    WindowHandle a = CreatePlatformWindow("A", "", proc, 0);
    WindowHandle b = CreatePlatformWindow("B", "", proc, 0);
    EXPECT_TRUE(PostPlatformMessage(a, WM_USER + 1, 0, 0));
    EXPECT_TRUE(PostPlatformMessage(b, WM_USER + 2, 0, 0));
    EXPECT_TRUE(PostPlatformMessage(a, WM_USER + 3, 0, 0));
    EXPECT_FALSE(PostPlatformMessage(0, WM_USER, 0, 0));
    QueuedMessage m{};
    // The filter finds the message for b behind an earlier one for a, and passing false leaves the
    // queue as it was.
    EXPECT_TRUE(PeekPlatformMessage(&m, b, false));
    EXPECT_EQ(m.message, WM_USER + 2);
    EXPECT_EQ(QueuedMessageCount(), 3u) << "not removed";
    EXPECT_TRUE(PeekPlatformMessage(&m, b, true));
    // The loop asks the count first, because GetPlatformMessage on an empty queue turns to the
    // backend for input and returns false when there is none.
    while (QueuedMessageCount() > 0) {
        ASSERT_TRUE(GetPlatformMessage(&m));
        DispatchPlatformMessage(m);
    }
    // The message for b was taken out by the peek and not dispatched, so it is missing here, while
    // the two for a keep their order.
    EXPECT_EQ(received, (std::vector<uint16_t>{WM_USER + 1, WM_USER + 3}));
    // A message for a window that is gone is dropped.
    PostPlatformMessage(a, WM_USER + 4, 0, 0);
    DestroyPlatformWindow(a);
    // Destroying the window leaves its message in the queue; it is at dispatch that the message is
    // dropped, with 0 as the result.
    ASSERT_TRUE(GetPlatformMessage(&m));
    EXPECT_EQ(DispatchPlatformMessage(m), 0);
    EXPECT_EQ(received.size(), 2u);
    // Nobody is left to give input.
    EXPECT_FALSE(GetPlatformMessage(&m));
    DestroyPlatformWindow(b);
}

TEST_F(WindowLayer, RegisteredMessagesAreSharedByName) {
    uint16_t ok = RegisterWindowMessage(kFileNameOkMessage);
    EXPECT_GE(ok, 0xC000);
    // The literal and the constant may lie at different addresses, so the match has to be on the
    // characters of the name.
    EXPECT_EQ(RegisterWindowMessage("COMMDLG_FILENAMEOK"), ok);
    EXPECT_NE(RegisterWindowMessage("another"), ok);
    EXPECT_EQ(RegisterWindowMessage(""), 0);
}

// A hook that refuses names containing "bad".
int32_t refusingHook(WindowHandle dialog, uint16_t message, uint16_t, int32_t) {
    // The message number is handed out at run time, so the hook asks for it by name; registering a
    // known name again returns the same number.
    if (message != RegisterWindowMessage(kFileNameOkMessage)) return 0;
    const OpenFileName *request = FileDialogRequest(dialog);
    // A nonzero answer refuses the name and the dialog goes on to the next choice. Without a
    // request the hook accepts.
    return request && std::strstr(request->file, "bad") ? 1 : 0;
}

TEST_F(WindowLayer, TheOpenDialogOffersEveryChoiceToItsHook) {
    char name[32] = "proposed";
    OpenFileName request{};
    request.owner = owner;
    // The filter is a list of description and pattern pairs, each ended by a zero; the literal's
    // own terminator supplies the extra zero that ends the list.
    request.filter = "Text\0*.txt\0";
    request.filterIndex = 1;
    request.file = name;
    request.fileSize = sizeof name;
    request.title = "Pick";
    request.flags = OFN_ENABLEHOOK;
    request.defaultExtension = "txt";
    request.hook = refusingHook;
    // The first name is refused by the hook, the second has 47 characters and cannot fit the
    // 32-byte buffer, and the third is accepted and gets the default extension. All three are used
    // up by one call.
    HeadlessQueueFileName("bad.txt");
    HeadlessQueueFileName("a-name-that-is-much-too-long-for-the-buffer.txt");
    HeadlessQueueFileName("good");
    EXPECT_TRUE(GetOpenFileName(&request));
    EXPECT_STREQ(name, "good.txt");
    ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
    // The record is read before further dialogs run, since those add to the same list.
    const HeadlessFileDialog &asked = HeadlessFileDialogs()[0];
    EXPECT_EQ(asked.proposed, "proposed");
    EXPECT_EQ(asked.filter, "Text|*.txt|");
    EXPECT_EQ(asked.offered.size(), 3u);

    // Cancelled, and refused to the end: the buffer is as it was.
    HeadlessQueueFileCancel();
    EXPECT_FALSE(GetSaveFileName(&request));
    HeadlessQueueFileName("bad");
    // After the refusal no name is left in the queue, which ends the dialog like a cancel. The
    // hook was shown \"bad\" through the request, yet the caller's buffer still reads good.txt.
    EXPECT_FALSE(GetOpenFileName(&request));
    EXPECT_STREQ(name, "good.txt");
    EXPECT_TRUE(HeadlessFileDialogs()[1].save);
}

// ---- A backend that mirrors the windows ----

struct Mirror {
    // The backend's entries are plain function pointers without a context argument, so the log is
    // static and the test must clear it before use.
    static inline std::vector<std::string> events;
    static void created(WindowHandle w) { events.push_back("created " + std::string(GetWindowClassName(w))); }
    // The class name is still asked for here, so the backend has to be told before the window's
    // record goes away.
    static void destroyed(WindowHandle w) { events.push_back("destroyed " + std::string(GetWindowClassName(w))); }
    static void changed(WindowHandle, uint16_t changes) { events.push_back("changed " + std::to_string(changes)); }
};

TEST_F(WindowLayer, ABackendIsToldWhatToRealise) {
    // Starting from a copy of the headless backend keeps its other entries working; just the name
    // and three notifications are replaced.
    PlatformBackend mirror = HeadlessBackend();
    mirror.name = "mirror";
    mirror.windowCreated = Mirror::created;
    mirror.windowDestroyed = Mirror::destroyed;
    mirror.windowChanged = Mirror::changed;
    Mirror::events.clear();
    const PlatformBackend *previous = SetPlatformBackend(&mirror);
    EXPECT_STREQ(CurrentBackend().name, "mirror");
    WindowHandle dialog = CreateWindowOfClass(kDialogClass, "M", WS_POPUP, 0, 0, 50, 50, 0, 0, 0);
    WindowHandle button = CreateWindowOfClass(kButtonClass, "B", WS_CHILD | BS_AUTOCHECKBOX, 0, 0,
                                              10, 10, dialog, 5, 0);
    SetPlatformWindowText(button, "C");
    SetCheckState(button, 1);
    EnableWindow(button, false);
    DestroyPlatformWindow(dialog);
    // The mirror is a local variable, so the earlier backend must be back before the test returns.
    // The owner is created before the switch and destroyed after it, which keeps it out of the
    // log.
    SetPlatformBackend(previous);
    EXPECT_STREQ(CurrentBackend().name, "headless");
    // Each change is reported once, in the order it was made, and on destruction the child goes
    // before its parent.
    EXPECT_EQ(Mirror::events,
              (std::vector<std::string>{"created Dialog", "created Button",
                                        "changed " + std::to_string(ChangeText),
                                        "changed " + std::to_string(ChangeCheck),
                                        "changed " + std::to_string(ChangeEnabled),
                                        "destroyed Button", "destroyed Dialog"}));
}

TEST(LibraryResources, TheTraceTemplateCarriesTwelveFrames) {
    ModuleHandle module = RegisterModule("resources.mod", nullptr);
    RegisterLibraryResources(module);
    const DialogTemplate *trace = FindDialogTemplate(module, "Trace");
    ASSERT_NE(trace, nullptr) << "names ignore case";
    EXPECT_EQ(FindDialogTemplate(module, "TFEDIT"), FindLibraryTemplate("tfedit"));
    WindowHandle dialog = CreateDialogFromTemplate(trace, module, 0, nullptr, 0);
    ASSERT_NE(dialog, 0);
    EXPECT_TRUE(IsWindowVisible(dialog));
    std::vector<std::string> pictures;
    for (int frame = 0; frame < kAnimationFrames; ++frame) {
        // Controls have odd ids and their icons the even id that follows: frame 0 is control 651
        // with icon 652, and frame 11 is control 673 with icon 674.
        const IconImage *icon = ControlIcon(GetDlgItem(dialog, static_cast<int16_t>(651 + 2 * frame)));
        ASSERT_NE(icon, nullptr) << frame;
        EXPECT_EQ(icon->id, 652 + 2 * frame);
        EXPECT_EQ(icon->width, 16);
        std::string picture;
        // The first four strings of the picture are its header and colours, so the pixel rows
        // begin at index 4.
        for (int row = 0; row < 16; ++row) picture += icon->xpm[4 + row];
        EXPECT_NE(picture.find('#'), std::string::npos) << "one dot is lit";
        pictures.push_back(picture);
    }
    for (int a = 0; a < kAnimationFrames; ++a)
        for (int b = a + 1; b < kAnimationFrames; ++b) EXPECT_NE(pictures[a], pictures[b]);
    EXPECT_EQ(ControlIcon(GetDlgItem(dialog, kTraceGo)), nullptr);
    // An odd number is a control's id, not an icon's, and 676 lies one step past the last frame.
    EXPECT_EQ(FindAnimationIcon(653), nullptr);
    EXPECT_EQ(FindAnimationIcon(676), nullptr);
    DestroyPlatformWindow(dialog);
    SetModuleResources(module, nullptr);
    UnregisterModule(module);
}

} // namespace
