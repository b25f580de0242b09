// System message boxes: presenters, default answers and beeps.
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support_files/scripted_presenter.h"

namespace {

// Follows a message box from the request to the answer. A presenter in place receives owner,
// texts, style and help topic and supplies the answer; without one, the text goes to standard
// error and the default button of the style answers. Presenters nest by object lifetime, so the
// tests use scopes to install and remove them. The beep counter is global as well, and is compared
// with its earlier value.
TEST(DefaultAnswerTest, IsTheDefaultButtonOfTheStyle) {
    struct Case {
        uint16_t style;
        int answer;
    };
    // A default button beyond the last one falls back to the first: the third of OK and Cancel
    // gives OK. Icon and modality bits have no influence on the answer.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_DEFBUTTON2, IDOK}, // no second button: the first
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},
        {MB_ABORTRETRYIGNORE, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNOCANCEL | MB_ICONEXCLAMATION | MB_TASKMODAL, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONHAND, IDCANCEL},
        {0x0006, IDOK}, // unknown button styles have an OK button
        {0x000F | MB_DEFBUTTON2, IDOK},
    };
    for (const Case &c : cases) EXPECT_EQ(DefaultAnswer(c.style), c.answer) << c.style;
}

TEST(SystemMessageBoxTest, ThePresenterSeesTheWholeRequest) {
    ScriptedPresenter presenter;
    // Two answers for three boxes: the third finds the queue empty and gets the default of its
    // style, here the second button, No.
    presenter.queueAnswers({IDNO, IDCANCEL});
    EXPECT_EQ(SystemMessageBox(7, "Save?", "Transforms", MB_YESNOCANCEL | MB_ICONQUESTION,
                               0x0400FFFE),
              IDNO);
    // A null text arrives as an empty string, whereas a null caption is kept apart by hasCaption.
    // The help topic must come through with all 32 bits.
    EXPECT_EQ(SystemMessageBox(0, nullptr, nullptr, MB_OK, 0xFFFFFFFE), IDCANCEL);
    EXPECT_EQ(SystemMessageBox(0, "queue empty", nullptr, MB_YESNO | MB_DEFBUTTON2, 0), IDNO);
    ASSERT_EQ(presenter.count(), 3u);
    const RecordedBox &first = presenter.boxes()[0];
    EXPECT_EQ(first.owner, 7);
    EXPECT_TRUE(first.hasCaption);
    EXPECT_EQ(first.caption, "Transforms");
    EXPECT_EQ(first.text, "Save?");
    EXPECT_EQ(first.style, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(first.helpTopic, 0x0400FFFEu);
    const RecordedBox &second = presenter.boxes()[1];
    EXPECT_FALSE(second.hasCaption);
    EXPECT_EQ(second.text, "");
    EXPECT_EQ(second.helpTopic, 0xFFFFFFFEu);
}

TEST(SystemMessageBoxTest, PresentersNestAndComeBack) {
    // Not null at first, so the null afterwards shows that the call wrote it although no presenter
    // is set.
    void *user = reinterpret_cast<void *>(1);
    EXPECT_EQ(CurrentMessageBoxPresenter(&user), nullptr);
    EXPECT_EQ(user, nullptr);
    {
        ScriptedPresenter outer;
        {
            // Takes the boxes while it lives; its destructor makes the outer one current again.
            // The outer count of 1 shows that "inner" did not reach it.
            ScriptedPresenter inner;
            SystemMessageBox(0, "inner", nullptr, MB_OK, 0);
            EXPECT_EQ(inner.count(), 1u);
        }
        SystemMessageBox(0, "outer", nullptr, MB_OK, 0);
        ASSERT_EQ(outer.count(), 1u);
        EXPECT_EQ(outer.last().text, "outer");
    }
    // The user pointer may be left out.
    EXPECT_EQ(CurrentMessageBoxPresenter(nullptr), nullptr);
}

TEST(SystemMessageBoxTest, APresenterMayShowBoxesItself) {
    ScriptedPresenter presenter;
    int depth = 0;
    presenter.whileShown = [&](const RecordedBox &) {
        // Asks for a second box on the first call only. The nested box calls this function again,
        // so without the counter it would never end.
        if (depth++ == 0) SystemMessageBox(0, "nested", nullptr, MB_OK, 0);
    };
    SystemMessageBox(0, "first", nullptr, MB_OK, 0);
    ASSERT_EQ(presenter.count(), 2u);
    // The outer box is recorded before whileShown runs, which is why the nested one comes second.
    EXPECT_EQ(presenter.boxes()[1].text, "nested");
}

TEST(SystemMessageBoxTest, WithoutAPresenterTheBoxGoesToStandardError) {
    // A presenter left behind by another test would swallow the boxes, and nothing would be
    // printed.
    ASSERT_EQ(CurrentMessageBoxPresenter(nullptr), nullptr);
    struct Case {
        const char *text;
        const char *caption;
        uint16_t style;
        const char *printed;
        int answer;
    };
    // A line break is added only if the text does not end in one, and a null caption prints as
    // "Error". The answer follows the style as in DefaultAnswer.
    const Case cases[] = {
        {"Out of memory", "Transform Error", MB_OK | MB_ICONHAND,
         "Transform Error: Out of memory\n", IDOK},
        {"Unknown node type 7\n", nullptr, MB_YESNO | MB_DEFBUTTON2,
         "Error: Unknown node type 7\n", IDNO},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        int answer = SystemMessageBox(0, c.text, c.caption, c.style, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed);
        EXPECT_EQ(answer, c.answer);
    }
}

TEST(MessageBeepTest, IsCountedWithItsIcon) {
    // The count runs on through the whole process, so only the difference is compared; the icon is
    // that of the latest beep.
    unsigned before = MessageBeepCount();
    MessageBeep(MB_ICONEXCLAMATION);
    MessageBeep(MB_ICONHAND);
    EXPECT_EQ(MessageBeepCount(), before + 2);
    EXPECT_EQ(LastMessageBeep(), MB_ICONHAND);
}

} // namespace
