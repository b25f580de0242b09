// The trace dialog and its callback: the dialog's state for each mode of Watch and
// Single-Step, a scripted user pressing Step, Go, Pause and Cancel at chosen callbacks,
// closing through the system menu, the busy animation, and the texts of lines 2 and 3.
#include <gtest/gtest.h>

#include <cstring>

#include "tools/editor_harness.h"
#include "tools/trace_dialog.h"

namespace {

class TraceDialog : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        for (uint16_t row = 0; row < 50; ++row) DwPutNumber(worksheet, 0, row, row + 1);
    }
    WindowHandle trace() const { return context()->traceWindow; }
    std::string traceText(int16_t id) const { return textOf(GetDlgItem(trace(), id)); }
    void press(int16_t id) {
        ASSERT_NE(trace(), 0);
        ASSERT_TRUE(PostPlatformMessage(GetDlgItem(trace(), id), BM_CLICK, 0, 0)) << id;
    }
    // A step that presses a trace dialog button.
    void pressLater(int16_t id) { step([this, id] { press(id); }); }

    // Sets the editor's check boxes and starts a run of text.
    void execute(bool watch, bool singleStep, const std::string &text) {
        step([this, watch, singleStep] {
            CheckDlgButton(editor(), kEditorWatch, watch);
            CheckDlgButton(editor(), kEditorSingleStep, singleStep);
        });
        type(text);
        click(kEditorExecute);
    }

    int visibleFrames() const {
        int visible = 0;
        for (int frame = 0; frame < kAnimationFrames; ++frame)
            visible += IsWindowVisible(GetDlgItem(trace(), static_cast<int16_t>(651 + 2 * frame)));
        return visible;
    }

    void expectCancelled() {
        ASSERT_FALSE(boxes.boxes.empty());
        EXPECT_EQ(boxes.boxes.back().text, "Evaluator failure\nEvaluation terminated at user request.");
    }
};

TEST_F(TraceDialog, EachModeShowsItsLineAndButtons) {
    struct Mode {
        bool watch, singleStep;
        const char *line1;
        const char *goButton;
        bool stepEnabled;
    };
    const Mode modes[] = {
        {false, false, "Evaluating Transform...", "&Pause", false},
        {true, false, "Watching Expression...", "&Pause", false},
        {false, true, "Evaluating Expression...", "&Go", true},
        {true, true, "Watching Expression...", "&Go", true},
    };
    for (const Mode &m : modes) {
        execute(m.watch, m.singleStep, "col(2) = col(1) + 1");
        step([this, m] {
            SCOPED_TRACE(m.line1);
            ASSERT_NE(trace(), 0);
            EXPECT_EQ(textOf(trace()), "Transform Evaluation");
            EXPECT_EQ(traceText(kTraceMode), m.line1);
            EXPECT_EQ(traceText(kTraceGo), m.goButton);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(trace(), kTraceStep)), m.stepEnabled);
            EXPECT_FALSE(IsWindowEnabled(editor())) << "the trace dialog disables its owner";
            EXPECT_EQ(GetWindowOwner(trace()), editor());
            // Expression texts only when watching or stepping.
            EXPECT_EQ(traceText(kTraceExpression).empty(), !m.watch && !m.singleStep);
            WindowRect t = GetWindowRect(trace()), e = GetWindowRect(editor());
            EXPECT_EQ(t.left, e.left + (e.width() - t.width()) / 2) << "centred over the editor";
            press(kTraceCancel);
        });
        step([this] {
            expectCancelled();
            EXPECT_TRUE(IsWindowEnabled(editor()));
            EXPECT_EQ(trace(), 0);
            boxes.boxes.clear();
            SendPlatformMessage(edit(), EM_SETSEL, 0, MakeLong(0, 0xFFFF));
            SendPlatformMessage(edit(), WM_CHAR, '\b', 0);
        });
    }
    closeEditor();
    runEditor();
}

