// The error record: flagging, reading, message texts and showing.
#include <gtest/gtest.h>

#include <string>

#include "errors/error_record.h"
#include "support_files/context_fixture.h"
#include "support_files/recorded_boxes.h"

namespace {

using ErrorRecordTest = ContextTest;

// The record keeps at most 79 characters of the caller's text and drops the rest silently; the
// call still returns the class it was given.
TEST_F(ErrorRecordTest, LongTextIsCutTo79Characters) {
    std::string hundred(100, 'a');
    EXPECT_EQ(EVFLAGERROR(3, 33795, hundred.c_str()), 3);
    EXPECT_EQ(lastError().text, std::string(79, 'a'));
}

TEST_F(ErrorRecordTest, NullTextReadsAsNullPointerAndEmptyBuffer) {
    EVFLAGERROR(2, 33799, nullptr);
    // Starts with a non-null value, so the null read back below must have been written by the
    // call.
    const char *text = "sentinel";
    EXPECT_EQ(EVEXAMINEERROR(nullptr, nullptr, &text), 2);
    EXPECT_EQ(text, nullptr);
    char arg[16] = "x";
    // Outputs the caller does not want are passed as null with size 0. A null text arrives in a
    // character buffer as "", so this call cannot tell it from an empty text, while EVEXAMINEERROR
    // can.
    EXPECT_EQ(EVGETERRORVALUES(nullptr, nullptr, nullptr, 0, nullptr, 0, arg, sizeof arg), 2);
    EXPECT_STREQ(arg, "");
}

TEST_F(ErrorRecordTest, TheLatestFlagWinsWhateverItsClass) {
    EVFLAGERROR(3, 33795, "x");
    // Flags a lower class over a higher one: the record holds the latest error, not the most
    // severe. The null text also replaces the earlier "x", which lastError shows as "(null)".
    EVAPPFLAGERROR(1, 33803, nullptr);
    EXPECT_EQ(lastError().errorClass, 1);
    EXPECT_EQ(lastError().code, 33803);
    EXPECT_EQ(lastError().text, "(null)");
}

TEST_F(ErrorRecordTest, CallersTextIsCopiedNotKept) {
    char name[] = "alpha";
    EVFLAGERROR(3, 33795, name);
    // Changes the caller's buffer after flagging. A record that kept only the pointer would now
    // read "Xlpha".
    name[0] = 'X';
    EXPECT_EQ(lastError().text, "alpha");
}

TEST_F(ErrorRecordTest, MessageTextsComeFromTheTableUnfilled) {
    EVFLAGERROR(3, 33795, "x");
    const char *className = nullptr, *message = nullptr, *arg = nullptr;
    EXPECT_EQ(EVERRORMESSAGE(&className, &message, &arg), 3);
    EXPECT_STREQ(className, "Evaluator failure");
    // The placeholder stays in the message and the argument comes back separately, so filling it
    // in is left to the caller.
    EXPECT_STREQ(message, "Symbol '%s' cannot be found");
    EXPECT_STREQ(arg, "x");
}

TEST_F(ErrorRecordTest, GetErrorValuesCopiesWithinTheGivenSizes) {
    EVFLAGERROR(2, 33801, "sin");
    int16_t errorClass = 0;
    uint16_t code = 0;
    // Sizes include the terminator. "Incorrect" has nine characters and exactly fills message,
    // while arg has room for two, so "sin" is cut to "si".
    char className[64], message[10], arg[3];
    EXPECT_EQ(EVGETERRORVALUES(&errorClass, &code, className, sizeof className, message,
                               sizeof message, arg, sizeof arg),
              2);
    EXPECT_EQ(code, 33801);
    EXPECT_STREQ(className, "Analyzer failure");
    EXPECT_STREQ(message, "Incorrect");
    EXPECT_STREQ(arg, "si");
}

TEST_F(ErrorRecordTest, UnknownCodeReadsAsOutOfMemoryAndUnknownClassAsGeneralFailure) {
    // Neither the class nor the code is known. Each falls back separately to its own default text,
    // so the two parts need not describe the same failure.
    EVFLAGERROR(77, 1234, nullptr);
    const char *className = nullptr, *message = nullptr, *arg = nullptr;
    EVERRORMESSAGE(&className, &message, &arg);
    EXPECT_STREQ(className, "General failure");
    EXPECT_STREQ(message, "Out of memory");
}

TEST_F(ErrorRecordTest, ParseErrorLocationIsReportedWhateverTheClass) {
    parseErrorLocation = {2, 7};
    uint16_t line = 0, column = 0;
    EVFLAGERROR(1, 33803, nullptr);
    // The return value tells whether the recorded error is a parse error. The location is written
    // in both cases, so callers must check the result before using it.
    EXPECT_EQ(EVPARSEERRORLOC(&line, &column), 1);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(column, 7);
    EVFLAGERROR(3, 33795, "x");
    // Resets both outputs, so the values found below must come from the second call and not from
    // the first.
    line = column = 0;
    EXPECT_EQ(EVPARSEERRORLOC(&line, &column), 0);
    EXPECT_EQ(line, 2);
    EXPECT_EQ(column, 7);
}

struct ShownCase {
    int16_t errorClass;
    uint16_t code;
    const char *arg; // null = flagged without text
    const char *shown;
};

// Combines the ContextTest setup with a ShownCase parameter, so every case is flagged and shown as
// a test of its own.
class ShowError : public ContextTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(ShowError, ShowsTheClassNameAndTheMessage) {
    const ShownCase &c = GetParam();
    BoxRecorder recorder;
    EVAPPFLAGERROR(c.errorClass, c.code, c.arg);
    EXPECT_EQ(EVSHOWERROR(), 0);
    // ASSERT, because the lines below index the first box.
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, c.shown);
    EXPECT_EQ(recorder.boxes[0].caption, "Transform Error");
    EXPECT_EQ(recorder.boxes[0].style, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
    EXPECT_EQ(recorder.boxes[0].owner, 0);
    // Showing does not clear the record.
    EXPECT_EQ(lastError().code, c.code);
}

// A text fills the message's '%s' if it has one; otherwise it follows after a colon and a blank
// line. A full stop is then added, except in messages with a placeholder, so 33822, which already
// ends in one, shows two. Null and empty texts add no second part. The "%s%n%d" case checks that a
// text is inserted literally and not read as a format.
INSTANTIATE_TEST_SUITE_P(
    Texts, ShowError,
    ::testing::Values(
        ShownCase{3, 33795, "x", "Evaluator failure\nSymbol 'x' cannot be found"},
        ShownCase{1, 33803, "y = = 2", "Parse failure\nSyntax error occurred while parsing:\n\ny = = 2."},
        ShownCase{3, 33810, nullptr, "Evaluator failure\nEvaluation terminated at user request."},
        ShownCase{0, 33792, nullptr, "Warning\nUnspecified error."},
        ShownCase{3, 33810, "", "Evaluator failure\nEvaluation terminated at user request."},
        ShownCase{3, 33822, nullptr,
                  "Evaluator failure\nNo legal variable on the left size of an equals sign.."},
        ShownCase{3, 33795, nullptr, "Evaluator failure\nSymbol '' cannot be found"},
        ShownCase{3, 33797, "%s%n%d", "Evaluator failure\nDomain error occurred in '%s%n%d' function"}));

TEST_F(ErrorRecordTest, NothingIsShownForAClearRecordAndTwiceForTwoCalls) {
    BoxRecorder recorder;
    // Class 0 with code 0 is the clear record. Class 0 alone is not enough: the parameter list
    // above shows class 0 with code 33792 as a warning.
    EVFLAGERROR(0, 0, nullptr);
    EXPECT_EQ(EVSHOWERROR(), 0);
    EXPECT_TRUE(recorder.boxes.empty());
    EVFLAGERROR(3, 33810, nullptr);
    EVSHOWERROR();
    EVSHOWERROR();
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].text, recorder.boxes[1].text);
}

TEST_F(ErrorRecordTest, ShownTextIsCutAt149Characters) {
    BoxRecorder recorder;
    // The longest text the record keeps, combined with a long message, pushes the result over the
    // limit: 18 characters of class name and line break, 53 of message, 3 of separator, 79 of text
    // and a full stop make 154.
    EVFLAGERROR(3, 33822, std::string(79, 'z').c_str());
    EVSHOWERROR();
    ASSERT_EQ(recorder.boxes.size(), 1u);
    std::string expected = "Evaluator failure\nNo legal variable on the left size of an equals sign.:\n\n" +
                           std::string(79, 'z') + ".";
    // Makes sure the case really exceeds the limit; a shorter message would let the test pass
    // without any cutting.
    ASSERT_GT(expected.size(), 149u);
    EXPECT_EQ(recorder.boxes[0].text, expected.substr(0, 149));
}

} // namespace
