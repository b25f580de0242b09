// The editor's files: Save and Save as with the file dialog and the overwrite question,
// Open with its refusals inside the dialog (messages 17 and 19), the title, and the save
// question of a closing context.
#include <gtest/gtest.h>

#include "tools/editor_dialog.h"
#include "tools/editor_harness.h"

namespace {

using EditorFiles = EditorTest;

// The name dialog's answer comes from the headless backend's queue. A cancel must leave the mark,
// the file name and the title alone, and must raise no message box.
TEST_F(EditorFiles, SaveOfAnUntitledTransformAsksForANameAndCancelChangesNothing) {
    type("a = 1");
    step([] { HeadlessQueueFileCancel(); });
    click(kEditorSave);
    step([this] {
        ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
        const HeadlessFileDialog &asked = HeadlessFileDialogs()[0];
        EXPECT_TRUE(asked.save);
        EXPECT_EQ(asked.owner, editor());
        EXPECT_EQ(asked.title, "Save Transform File");
        EXPECT_EQ(asked.filter, "Transform File (*.xfm)|*.xfm|");
        EXPECT_EQ(asked.filterIndex, 1);
        EXPECT_EQ(asked.defaultExtension, "xfm");
        EXPECT_EQ(asked.flags, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT);
        EXPECT_EQ(asked.proposed, "");
        EXPECT_EQ(context()->textModified, 1);
        EXPECT_STREQ(context()->fileName, "");
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(textOf(editor()), "User-Defined Transform - (untitled)");
    });
    closeEditor();
    runEditor();
    // Nothing was stored by the cancelled save, only by Close.
    EXPECT_EQ(context()->savedModified, 1);

    // SaveTransform itself reports the cancel.
    char name[65] = "";
    HeadlessQueueFileCancel();
    // Called directly, since a click has no return value to look at. 33825 is the same result that
    // a cancelled save question gives.
    EXPECT_EQ(SaveTransform(context(), 0, name, 0, "b = 2"), 33825);
}

// The name is queued without an extension, so that the dialog's default one has to be added before
// the file is written, stored as the name and shown in the title.
TEST_F(EditorFiles, SaveWritesTheFileAndSetsTheTitle) {
    std::string file = path("first");
    type("col(2) = col(1)");
    click(kEditorGrad);
    step([file] { HeadlessQueueFileName(file.c_str()); });
    click(kEditorSave);
    step([this, file] {
        EXPECT_STREQ(context()->fileName, (file + ".xfm").c_str()) << "the default extension";
        EXPECT_EQ(textOf(editor()), "User-Defined Transform - first.xfm");
        EXPECT_EQ(context()->textModified, 0);
        EXPECT_FALSE(IsWindowEnabled(item(kEditorRevert)));
        EXPECT_EQ(storedText(), "col(2) = col(1)");
        EXPECT_EQ(context()->savedTrigUnits, 100);
    });
    // A second Save asks nothing and writes the same file.
    type("\r");
    click(kEditorSave);
    step([this] { EXPECT_EQ(HeadlessFileDialogs().size(), 1u); });
    closeEditor();
    runEditor();
    // The typed line break ends the text, so no second one is added.
    EXPECT_EQ(contents(file + ".xfm"), "qrv5G\r\ncol(2) = col(1)\r\n");
}

// Runs Save as twice on the same existing file. Answering No must leave both its bytes and the
// context's name as they were; answering Yes replaces both.
TEST_F(EditorFiles, SaveAsAsksBeforeOverwritingAnExistingFile) {
    std::string existing = put("old.xfm", "qrv5D\r\nold = 1\r\n");
    type("new = 2");
    step([this, existing] {
        // Written straight into the context to stand for a transform that already has a name. It
        // also gives the refused attempt something to preserve.
        context()->fileName[0] = 'x'; // Save as ignores the current name
        context()->fileName[1] = '\0';
        HeadlessQueueFileName(existing.c_str());
        boxes.answers = {IDNO};
    });
    click(kEditorSaveAs);
    step([this, existing] {
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, "Transforms");
        EXPECT_EQ(boxes.boxes[0].text, "Overwrite existing '" + existing + "'?");
        EXPECT_EQ(boxes.boxes[0].style & 0x0F, MB_YESNO);
        EXPECT_STREQ(context()->fileName, "x");
        EXPECT_EQ(contents(existing), "qrv5D\r\nold = 1\r\n");
        // A queued name serves one dialog only, so it is queued again for the second attempt.
        HeadlessQueueFileName(existing.c_str());
        boxes.answers = {IDYES};
    });
    click(kEditorSaveAs);
    step([this, existing] {
        EXPECT_STREQ(context()->fileName, existing.c_str());
        EXPECT_EQ(textOf(editor()), "User-Defined Transform - old.xfm");
        EXPECT_EQ(contents(existing), "qrv5D\r\nnew = 2\r\n");
    });
    closeEditor();
    runEditor();
}

