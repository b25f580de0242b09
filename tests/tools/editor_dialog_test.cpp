// The transform editor under the headless backend, message by message: opening and
// placement, size limits and layout, typing, the units, Single-Step, Revert, New, the
// title, and what survives closing and reopening.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/backend.h"
#include "support/messagebox.h"
#include "tools/editor_dialog.h"
#include "tools/editor_harness.h"

namespace {

using EditorDialog = EditorTest;

// The body only queues steps; nothing in a lambda runs until runEditor() opens the dialog and the
// program looks for input. The checks on the open editor therefore sit inside the step, and the
// checks of the closed state come after runEditor().
TEST_F(EditorDialog, OpensWithItsControlsTitleAndFocus) {
    step([this] {
        WindowHandle dialog = editor();
        ASSERT_NE(dialog, 0);
        EXPECT_EQ(textOf(dialog), "User-Defined Transform - (untitled)");
        EXPECT_EQ(GetWindowProperty(dialog, "hAppInst"), contextId);
        EXPECT_EQ(GetFocus(), edit());
        EXPECT_EQ(context()->worksheetWindow, worksheetWindow);
        EXPECT_FALSE(IsWindowEnabled(host)) << "the editor is modal to its owner";

        struct Expected {
            int16_t id;
            const char *text;
        };
        for (Expected c : {Expected{100, "E&xecute"}, {101, "&Close"}, {103, "&New"},
                           {104, "&Open..."}, {105, "&Save"}, {106, "Save &as..."},
                           {108, "Re&vert"}, {110, "&Watch"}, {111, "S&ingle-Step"},
                           {120, "&Degrees"}, {121, "&Radians"}, {122, "&Grad"},
                           {123, "Trig units"}, {-1, "&Edit Transform"}})
            EXPECT_EQ(textOf(item(c.id)), c.text) << c.id;

        // The edit control is the dialog's own, with id 0, and carries EDITPROC.
        EXPECT_STREQ(GetWindowClassName(edit()), "Edit");
        // An id of 0 means that GetDlgItem cannot be used to find the edit control, so the tests
        // reach it through the context's editWindow.
        EXPECT_EQ(GetDlgCtrlID(edit()), 0);
        EXPECT_EQ(GetWindowProc(edit()), &EDITPROC);
        EXPECT_TRUE(GetWindowStyle(edit()) & ES_MULTILINE);
        EXPECT_EQ(IsDlgButtonChecked(dialog, 120), 1);
        // Adding the two states lets one comparison prove that neither button is checked.
        EXPECT_EQ(IsDlgButtonChecked(dialog, 121) + IsDlgButtonChecked(dialog, 122), 0);

        // Dialog units in pixels with the 8-point font's 6 x 13 average character.
        WindowRect execute = GetChildRect(item(100));
        // A horizontal unit is a quarter of the average width and a vertical one an eighth of the
        // height, rounded to the nearest pixel: 60 is 40 * 6 / 4, while the label below has 7 * 6
        // / 4 = 10.5, giving 11, and 4 * 13 / 8 = 6.5, giving 7.
        EXPECT_EQ(execute.width(), 60);
        EXPECT_EQ(execute.height(), 21);
        EXPECT_EQ(execute.top, 23);
        WindowRect label = GetChildRect(item(-1));
        EXPECT_EQ(label.left, 11); // 7 units
        EXPECT_EQ(label.top, 7);   // 4 units
    });
    // The close click has to be queued before runEditor(), which returns only when the script has
    // closed the dialog.
    closeEditor();
    runEditor();
    EXPECT_EQ(context()->editWindow, 0);
    EXPECT_TRUE(IsWindowEnabled(host));
}

TEST_F(EditorDialog, AnUnknownContextEndsTheDialogWithAMessage) {
    // This call needs no script, because the dialog ends before it waits for input. The host must
    // still come back enabled, or the owner would stay locked behind a dialog that is gone.
    EVTFEDITDIALOG(4, host, worksheetWindow, 0, 0, 0, 0); // no context 4 is open
    ASSERT_EQ(boxes.boxes.size(), 2u);
    // A help topic of 0 is warned about first.
    EXPECT_EQ(boxes.boxes[0].caption, "QRDialogBox (Development)");
    EXPECT_EQ(boxes.boxes[1].caption, "Evaluator failure");
    EXPECT_EQ(boxes.boxes[1].text, "Internal error: Unable to locate transform context");
    EXPECT_EQ(boxes.boxes[1].style & MB_ICONMASK, MB_ICONHAND);
    EXPECT_TRUE(IsWindowEnabled(host));
}

// Each side is raised to its minimum on its own: 380 x 420 becomes 392 x 420, and 500 x 300
// becomes 500 x 365. A size exactly on the limit, 392 x 365, is left as it is.
TEST_F(EditorDialog, ShrinkingBelowTheLimitSnapsBack) {
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {300, 300, 392, 365}, {500, 300, 500, 365}, {380, 420, 392, 420},
        {392, 365, 392, 365}, {640, 480, 640, 480},
    };
    for (const Case &c : cases) {
        resize(c.width, c.height);
        // The case is captured by value because the step runs long after the loop, when the loop's
        // reference would point at nothing.
        step([this, c] {
            WindowRect r = GetWindowRect(editor());
            EXPECT_EQ(r.width(), c.expectedWidth) << c.width << " x " << c.height;
            EXPECT_EQ(r.height(), c.expectedHeight) << c.width << " x " << c.height;
        });
    }
    // The first opening is snapped too: the template's 383 x 296 is too small.
    step([this] {
        WindowRect r = GetWindowRect(editor());
        EXPECT_GE(r.width(), 392);
    });
    closeEditor();
    runEditor();
}

