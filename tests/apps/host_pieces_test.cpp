// The host's pieces below its commands: the worksheet window's answers to the private
// queries, and transform text brought to CR LF lines the way the library splits them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/xfrm/transform_source.h"
#include "apps/xfrm/worksheet_window.h"
#include "platform/platform.h"

namespace {

TEST(WorksheetWindow, AnswersSizeAndDataHandleQueries) {
    DwHandle sheet = DwCreateWorksheet();
    WindowHandle window = CreateWorksheetWindow(sheet, 300, 32767);
    ASSERT_NE(window, 0);
    // Cutting the answer to 32 bits lets it be compared as unsigned with two packed 16-bit halves.
    auto ask = [&](uint16_t message, uint16_t selector) {
        return static_cast<uint32_t>(SendPlatformMessage(window, message, selector, 0));
    };
    // The column is in the low 16 bits and the row in the high 16. The last cell counts from zero,
    // so 300 by 32767 gives 299 and 32766, while the size query gives the counts themselves.
    EXPECT_EQ(ask(kWorksheetQuery, kQueryLastCell), 299u | (32766u << 16));
    EXPECT_EQ(ask(kWorksheetQuery, kQuerySize), 300u | (32767u << 16));
    EXPECT_EQ(ask(kWorksheetQuery, kQueryDataHandle), sheet);
    EXPECT_EQ(ask(kWorksheetQuery, 118), 0u);
    EXPECT_EQ(ask(kWorksheetQuery + 1, kQuerySize), 0u);

    // Two windows answer for their own worksheets.
    WindowHandle other = CreateWorksheetWindow(sheet + 1, 1, 1);
    // A 1 by 1 worksheet ends at column 0, row 0, which packs to 0. Asking the first window again
    // shows that it kept its own size.
    EXPECT_EQ(static_cast<uint32_t>(SendPlatformMessage(other, kWorksheetQuery, kQueryLastCell, 0)),
              0u);
    EXPECT_EQ(ask(kWorksheetQuery, kQuerySize), 300u | (32767u << 16));

    DestroyWorksheetWindow(other);
    DestroyWorksheetWindow(window);
    EXPECT_FALSE(IsPlatformWindow(window));
    DwFreeWorksheet(sheet);
}

TEST(TransformText, EveryLineEndBecomesCrLf) {
    const struct {
        const char *in;
        const char *crlf;
        const char *lf;
    } cases[] = {
        {"x = 1\ny = 2\n", "x = 1\r\ny = 2\r\n", "x = 1\ny = 2\n"},
        {"x = 1\r\ny = 2", "x = 1\r\ny = 2", "x = 1\ny = 2"},
        {"a\rb\r\rc", "a\r\nb\r\n\r\nc", "a\nb\n\nc"},
        {"a\n\r\nb", "a\r\n\r\nb", "a\n\nb"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
        EXPECT_EQ(ToCrLf(c.in), c.crlf);
        EXPECT_EQ(ToLf(c.in), c.lf);
    }
}

// Walks the array up to its null entry and copies each line into a string, because the list ends
// with this call. The count must leave the null entry out.
std::vector<std::string> linesOf(const std::string &crlfText) {
    LineList list(crlfText);
    std::vector<std::string> lines;
    StrList array = list.lines();
    for (std::size_t i = 0; array[i]; ++i) lines.push_back(array[i]);
    EXPECT_EQ(lines.size(), list.count());
    return lines;
}

TEST(TransformText, LinesAreSplitAsTheLibrarySplitsThem) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(linesOf("x = 1\r\ny = 2"), (Lines{"x = 1", "y = 2"}));
    // A closing CR LF opens one more, empty line, so two line ends alone make three lines and
    // empty text still makes one.
    EXPECT_EQ(linesOf("x = 1\r\ny = 2\r\n"), (Lines{"x = 1", "y = 2", ""}));
    EXPECT_EQ(linesOf(""), (Lines{""}));
    EXPECT_EQ(linesOf("\r\n\r\n"), (Lines{"", "", ""}));
    // Indexes start at 0: 2 is the empty line after the last CR LF and 7 is past the end, and both
    // read as empty.
    EXPECT_EQ(LineOf("x = 1\r\ny = 2\r\n", 1), "y = 2");
    EXPECT_EQ(LineOf("x = 1\r\ny = 2\r\n", 2), "");
    EXPECT_EQ(LineOf("x = 1\r\ny = 2\r\n", 7), "");
    EXPECT_TRUE(IsTransformFileName("smooth.XFM"));
    EXPECT_FALSE(IsTransformFileName("smooth.xfm.txt"));
    EXPECT_FALSE(IsTransformFileName("xfm"));
}

} // namespace