// All three names go to one file dialog: a refused name leaves it open for the next one, so a
// single dialog is recorded with three offers and two message boxes.
TEST_F(EditorFiles, OpenRefusesMissingAndForeignFilesInsideTheDialog) {
    std::string missing = path("missing.xfm");
    std::string foreign = put("foreign.xfm", "col(1) = 2\r\n");
    // The older header digit 4 is accepted as well as the 5 that saving writes. The R sets the
    // unit to 314, and the header line itself does not reach the edit control.
    std::string good = put("good.xfm", "qrv4R\r\nx = sin(1)\r\n");
    step([=] {
        HeadlessQueueFileName(missing.c_str());
        HeadlessQueueFileName(foreign.c_str());
        HeadlessQueueFileName(good.c_str());
    });
    click(kEditorOpen);
    step([this, missing, foreign, good] {
        ASSERT_EQ(HeadlessFileDialogs().size(), 1u);
        const HeadlessFileDialog &asked = HeadlessFileDialogs()[0];
        EXPECT_FALSE(asked.save);
        EXPECT_EQ(asked.title, "Open Transform File");
        EXPECT_EQ(asked.flags, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLEHOOK);
        EXPECT_EQ(asked.offered, (std::vector<std::string>{missing, foreign, good}));
        EXPECT_TRUE(asked.chosen);

        ASSERT_EQ(boxes.boxes.size(), 2u);
        EXPECT_EQ(boxes.boxes[0].caption, "File Selection Error");
        EXPECT_EQ(boxes.boxes[0].text, "The transform file '" + missing + "' does not exist");
        EXPECT_EQ(boxes.boxes[1].text, "'" + foreign + "' is not a valid transform file.");

        EXPECT_EQ(editText(), "x = sin(1)\r\n");
        EXPECT_STREQ(context()->fileName, good.c_str());
        EXPECT_EQ(textOf(editor()), "User-Defined Transform - good.xfm");
        EXPECT_EQ(context()->trigUnits, 314);
        EXPECT_EQ(IsDlgButtonChecked(editor(), kEditorRadians), 1);
        // Filling the control from the file must not count as typing: the mark stays 0 and the
        // same text is stored, so Revert would return to the opened file.
        EXPECT_EQ(context()->textModified, 0);
        EXPECT_EQ(storedText(), "x = sin(1)\r\n");
        EXPECT_EQ(GetFocus(), edit());
    });
    closeEditor();
    runEditor();
}

// The question comes before the file dialog. Cancel therefore ends the command with no dialog
// opened, while No goes on to it.
TEST_F(EditorFiles, OpenOnAModifiedTextAsksFirst) {
    type("keep = 1");
    step([this] { boxes.answers = {IDCANCEL}; });
    click(kEditorOpen);
    step([this] {
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(HeadlessFileDialogs().empty());
        EXPECT_EQ(editText(), "keep = 1");
        // No, then a cancelled dialog: the text stays, now stored.
        boxes.answers = {IDNO};
        HeadlessQueueFileCancel();
    });
    click(kEditorOpen);
    step([this] {
        EXPECT_EQ(HeadlessFileDialogs().size(), 1u);
        EXPECT_EQ(editText(), "keep = 1");
        // Answering No gives up the mark but not the text: the current text becomes the stored
        // one, which leaves Revert nothing to undo even though no file was chosen.
        EXPECT_EQ(storedText(), "keep = 1");
        EXPECT_FALSE(IsWindowEnabled(item(kEditorRevert)));
    });
    closeEditor();
    runEditor();
}

TEST_F(EditorFiles, AnAcceptedFileThatCannotBeReadChangesNothing) {
    // The header is valid, so the name is accepted inside the dialog. The 70007 bytes are more
    // than a 16-bit length can count, and the reading afterwards fails.
    std::string large = put("large.xfm", "qrv5D\r\n" + std::string(70000, 'x'));
    type("mine = 1");
    step([this, large] {
        // Clearing the mark keeps the save question away, so an empty recorder below proves that
        // the failed reading brought up no box of its own.
        context()->textModified = 0;
        HeadlessQueueFileName(large.c_str());
    });
    click(kEditorOpen);
    step([this] {
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(editText(), "mine = 1");
        EXPECT_STREQ(context()->fileName, "");
        EXPECT_EQ(textOf(editor()), "User-Defined Transform - (untitled)");
    });
    closeEditor();
    runEditor();
}

// No dialog is open when the question is asked, so what goes to the file is the text Close left in
// the context. The transform is untitled, which is why Yes leads to the name dialog first.
TEST_F(EditorFiles, TheSaveQuestionOfAClosingContextSavesTheStoredText) {
    type("kept = 5");
    closeEditor();
    runEditor();
    std::string file = path("kept.xfm");
    HeadlessQueueFileName(file.c_str());
    boxes.answers = {IDYES};
    EXPECT_EQ(EVQUERYSAVE(contextId), 0);
    EXPECT_EQ(contents(file), "qrv5D\r\nkept = 5\r\n");
    EXPECT_STREQ(context()->fileName, file.c_str());

    // Yes with a cancelled name dialog cancels the question.
    context()->fileName[0] = '\0';
    HeadlessQueueFileCancel();
    boxes.answers = {IDYES};
    EXPECT_EQ(EVQUERYSAVE(contextId), 33825);
}

// Sets two titles in a row. The second must replace the first suffix and not follow it, and only
// the last part of the path may appear.
TEST_F(EditorFiles, SetTitleSuffixKeepsTheTemplatePart) {
    std::string deep = put("deep.xfm", "qrv5D\r\nd = 1\r\n");
    step([this, deep] {
        // Called directly with a path that need not exist, since only its last part, OLD.XFM,
        // matters to the title.
        SetEditorTitle(context(), editor(), "C:\\TRANSF~1\\OLD.XFM", false);
        EXPECT_EQ(textOf(editor()), "User-Defined Transform - OLD.XFM");
        HeadlessQueueFileName(deep.c_str());
    });
    click(kEditorOpen);
    step([this] { EXPECT_EQ(textOf(editor()), "User-Defined Transform - deep.xfm"); });
    closeEditor();
    runEditor();
}

} // namespace