// Expected places are written as distances from the client area's right and bottom edges, so they
// hold whatever the frame and title bar take from the 700 x 520 window.
TEST_F(EditorDialog, LayoutFollowsTheClientArea) {
    resize(700, 520);
    step([this] {
        WindowRect client = GetClientRect(editor());
        for (int16_t id : {100, 101, 102, 103, 104, 105, 106, 107, 108})
            EXPECT_EQ(GetChildRect(item(id)).right, client.right - 18) << id;
        // The two check boxes keep a margin of their own, 7 pixels against the 18 of the button
        // column, so each group has to be moved by its own offset.
        for (int16_t id : {110, 111}) EXPECT_EQ(GetChildRect(item(id)).right, client.right - 7) << id;
        for (int16_t id : {120, 121, 122})
            EXPECT_EQ(GetChildRect(item(id)).bottom, client.bottom - 22) << id;
        // The group box ends 8 pixels below the unit buttons it surrounds, 14 against 22 from the
        // bottom edge, and must move together with them.
        EXPECT_EQ(GetChildRect(item(123)).bottom, client.bottom - 14);
        // Rows and columns that do not follow stay put.
        EXPECT_EQ(GetChildRect(item(100)).top, 23);
        EXPECT_EQ(GetChildRect(item(120)).left, 17);
        WindowRect editRect = GetChildRect(edit());
        EXPECT_EQ(editRect.left, 15);
        EXPECT_EQ(editRect.top, 28);
        // With its left edge fixed at 15, this width keeps the right edge 115 pixels from the
        // client's edge, clear of the button column. In the same way the top of 28 and the height
        // below leave 70 pixels under the control for the unit buttons.
        EXPECT_EQ(editRect.width(), client.right - 130);
        EXPECT_EQ(editRect.height(), client.bottom - 98);
    });
    closeEditor();
    runEditor();
}

