// Multi-line input and the parse buffer: splitting and restoring texts, the three parse
// entry points, the region reader and copying stretches out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "language/parse_buffer.h"
#include "language/parser.h"
#include "language_support.h"
#include "support/heap.h"
#include "support_files/recorded_boxes.h"

namespace {

class MultilineTest : public ParseTest {
protected:
    // Buffer, region and position outlive a test, while the line arrays are locals of the test and
    // already gone. All three are reset so that the next test neither reads freed lines nor
    // inherits a region end.
    void TearDown() override {
        RestoreParseBuff(nullptr);
        StringLoc nothing = {0, 0, 0, 0};
        EVSetParseStringLoc(&nothing);
        EVSetCurrentLineAndOffset(0, 0);
        ParseTest::TearDown();
    }
    // The array only points into the given strings, so these must stay alive and unresized while
    // it is used. The null at the end marks the last line.
    static std::vector<char *> lineArray(std::vector<std::string> &lines) {
        std::vector<char *> array;
        for (std::string &line : lines) array.push_back(line.data());
        array.push_back(nullptr);
        return array;
    }
};

TEST_F(MultilineTest, TextSplitsAtCarriageReturns) {
    struct Case {
        const char *text;
        std::vector<std::string> lines;
    } cases[] = {
        {"x = 1\r\ny = 2", {"x = 1", "y = 2"}},
        {"x = 1\r\ny = 2\r\n", {"x = 1", "y = 2", ""}},
        {"", {""}},
        {"a\r\rb", {"a", "", "b"}},
        {"a\rb\r", {"a", "b", ""}},
        {"a\nb", {"a\nb"}},      // a line feed alone splits nothing
        {"a\r\n\nb", {"a", "\nb"}}, // only the one right after the return goes
    };
    // Every carriage return ends a line, so two in a row give an empty line between them, and one
    // at the end gives an empty last line.
    for (const Case &c : cases) {
        StrList lines = nullptr;
        void *handle = nullptr;
        ASSERT_EQ(CreateStrList(currentContext, c.text, &lines, &handle), 0);
        std::vector<std::string> got;
        // The lines are copied out before the list is destroyed, since its pointers are of no use
        // afterwards.
        for (StrList p = lines; *p; ++p) got.push_back(*p);
        EXPECT_EQ(got, c.lines) << c.text;
        EXPECT_EQ(DestroyStrList(c.text, static_cast<uint16_t>(std::strlen(c.text)), &handle), 0);
        EXPECT_EQ(handle, nullptr);
    }
}

TEST_F(MultilineTest, SplittingWithoutMemoryIsRecorded) {
    SetAllocationFailure(1);
    // The first allocation fails while the text is still being split, before any statement is
    // read.
    EXPECT_EQ(parse("x = 1\r\ny = 2"), 1);
    SetAllocationFailure(0);
    EXPECT_EQ(lastError().errorClass, 1);
    EXPECT_EQ(lastError().code, 33794);
}

TEST_F(MultilineTest, CallersTextIsUnchangedAfterParsing) {
    // Mixes both line ends and breaks an expression after its plus sign. The parser must read on
    // into the next line, while the caller's string comes back byte for byte.
    std::string text = "x = 1\r\ny = x +\r\n 2\r\n\r";
    std::string before = text;
    ASSERT_EQ(parse(text), 0);
    EXPECT_EQ(text, before);
    EXPECT_EQ(Shape(exprOf("y")), "(x + 2)");
}

TEST_F(MultilineTest, ParseOfAWholeTextRestoresBufferAndRegion) {
    std::vector<std::string> storage = {"abc", "def"};
    std::vector<char *> lines = lineArray(storage);
    // Buffer, region and position get values unlike those a parse of "x = 1" would leave, so each
    // of the three shows whether it was restored.
    EVSetParseBuff(lines.data());
    StringLoc region = {0, 1, 1, 2};
    EVSetParseStringLoc(&region);
    EVSetCurrentLineAndOffset(1, 1);
    ASSERT_EQ(parse("x = 1"), 0);
    StrList buffer = nullptr;
    GetParseBuff(&buffer);
    // Compares pointers: the very same line array must be back in place, not an equal copy.
    EXPECT_EQ(buffer, lines.data());
    StringLoc after = {};
    EVGetParseStringLoc(&after);
    EXPECT_EQ(std::memcmp(&after, &region, sizeof region), 0);
    uint16_t line = 0, offset = 0;
    EVGetCurrentLineAndOffset(&line, &offset);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(offset, 1);
}

TEST_F(MultilineTest, ManyStringsParsesOnlyTheStretch) {
    std::vector<std::string> storage = {"a = 1 b = 2", "c = 3"};
    std::vector<char *> lines = lineArray(storage);
    EVSetParseBuff(lines.data());
    // Offset 6 is the b in "a = 1 b = 2" and 11 is the length of the line, so the stretch covers
    // just "b = 2".
    StringLoc stretch = {0, 6, 0, 11};
    // An error left from before, to show that the parse clears it.
    EVFLAGERROR(3, 33795, "old");
    EXPECT_EQ(EVPARSEMANYSTRINGS(&stretch), 0);
    EXPECT_EQ(lastError().code, 0);
    EXPECT_EQ(table(), (std::vector<std::string>{"b:129"}));
    // The region stays as set; the buffer and current position come back.
    StringLoc region = {};
    EVGetParseStringLoc(&region);
    EXPECT_EQ(region.startOffset, 6);
    EXPECT_EQ(region.endOffset, 11);
}

TEST_F(MultilineTest, NegativeLocationIsRefusedBeforeAnythingChanges) {
    BoxRecorder boxes;
    EVSetCurrentLineAndOffset(3, 4);
    StringLoc region = {1, 2, 3, 4};
    EVSetParseStringLoc(&region);
    // As a signed 16-bit number 0xFFFF is -1, which is how the start line counts as negative.
    StringLoc bad = {0xFFFF, 0, 0, 5};
    // The check comes first: the result is -1 with a message box, and the region and position set
    // above stay as they were.
    EXPECT_EQ(EVPARSEMANYSTRINGS(&bad), -1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "MSGBOX");
    EXPECT_EQ(boxes.boxes[0].text, "BAD PARAMETER(S) PASSED TO EVParseLines");
    EXPECT_EQ(boxes.boxes[0].owner, 0);
    StringLoc after = {};
    EVGetParseStringLoc(&after);
    EXPECT_EQ(std::memcmp(&after, &region, sizeof region), 0);
    uint16_t line = 0, offset = 0;
    EVGetCurrentLineAndOffset(&line, &offset);
    EXPECT_EQ(line, 3);
    EXPECT_EQ(offset, 4);
}

TEST_F(MultilineTest, NullTextIsABadParameter) {
    BoxRecorder boxes;
    EXPECT_EQ(EVPARSEMULTILINESTRING(nullptr), -1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The box names CreateStrList, the routine that splits the text and the one that notices the
    // null.
    EXPECT_EQ(boxes.boxes[0].text, "BAD PARAMETER(S) PASSED TO CreateStrList");
}

TEST_F(MultilineTest, ParseReadsUpToTheEndTheLastParseLeft) {
    std::vector<std::string> first = {"c = 1", "d = 2 e = 3"};
    std::vector<std::string> second = {"g = 1", "h = 2 k = 3"};
    std::vector<char *> firstLines = lineArray(first), secondLines = lineArray(second);
    StringLoc nothing = {0, 0, 0, 0};
    EVSetParseStringLoc(&nothing);
    EXPECT_EQ(EVPARSE(firstLines.data(), 0), 0); // the region ends where it starts
    EXPECT_TRUE(table().empty());

    EVSetParseBuff(firstLines.data());
    StringLoc stretch = {0, 0, 1, 5};
    ASSERT_EQ(EVPARSEMANYSTRINGS(&stretch), 0); // leaves the region end at line 1, offset 5
    // The same end now applies to the second array: g and h are read and k is cut off. The earlier
    // c and d stay, since EVPARSE adds to the table.
    EXPECT_EQ(EVPARSE(secondLines.data(), 0), 0);
    EXPECT_EQ(table(), (std::vector<std::string>{"c:129", "d:129", "g:129", "h:129"}));
    // Defining g a second time is an error, and the recorded text names the symbol.
    EXPECT_EQ(EVPARSE(secondLines.data(), 0), 1); // g again
    EXPECT_EQ(lastError().code, 33796);
    EXPECT_EQ(lastError().text, "g");
    StrList buffer = nullptr;
    GetParseBuff(&buffer);
    // EVPARSE puts the previous buffer back, also after a failed parse.
    EXPECT_EQ(buffer, firstLines.data());
}

TEST_F(MultilineTest, WholeTextParseLeavesTheRegionAsItFoundIt) {
    StringLoc region = {0, 0, 0, 0};
    EVSetParseStringLoc(&region);
    ASSERT_EQ(parse("a = 1\r\nb = 2"), 0);
    // Filled with nines so that a call that wrote nothing can't pass for the expected zeros.
    StringLoc after = {9, 9, 9, 9};
    EVGetParseStringLoc(&after);
    EXPECT_EQ(std::memcmp(&after, &region, sizeof region), 0);
}

TEST_F(MultilineTest, RegionReaderGivesLineEndsBetweenLines) {
    std::vector<std::string> storage = {"abcdef", "ghijkl"};
    std::vector<char *> lines = lineArray(storage);
    EVSetParseBuff(lines.data());
    // From the c of the first line up to, but not including, the j of the second. The reader adds
    // a line feed where it changes lines, though none is stored.
    StringLoc stretch = {0, 2, 1, 3};
    EVSetParseStringLoc(&stretch);
    EVSetCurrentLineAndOffset(0, 2);
    std::string read;
    // The result is kept as int, because the end value -1 lies outside the range of characters.
    for (int c; (c = ReadRegionChar()) != -1;) read += static_cast<char>(c);
    EXPECT_EQ(read, "cdef\nghi");
    EXPECT_EQ(ReadRegionChar(), -1);
    // The size counts stored characters only: 4 from "cdef" and 3 from "ghi", without the line
    // feed the reader adds.
    EXPECT_EQ(GetParseBuffSize(lines.data(), &stretch), 7);
    char *copy = EVCreateStrFromStringLoc(&stretch);
    EXPECT_STREQ(copy, "cdefghi");
    // The copy belongs to the caller and goes back through FreeParseStr.
    FreeParseStr(copy);
}

TEST_F(MultilineTest, StretchCopiesLoseTheirWhiteSpace) {
    std::vector<std::string> storage = {"  x = 1\t", " + 2"};
    std::vector<char *> lines = lineArray(storage);
    EVSetParseBuff(lines.data());
    StringLoc stretch = {0, 0, 1, 4};
    char *copy = EVCreateStrFromStringLoc(&stretch);
    EXPECT_STREQ(copy, "x=1+2");
    FreeParseStr(copy);
    // The leading "<" shows that the text is added after what the buffer holds. The 12 characters
    // of the stretch are appended with their blanks and tab, unlike the copy above, and fit well
    // within 32.
    char buffer[32] = "<";
    EXPECT_EQ(AppendStringWithParseStr(buffer, &stretch), 0);
    EXPECT_STREQ(buffer, "<  x = 1\t + 2");
}

TEST_F(MultilineTest, ReaderStopsAtTheLastLineWhateverTheRegionSays) {
    std::vector<std::string> storage = {"ab"};
    std::vector<char *> lines = lineArray(storage);
    EVSetParseBuff(lines.data());
    StringLoc beyond = {0, 0, 5, 0};
    EVSetParseStringLoc(&beyond);
    EVSetCurrentLineAndOffset(0, 0);
    std::string read;
    // The counter ends the loop if the reader runs on past the array.
    for (int c, i = 0; (c = ReadRegionChar()) != -1 && i < 10; ++i) read += static_cast<char>(c);
    EXPECT_EQ(read, "ab\n");
}

TEST_F(MultilineTest, RegionEndsAndPositionsAreSetAndRead) {
    // The first argument picks the start (0) or the end (1) of the region, and the result is the
    // value held before. The zeros expected here depend on earlier tests having reset the region.
    EXPECT_EQ(SetParseLine(0, 4), 0);
    // A value of -1 only reads: it returns 4, and the start line is still 4 below.
    EXPECT_EQ(SetParseLine(0, -1), 4);
    EXPECT_EQ(SetParseOffset(1, 9), 0);
    EXPECT_EQ(SetParseOffset(1, 2), 9);
    StringLoc region = {};
    EVGetParseStringLoc(&region);
    EXPECT_EQ(region.startLine, 4);
    EXPECT_EQ(region.endOffset, 2);
}

TEST_F(MultilineTest, ParameterChecksShowTheRoutinesName) {
    BoxRecorder boxes;
    EXPECT_EQ(EVSetParseBuff(nullptr), -1);
    EXPECT_EQ(EVGetCurrentLineAndOffset(nullptr, nullptr), -1);
    EXPECT_EQ(EVSetCurrentLineAndOffset(-1, 0), -1);
    EXPECT_EQ(EVGetParseStringLoc(nullptr), -1);
    EXPECT_EQ(EVSetParseStringLoc(nullptr), -1);
    EXPECT_EQ(SetParseLine(2, 0), -1);
    EXPECT_EQ(SetParseOffset(-1, 0), -1);
    EXPECT_EQ(GetParseBuffSize(nullptr, nullptr), -1);
    EXPECT_EQ(AppendStringWithParseStr(nullptr, nullptr), -1);
    // This routine returns a string, so its refusal is a null pointer and not -1.
    EXPECT_EQ(EVCreateStrFromStringLoc(nullptr), nullptr);
    // In the order of the calls above, since box i is compared with name i. A call added there
    // needs its name at the same place here.
    const char *names[] = {"EVSetParseBuff", "EVGetCurrentLineAndOffset",
                           "EVSetCurrentLineAndOffset", "EVGetParseStringLoc",
                           "EVSetParseStringLoc", "SetParseLine", "SetParseOffset",
                           "GetParseBuffSize", "AppendStringWithParseStr",
                           "EVCreateStrFromStringLoc"};
    // Stops the test if the counts differ, because the loop below would otherwise index past the
    // recorded boxes.
    ASSERT_EQ(boxes.boxes.size(), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(boxes.boxes[i].text, std::string("BAD PARAMETER(S) PASSED TO ") + names[i]);
        EXPECT_EQ(boxes.boxes[i].caption, "MSGBOX");
        // The low four bits of the style select the buttons; masking leaves out the icon and
        // modality flags.
        EXPECT_EQ(boxes.boxes[i].style & 0x0F, MB_OK);
    }
}

} // namespace
