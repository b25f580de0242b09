// The library's message table: which ids it holds, texts word for word where they are
// easy to get wrong, and formats that the boxes can fill safely.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "state/globals.h"
#include "platform/platform.h"
#include "resources/messages.h"
#include "resources/xfrmw.h"

namespace {

// Checks the message table from two sides, by look-up through LibraryMessage and by walking
// LibraryMessageTable, against the set of ids built here. That set has gaps at 6 to 9, 26 to 28,
// 37 and 33840 and holds 87 ids, so adding or removing a message means changing these ranges too.
// The other tests compare chosen texts, scan the format directives and load strings through the
// module ownInstance.
std::set<uint16_t> expectedIds() {
    std::set<uint16_t> ids;
    for (uint16_t id = 0; id <= 5; ++id) ids.insert(id);
    for (uint16_t id = 10; id <= 25; ++id) ids.insert(id);
    for (uint16_t id = 29; id <= 36; ++id) ids.insert(id);
    for (uint16_t id = 38; id <= 42; ++id) ids.insert(id);
    for (uint16_t id = 33792; id <= 33844; ++id)
        if (id != 33840) ids.insert(id);
    return ids;
}

TEST(MessageTableTest, HoldsExactlyTheLibrarysIds) {
    const std::set<uint16_t> expected = expectedIds();
    std::set<uint16_t> found;
    // The counter is 32 bits wide because a uint16_t would wrap from 65535 to 0 and the loop would
    // never end.
    for (uint32_t id = 0; id <= 0xFFFF; ++id) {
        const char *text = LibraryMessage(static_cast<uint16_t>(id));
        if (!text) continue;
        found.insert(static_cast<uint16_t>(id));
        EXPECT_GT(std::strlen(text), 0u) << id;
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(LibraryMessage(33840), nullptr);
}

TEST(MessageTableTest, TheListingMatchesTheLookUp) {
    // Starts below 0 so that id 0 passes the strict comparison, which rejects duplicates as well
    // as entries out of order.
    long previous = -1;
    std::size_t count = 0;
    for (const MessageEntry &entry : LibraryMessageTable()) {
        EXPECT_GT(entry.id, previous);
        previous = entry.id;
        EXPECT_EQ(LibraryMessage(entry.id), entry.text);
        ++count;
    }
    EXPECT_EQ(count, expectedIds().size());
}

TEST(MessageTableTest, TextsThatAreEasyToGetWrong) {
    struct Case {
        uint16_t id;
        const char *text;
    };
    const Case cases[] = {
        {kMsgWarning, "Warning"},
        {kMsgUnknownFailure, "Unknown failure"},
        {kMsgVersionText, "XFRMW version %u.%02u%c (%s)"},
        {kMsgFileFilter, "Transform File (*.xfm)|*.xfm|"},
        {kMsgFileTags, "qrv4,qrv5"},
        {kMsgTransformError, "Transform Error"},
        {kMsgWrongLibraryVersion, "Library '%s' is not correct version; (found version %d.%02d, "
                                  "need version %d.%02d or newer.)  Cannot continue."},
        {kMsgNoLanguageLibrary, "Could not find international language library '%s' (reason "
                                "%u.)  Resorting to U.S. English."},
        {kMsgUnknownNodeType, "Unknown node type %d\n"},
        {kMsgTraceTemplate, "Trace"},
        {kMsgSeparators, "Decimal and list separator characters must be '.' and ',' "
                         "respectively for the English language version or ',' and ';' for "
                         "other languages.\n\n  Please change these from Control Panel."},
        {kMsgCannotParse, "Could not parse tranfsorm.  Please check for improper use of "
                          "variables. Otherwise your transform may be too complicated."},
        {33798, "Internal error occurred [%s]"},
        {33808, "VAP reports Error Condition:"},
        {33822, "No legal variable on the left size of an equals sign."},
        {33826, "Invalid file type"},
        {33831, "Invalid file type"},
        {33842, "Unable to open any more transform dialogs."},
        {33844, "Ranges of unequal length given as arguments to '%s'"},
    };
    for (const Case &c : cases) {
        const char *text = LibraryMessage(c.id);
        ASSERT_NE(text, nullptr) << c.id;
        // The comparison is by character, so double spaces, a newline at the end and the spelling
        // all count; a change to one of these texts in the table must be made here as well.
        EXPECT_STREQ(text, c.text) << c.id;
    }
}

// Every directive is one that the callers fill: a typo such as "% s" would read an
// argument nobody passes.
TEST(MessageTableTest, FormatsUseOnlyTheDirectivesCallersFill) {
    const std::set<std::string> allowed = {"%s", "%d", "%u", "%c", "%02d", "%02u"};
    for (const MessageEntry &entry : LibraryMessageTable()) {
        std::string text = entry.text;
        for (std::size_t at = text.find('%'); at != std::string::npos;
             at = text.find('%', at + 1)) {
            // A directive runs from the percent sign to the next s, d, u or c, whatever lies
            // between. "%02d" is cut out as its four characters and found in the set; "% s" or
            // "%5d" is cut out the same way and fails the look-up, and a literal "%%" fails as
            // well.
            std::size_t end = text.find_first_of("sduc", at + 1);
            ASSERT_NE(end, std::string::npos) << entry.id;
            EXPECT_TRUE(allowed.count(text.substr(at, end - at + 1))) << entry.id << ": " << text;
            // Continuing from the conversion letter keeps the search from looking inside the
            // directive just checked.
            at = end;
        }
    }
}

TEST(MessageTableTest, TheLibraryServesItAsItsOwnModule) {
    ASSERT_NE(ownInstance, 0);
    char text[64];
    EXPECT_GT(LoadModuleString(ownInstance, kMsgTransformError, text, sizeof text), 0);
    EXPECT_STREQ(text, "Transform Error");
    // 33840 is the gap in the upper range, so loading it must give length 0.
    EXPECT_EQ(LoadModuleString(ownInstance, 33840, text, sizeof text), 0);
}

} // namespace