// The two halves show where the translation happens: in the editor a typed carriage return becomes
// a line break, while a plain control of the same class drops it. EDITPROC, which only the
// editor's control carries, makes the difference.
TEST_F(EditorDialog, ACarriageReturnReachesTheControlAsALineFeed) {
    type("a = 1\rb = 2");
    step([this] { EXPECT_EQ(editText(), "a = 1\r\nb = 2"); });
    closeEditor();
    runEditor();

    // The control alone takes a bare carriage return for no text at all.
    WindowHandle parent = CreateWindowOfClass(kDialogClass, "", WS_POPUP, 0, 0, 100, 100, 0, 0, 0);
    WindowHandle plain = CreateWindowOfClass(kEditClass, "", WS_CHILD | ES_MULTILINE, 0, 0, 50, 50,
                                             parent, 1, 0);
    // The carriage return between x and y vanishes and the line feed between y and z is stored as
    // a pair, which gives "xy\r\nz".
    for (uint16_t c : {'x', '\r', 'y', '\n', 'z'}) SendPlatformMessage(plain, WM_CHAR, c, 0);
    EXPECT_EQ(textOf(plain), "xy\r\nz");
    DestroyPlatformWindow(parent);
}

// Follows the modified mark through two sessions and into the save question: typing sets it, Close
// stores the text together with the mark, and reopening must neither clear it nor add to it.
TEST_F(EditorDialog, TypingMarksTheTextModifiedAndClosingKeepsIt) {
    step([this] {
        EXPECT_EQ(context()->textModified, 0);
        EXPECT_TRUE(IsWindowEnabled(item(kEditorRevert))) << "as the template has it";
    });
    type("col(2) = col(1)");
    step([this] {
        EXPECT_EQ(context()->textModified, 1);
        EXPECT_TRUE(IsWindowEnabled(item(kEditorRevert)));
    });
    closeEditor();
    runEditor();
    EXPECT_EQ(storedText(), "col(2) = col(1)");
    // Close stores the text in the context and not in a file, so the text still counts as
    // modified.
    EXPECT_EQ(context()->textModified, 1);
    EXPECT_EQ(context()->savedModified, 1);

    // Reopened: the same text, still modified; putting it back is no change of its own.
    step([this] {
        EXPECT_EQ(editText(), "col(2) = col(1)");
        EXPECT_EQ(context()->textModified, 1);
    });
    closeEditor();
    runEditor();

    // The context's save question now asks about the untitled text.
    boxes.answers = {IDCANCEL};
    // 33825 is the result for a cancelled question, on which the context must not be closed.
    // Answering No gives 0, and a context id that is not open, 77 below, gives 33832.
    EXPECT_EQ(EVQUERYSAVE(contextId), 33825);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Transforms");
    EXPECT_EQ(boxes.boxes[0].text, "Save changes to Transform '(untitled)'?");
    // The low four bits of a message box style hold the button set; the mask removes the icon and
    // modality bits before the comparison.
    EXPECT_EQ(boxes.boxes[0].style & 0x0F, MB_YESNOCANCEL);
    boxes.answers = {IDNO};
    EXPECT_EQ(EVQUERYSAVE(contextId), 0);
    EXPECT_EQ(EVQUERYSAVE(77), 33832);
}

// Uses three sessions, since the place is only written to the context on closing and only read
// back on opening: one to move the window, one to maximise it and one to see it open maximised.
TEST_F(EditorDialog, PlaceAndMaximisedStateSurviveReopening) {
    // First opening: centred over the worksheet window (then snapped to the least size).
    step([this] {
        WindowRect r = GetWindowRect(editor());
        WindowRect sheet = GetWindowRect(worksheetWindow);
        // The template's 383 x 296 is what gets centred, not the enlarged window. With the sheet
        // at 100, 80 and 600 x 500 in size, the corner is 100 + 217 / 2 = 208 and 80 + 204 / 2 =
        // 182; growing to the least size leaves that corner alone.
        EXPECT_EQ(r.left, sheet.left + (sheet.width() - 383) / 2);
        EXPECT_EQ(r.top, sheet.top + (sheet.height() - 296) / 2);
        // The size of 450 x 400 lies above both minimums, so it is kept and can be compared
        // exactly after closing.
        MoveWindow(editor(), 40, 50, 450, 400, true);
    });
    closeEditor();
    runEditor();
    // The stored rectangle is left, top, right, bottom, so the far edges are 40 + 450 and 50 +
    // 400. The comparison is bytewise and needs four 16-bit values in this order.
    const int16_t expected[4] = {40, 50, 490, 450};
    EXPECT_EQ(std::memcmp(context()->editorRect, expected, sizeof expected), 0);
    EXPECT_EQ(context()->editorMaximized, 0);

    step([this] {
        WindowRect r = GetWindowRect(editor());
        EXPECT_EQ(r.left, 40);
        EXPECT_EQ(r.bottom, 450);
        ShowWindow(editor(), SW_SHOWMAXIMIZED);
    });
    closeEditor();
    runEditor();
    EXPECT_EQ(context()->editorMaximized, 1);
    EXPECT_EQ(std::memcmp(context()->editorRect, expected, sizeof expected), 0)
        << "a maximised editor keeps its last unmaximised place";

    step([this] {
        EXPECT_TRUE(GetWindowStyle(editor()) & WS_MAXIMIZE);
        // Laid out for the whole screen.
        WindowRect client = GetClientRect(editor());
        EXPECT_EQ(GetChildRect(item(100)).right, client.right - 18);
    });
    closeEditor();
    runEditor();
}