TEST_F(TraceDialog, StepGoPauseAndCancelWhileSingleStepping) {
    std::string firstNode, secondNode;
    execute(false, true, "col(2) = col(1) * 2");
    // The first callback waits for the user.
    step([&, this] {
        EXPECT_EQ(context()->traceStepFlag, 0);
        firstNode = traceText(kTraceExpression);
        EXPECT_FALSE(firstNode.empty());
        press(kTraceStep);
    });
    // Step went on to the next node entry or exit, which waits again.
    step([&, this] {
        EXPECT_EQ(context()->traceStepFlag, 0);
        secondNode = traceText(kTraceExpression) + "|" + traceText(kTraceResult);
        press(kTraceGo);
    });
    // Go: continuous watching, and the button offers Pause.
    step([this] {
        EXPECT_EQ(traceText(kTraceGo), "&Pause");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(trace(), kTraceStep)));
        EXPECT_EQ(context()->singleStepEnabled, 0);
        EXPECT_EQ(context()->watchEnabled, 1);
        EXPECT_EQ(context()->traceFrequency, 30);
        press(kTraceGo);
    });
    // Pause: stepping again at the next node, and the button offers Go.
    step([this] {
        EXPECT_EQ(traceText(kTraceGo), "&Go");
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(trace(), kTraceStep)));
        EXPECT_EQ(context()->singleStepEnabled, 1);
        EXPECT_EQ(context()->traceStepFlag, 0) << "waiting";
        press(kTraceCancel);
    });
    step([this] {
        expectCancelled();
        EXPECT_NE(editor(), 0);
    });
    closeEditor();
    runEditor();
    EXPECT_NE(firstNode + "|", secondNode) << "Step showed another node";
    // Go and Pause changed the context's options; the editor shows them next time.
    EXPECT_EQ(context()->watchEnabled, 1);
    EXPECT_EQ(context()->singleStepEnabled, 1);
    step([this] {
        EXPECT_EQ(IsDlgButtonChecked(editor(), kEditorWatch), 1);
        EXPECT_EQ(IsDlgButtonChecked(editor(), kEditorSingleStep), 1);
    });
    closeEditor();
    runEditor();
}

