// Execute from the editor, end to end: a successful run closes the editor and fills the
// worksheet; failures leave it open, show the error and put the caret at the fault; a
// cancel keeps the rows of the statements already done.
#include <gtest/gtest.h>

#include "tools/editor_harness.h"
#include "tools/execute.h"

namespace {

// Plays scripted sessions in which text is typed into the transform editor and Execute is pressed,
// then checks the worksheet, the message boxes and the context. A test queues its typing, clicks
// and checks first and runEditor then plays them, so the order of the calls is the order of
// events. SetUp puts 1 to 40 in the worksheet's first column as input for the transforms.
// Worksheet indices start at 0 here while col() in a transform starts at 1, so col(2) is column 1.
class Execute : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        for (uint16_t row = 0; row < kRows; ++row) DwPutNumber(worksheet, 0, row, row + 1);
    }

    // Gives -1 for a cell that holds no number; no test expects that value, so an unwritten cell
    // cannot pass for a result.
    long double cell(uint16_t column, uint16_t row) const {
        DwCell value;
        DwGetCell(worksheet, column, row, &value);
        long double x = -1;
        if (DwCellKindOf(&value) == DW_CELL_NUMBER) DwCellToNumber(&value, &x);
        return x;
    }

    void typeAndExecute(const std::string &text) {
        type(text);
        click(kEditorExecute);
    }

    static constexpr uint16_t kRows = 40;
};

TEST_F(Execute, ASuccessfulRunFillsTheWorksheetAndClosesTheEditor) {
    typeAndExecute("col(2) = col(1) * 2");
    runEditor(); // closed by the run itself
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(context()->editWindow, 0);
    EXPECT_EQ(DwColumnLength(worksheet, 1), kRows);
    EXPECT_EQ(cell(1, 0), 2);
    // The last input row holds 40, so 80 here shows that the run reached the end of the column.
    EXPECT_EQ(cell(1, kRows - 1), 2 * kRows);
    // The run leaves no trace dialog, callback or symbols behind.
    EXPECT_EQ(context()->traceWindow, 0);
    EXPECT_EQ(context()->traceDialogProc, nullptr);
    EXPECT_EQ(context()->traceCallback, nullptr);
    EXPECT_EQ(context()->symbolHead, nullptr);
    EXPECT_EQ(context()->worksheetHandle, worksheet);
    EXPECT_TRUE(IsWindowEnabled(host));

    // In a second session the text must still be there, although the run closed the first one.
    step([this] { EXPECT_EQ(editText(), "col(2) = col(1) * 2"); });
    closeEditor();
    runEditor();
}

TEST_F(Execute, AnEmptyTransformIsAParseFailureAndTheEditorStaysOpen) {
    click(kEditorExecute);
    step([this] {
        ASSERT_NE(editor(), 0);
        // Fatal on purpose: boxes[0] below may only be read when a box was recorded.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, "Transform Error");
        EXPECT_EQ(boxes.boxes[0].text, "Parse failure\nNo transform to execute.");
        EXPECT_EQ(GetFocus(), edit());
        EXPECT_TRUE(IsWindowEnabled(editor())) << "the trace dialog is gone";
    });
    closeEditor();
    runEditor();
}

TEST_F(Execute, ASyntaxErrorPutsTheCaretAtItsPlace) {
    typeAndExecute("a = 1\rb = 2\rc = 3 +* 4");
    step([this] {
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text.rfind("Parse failure\n", 0), 0u) << boxes.boxes[0].text;
        uint16_t line = 0, column = 0;
        EVPARSEERRORLOC(&line, &column);
        EXPECT_EQ(line, 2);
        EXPECT_GT(column, 0) << "the fault is inside the line";
        int32_t selection = SendPlatformMessage(edit(), EM_GETSEL, 0, 0);
        EXPECT_EQ(LowHalf(selection), HighHalf(selection)) << "an empty selection";
        int32_t lineStart = SendPlatformMessage(edit(), EM_LINEINDEX, 2, 0);
        EXPECT_EQ(lineStart, 14);
        // The error column counts from the start of its line but the selection from the start of
        // the text, so the line start is added.
        EXPECT_EQ(LowHalf(selection), lineStart + column);
        EXPECT_EQ(SendPlatformMessage(edit(), EM_LINEFROMCHAR, LowHalf(selection), 0), 2);
        EXPECT_EQ(editText(), "a = 1\r\nb = 2\r\nc = 3 +* 4") << "the text is given back whole";
    });
    closeEditor();
    runEditor();
}

TEST_F(Execute, AWorksheetWithoutADataMatrixGives33830AndShowsNothing) {
    SetWindowProperty(worksheetWindow, "data", 0);
    typeAndExecute("col(2) = col(1)");
    step([this] {
        EXPECT_NE(editor(), 0);
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(context()->traceWindow, 0);
    });
    closeEditor();
    runEditor();
    // The button path shows no box, so the code is checked by a direct call; the window still
    // lacks its "data" property here.
    EXPECT_EQ(ExecuteTransform(context(), worksheetWindow, 0, "x = 1", 90, 0, 0, 10, 10), 33830);
}

TEST_F(Execute, NoMemoryForTheTextCopyShowsABoxAndKeepsTheEditor) {
    type("col(2) = col(1)");
    step([this] {
        // Armed in the step that posts the click, so that the typing before it is not hit by the
        // failure.
        SetAllocationFailure(1);
        PostPlatformMessage(item(kEditorExecute), BM_CLICK, 0, 0);
    });
    step([this] {
        SetAllocationFailure(0);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].owner, editor());
        EXPECT_EQ(boxes.boxes[0].style & MB_ICONMASK, MB_ICONHAND);
        EXPECT_EQ(DwColumnLength(worksheet, 1), 0);
    });
    closeEditor();
    runEditor();
}

TEST_F(Execute, ACancelKeepsTheRowsAlreadyWritten) {
    typeAndExecute("col(2) = col(1) + 1\rcol(3) = col(1) * 3");
    // Once the first statement's column is in the worksheet, the user cancels.
    HeadlessScriptWhen([this] { return DwColumnLength(worksheet, 1) == kRows; },
                       [this] {
                           ASSERT_NE(context()->traceWindow, 0);
                           PostPlatformMessage(GetDlgItem(context()->traceWindow, kTraceCancel),
                                               BM_CLICK, 0, 0);
                       });
    step([this] {
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "Evaluator failure\nEvaluation terminated at user request.");
        EXPECT_EQ(DwColumnLength(worksheet, 1), kRows);
        // The last input row holds 40 and the first statement adds 1, so 41 shows its column was
        // complete; the second statement left nothing in col(3).
        EXPECT_EQ(cell(1, kRows - 1), kRows + 1);
        EXPECT_EQ(DwColumnLength(worksheet, 2), 0);
        EXPECT_EQ(context()->symbolHead, nullptr);
        EXPECT_EQ(context()->traceCallback, nullptr);
    });
    closeEditor();
    runEditor();
}

} // namespace