// A change of unit counts as a change of the transform: it sets the modified mark and enables
// Revert just as typing does, although the text stays empty.
TEST_F(EditorDialog, UnitButtonsSetTheUnitAndRevertReturnsToTheStoredOne) {
    struct Case {
        int16_t button;
        uint16_t units;
    };
    // The unit changes with every click, and the last one leaves Radians set, so that Revert has
    // something to undo when it returns to Degrees.
    for (Case c : {Case{121, 314}, Case{122, 100}, Case{120, 90}, Case{121, 314}}) {
        click(c.button);
        step([this, c] {
            EXPECT_EQ(context()->trigUnits, c.units);
            EXPECT_EQ(context()->textModified, 1);
            EXPECT_TRUE(IsWindowEnabled(item(kEditorRevert)));
            EXPECT_EQ(IsDlgButtonChecked(editor(), c.button), 1);
        });
    }
    // Revert, answering No: back to the stored state of the opening (Degrees, unmodified).
    step([this] { boxes.answers = {IDNO}; });
    click(kEditorRevert);
    step([this] {
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "Save changes to Transform '(untitled)'?");
        EXPECT_EQ(boxes.boxes[0].helpTopic, TransformHelpTopic);
        EXPECT_EQ(context()->trigUnits, 90);
        EXPECT_EQ(IsDlgButtonChecked(editor(), 120), 1);
        EXPECT_EQ(IsDlgButtonChecked(editor(), 121), 0);
        EXPECT_EQ(context()->textModified, 0);
        EXPECT_FALSE(IsWindowEnabled(item(kEditorRevert)));
    });
    closeEditor();
    runEditor();
    EXPECT_EQ(context()->savedTrigUnits, 90);
}

// The first session stores "x = 1" with Degrees. The second changes both text and unit, so that
// Cancel can be seen to keep both and No to restore both.
TEST_F(EditorDialog, RevertPutsBackTheStoredTextOrDoesNothingOnCancel) {
    type("x = 1");
    closeEditor();
    runEditor();
    EXPECT_EQ(storedText(), "x = 1");

    // Both ends of the selection at 0xFFFF put the caret behind the text, so the characters typed
    // next are appended and give "x = 1 + 2".
    step([this] { PostPlatformMessage(edit(), EM_SETSEL, 0, MakeLong(0xFFFF, 0xFFFF)); });
    type(" + 2");
    click(121);
    step([this] { boxes.answers = {IDCANCEL}; });
    click(kEditorRevert);
    step([this] {
        EXPECT_EQ(editText(), "x = 1 + 2");
        EXPECT_EQ(context()->trigUnits, 314);
        // The answer for the second Revert is set only after the checks on the first, which used
        // up the Cancel.
        boxes.answers = {IDNO};
    });
    click(kEditorRevert);
    step([this] {
        EXPECT_EQ(editText(), "x = 1");
        EXPECT_EQ(context()->trigUnits, 90);
        // Revert restores the stored mark along with the stored text. The text was closed without
        // being saved to a file, so the mark returns to 1 and not to 0.
        EXPECT_EQ(context()->textModified, 1) << "the stored text was modified";
    });
    closeEditor();
    runEditor();
}