TEST_F(TraceDialog, ClosingThroughTheSystemMenuStopsLikeCancel) {
    execute(false, false, "col(2) = col(1) + 1");
    HeadlessScriptAfter(3, [this] {
        ASSERT_NE(trace(), 0);
        PostPlatformMessage(trace(), WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    step([this] {
        expectCancelled();
        EXPECT_EQ(trace(), 0);
        EXPECT_TRUE(IsWindowEnabled(editor()));
        EXPECT_EQ(DwColumnLength(worksheet, 1), 0);
    });
    closeEditor();
    runEditor();
}

TEST_F(TraceDialog, TheAnimationMovesOneFrameEveryFiveCallbacks) {
    execute(false, false, "col(2) = col(1) + 1");
    step([this] {
        // The first callback's tick: no frame yet.
        EXPECT_EQ(AnimationTick(), 1u);
        EXPECT_EQ(visibleFrames(), 0);
        EXPECT_EQ(traceText(kTraceExpression), "");
    });
    // Every callback is one tick and one look at the queue.
    HeadlessScriptAfter(10, [this] {
        EXPECT_EQ(AnimationTick(), 12u);
        EXPECT_EQ(visibleFrames(), 1);
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(trace(), 655))) << "frame 2";
        EXPECT_GT(WindowPaintCount(trace()), 0u);
        press(kTraceCancel);
    });
    step([this] { expectCancelled(); });
    closeEditor();
    runEditor();
}

// The callback on its own, with a trace dialog owned by the host window and nodes from a
// parsed transform whose values are set by hand.
class TraceTexts : public TraceDialog {
protected:
    void SetUp() override {
        TraceDialog::SetUp();
        ASSERT_EQ(EVSETUPFORSCALARS(), 0);
        ASSERT_EQ(EVPARSEMULTILINESTRING("x = 2.5 + 1\r\ny = sqrt(4)"), 0);
        SymbolEntry *x = nullptr, *y = nullptr;
        ASSERT_EQ(EVGETSYMBOL("x", SYMBOL_VARIABLE, &x, 0), 0);
        ASSERT_EQ(EVGETSYMBOL("y", SYMBOL_VARIABLE, &y, 0), 0);
        sum = x->expr;
        call = y->expr;
        ASSERT_EQ(call->kind & NODE_KIND_MASK, NODE_CALL);
        EVANALYSETABLE(); // ties argument cells to their calls
        ASSERT_EQ(call->right->callNode, call);
        context()->watchEnabled = 1;
        context()->singleStepEnabled = 0;
        ASSERT_EQ(OpenTraceDialog(context(), host), 0);
        ASSERT_NE(trace(), 0);
    }
    void TearDown() override {
        CloseTraceDialog(context());
        EXPECT_EQ(trace(), 0);
        EXPECT_TRUE(IsWindowEnabled(host));
        TraceDialog::TearDown();
    }
    static std::string printed(ExprNode *node) {
        char text[100];
        EVBUILDEXPRSTR(node, text, sizeof text);
        return text;
    }
    // Line 3 after a callback for `node` in `phase`.
    std::string line3(ExprNode *node, int16_t phase) {
        EXPECT_EQ(TraceDialogCallback(node, phase), 0);
        return traceText(kTraceResult);
    }

    ExprNode *sum = nullptr;
    ExprNode *call = nullptr;
};

TEST_F(TraceTexts, LeavingANodeDescribesItsValue) {
    sum->valueKind = VALUE_SCALAR;
    DWGETDWFORM(3.5L, &sum->payload.cell);
    EXPECT_EQ(line3(sum, -2), "Returns 3.5");
    EXPECT_EQ(traceText(kTraceExpression), printed(sum));

    sum->valueKind = VALUE_SCRATCH_COLUMN;
    sum->payload.column = ColumnRange{4, 0, 12, 0, {}};
    EXPECT_EQ(line3(sum, -1), "Returns a range of 12 values.");
    sum->payload.column = ColumnRange{4, 5, 12, 0, {}};
    EXPECT_EQ(line3(sum, -1), "Returns a range of 7 values.");

    sum->valueKind = VALUE_WORKSHEET_BLOCK;
    sum->payload.block = BlockRange{1, 2, 4, 6, 0, 0, 0, 0};
    EXPECT_EQ(line3(sum, -3), "Returns a block of 3 columns by 4 rows.");

    sum->valueKind = VALUE_EMPTY;
    EXPECT_EQ(line3(sum, -1), "");
    // Entering a node shows its text and no value.
    sum->valueKind = VALUE_SCALAR;
    EXPECT_EQ(line3(sum, 1), "");
    EXPECT_EQ(traceText(kTraceExpression), printed(sum));
}

TEST_F(TraceTexts, StoringValuesShowsTheNextPosition) {
    ExprNode *cellOfCall = call->right;
    ASSERT_EQ(cellOfCall->kind & NODE_KIND_MASK, NODE_ARG_LIST);
    cellOfCall->valueKind = VALUE_SCRATCH_COLUMN;
    cellOfCall->payload.column = ColumnRange{0, 0, 41, 0, {}};
    SetDlgItemText(trace(), kTraceExpression, "");
    EXPECT_EQ(line3(cellOfCall, 0), "(   42)");
    EXPECT_EQ(traceText(kTraceExpression), printed(call)) << "the call the cell belongs to";

    sum->valueKind = VALUE_SCRATCH_BLOCK;
    sum->payload.block = BlockRange{0, 0, 5, 9, 2, 7, 0, 0};
    EXPECT_EQ(line3(sum, 0), "(    3,     8)");
    EXPECT_EQ(traceText(kTraceExpression), printed(sum));

    sum->valueKind = VALUE_SCALAR;
    EXPECT_EQ(line3(sum, 0), "");
}

TEST_F(TraceTexts, WithoutAnyOptionTheCallbackOnlyAnimates) {
    context()->watchEnabled = 0;
    unsigned before = AnimationTick();
    SetDlgItemText(trace(), kTraceResult, "kept");
    EXPECT_EQ(TraceDialogCallback(sum, 1), 0);
    EXPECT_EQ(AnimationTick(), (before + 1) % 60);
    EXPECT_EQ(traceText(kTraceResult), "kept");
    // A cancel request seen by the pump makes the callback answer "stop".
    PostPlatformMessage(GetDlgItem(trace(), kTraceCancel), BM_CLICK, 0, 0);
    EXPECT_EQ(TraceDialogCallback(sum, -1), 1);
}

TEST_F(TraceTexts, WithoutAnyOptionStoringShowsTheRowWritten) {
    context()->watchEnabled = 0;
    SetDlgItemText(trace(), kTraceExpression, "");
    sum->valueKind = VALUE_SCRATCH_COLUMN;
    sum->payload.column = ColumnRange{0, 0, 41, 0, {}};
    EXPECT_EQ(line3(sum, 0), "(   42)");
    EXPECT_EQ(traceText(kTraceExpression), "") << "no expression texts in the plain mode";
}

// Pause in the plain mode: the run is watched from then on, and the animation, which no
// longer advances, is hidden.
TEST_F(TraceDialog, PauseShowsTheWatchedModeWithoutTheAnimation) {
    execute(false, false, "for i = 1 to 100000 do col(2) = col(1) * i end for");
    HeadlessScriptAfter(10, [this] {
        EXPECT_EQ(visibleFrames(), 1);
        press(kTraceGo);
    });
    step([this] {
        EXPECT_EQ(traceText(kTraceGo), "&Go");
        EXPECT_EQ(traceText(kTraceMode), "Watching Expression...");
        EXPECT_EQ(visibleFrames(), 0);
        press(kTraceCancel);
    });
    step([this] { expectCancelled(); });
    closeEditor();
    runEditor();
}

TEST_F(TraceTexts, WithoutADialogTheCallbackPumpsOneMessage) {
    CloseTraceDialog(context());
    ASSERT_EQ(trace(), 0);
    int delivered = 0;
    static int *counter;
    counter = &delivered;
    WindowHandle window = CreatePlatformWindow(
        "Counter", "", [](WindowHandle, uint16_t, uint16_t, int32_t) -> int32_t {
            ++*counter;
            return 0;
        },
        0);
    PostPlatformMessage(window, WM_USER, 0, 0);
    PostPlatformMessage(window, WM_USER, 0, 0);
    EXPECT_EQ(TraceDialogCallback(sum, 1), 0);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(QueuedMessageCount(), 1u);
    ClearMessageQueue();
    DestroyPlatformWindow(window);
}

} // namespace