// The second session reads its check boxes from the context: Single-Step had been written there by
// the click itself, whereas the Watch tick lived only in the button and is lost with the dialog.
TEST_F(EditorDialog, SingleStepIsKeptAtOnceWatchOnlyByExecute) {
    click(kEditorSingleStep);
    click(kEditorWatch);
    step([this] {
        EXPECT_EQ(context()->singleStepEnabled, 1);
        EXPECT_EQ(context()->watchEnabled, 0);
        EXPECT_EQ(IsDlgButtonChecked(editor(), kEditorWatch), 1);
    });
    closeEditor();
    runEditor();
    step([this] {
        EXPECT_EQ(IsDlgButtonChecked(editor(), kEditorSingleStep), 1);
        EXPECT_EQ(IsDlgButtonChecked(editor(), kEditorWatch), 0);
    });
    closeEditor();
    runEditor();
}

// Cancel must leave the text alone, and No must empty the control, the stored text and the mark
// together. With the mark cleared, a further New has nothing to ask about.
TEST_F(EditorDialog, NewAsksAboutAModifiedText) {
    type("y = 2");
    step([this] { boxes.answers = {IDCANCEL}; });
    click(kEditorNew);
    step([this] {
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(editText(), "y = 2");
        boxes.answers = {IDNO};
    });
    click(kEditorNew);
    step([this] {
        EXPECT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(editText(), "");
        EXPECT_EQ(context()->textModified, 0);
        EXPECT_EQ(storedText(), "");
        EXPECT_FALSE(IsWindowEnabled(item(kEditorRevert)));
        EXPECT_EQ(textOf(editor()), "User-Defined Transform - (untitled)");
    });
    // Unmodified: no question.
    click(kEditorNew);
    step([this] { EXPECT_EQ(boxes.boxes.size(), 2u); });
    closeEditor();
    runEditor();
}

// Neither session queues a click on Close; the posted message has to end the dialog by itself, and
// the text must be stored on this way out too. Escape is sent to the edit control, which has the
// focus, so it must get from there to the dialog.
TEST_F(EditorDialog, TheCancelCommandAndTheSystemMenuCloseLikeClose) {
    type("z = 3");
    step([this] { PostPlatformMessage(editor(), WM_SYSCOMMAND, SC_CLOSE, 0); });
    runEditor();
    EXPECT_EQ(context()->editWindow, 0);
    EXPECT_EQ(storedText(), "z = 3");

    step([this] { PostPlatformMessage(edit(), WM_KEYDOWN, VK_ESCAPE, 0); });
    runEditor();
    EXPECT_EQ(context()->editWindow, 0);
}

TEST_F(EditorDialog, AFailedStoreIsShownAsAGeneralFailure) {
    type("w = 4");
    // Memory fails only from this step on. The characters were posted by the step before and have
    // been handled by now, so it is the storing on Close that is hit.
    step([this] { SetAllocationFailure(1); });
    closeEditor();
    runEditor();
    SetAllocationFailure(0);
    // "(none)" tells that the context holds no stored text at all, where an empty stored text
    // would read "".
    EXPECT_EQ(storedText(), "(none)");
    // Shown at once (the box itself finds no memory either, so its text is lost).
    EXPECT_EQ(boxes.boxes.size(), 1u);
    int16_t errorClass = 0;
    uint16_t code = 0;
    const char *text = nullptr;
    // The failure stays in the error state after the dialog has ended, so class, code and text can
    // be read here even though the box could not show them.
    EVEXAMINEERROR(&errorClass, &code, &text);
    EXPECT_EQ(errorClass, 4);
    EXPECT_EQ(code, 33794);
    EXPECT_STREQ(text, "Saving transform edit text");
}

} // namespace
