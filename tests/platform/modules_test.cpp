// Modules: handles, file names and message texts.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

// Registers modules with a file name and a function from message number to text, then reads both
// back by handle, before and after removal. This function is the usual message table: null means
// no such message, while number 3 exists with an empty text. Handles that are zero, removed or
// without a table give empty texts. Modules are global, so each test unregisters its own.
const char *testMessages(uint16_t id) {
    switch (id) {
    case 1: return "one";
    case 2: return "Returns %s";
    case 3: return "";
    case 0xFFFF: return "last";
    default: return nullptr;
    }
}

TEST(ModulesTest, HandlesAreDistinctAndNeverZero) {
    std::set<ModuleHandle> handles;
    // All 20 stay registered together, so a handle given out twice would make the insertion fail.
    for (int i = 0; i < 20; ++i) {
        ModuleHandle module = RegisterModule("m.so", testMessages);
        EXPECT_NE(module, 0);
        EXPECT_TRUE(handles.insert(module).second);
    }
    for (ModuleHandle module : handles) UnregisterModule(module);
}

TEST(ModulesTest, FileNamesStayWithTheirModule) {
    ModuleHandle a = RegisterModule("/lib/a.so", testMessages);
    ModuleHandle b = RegisterModule(nullptr, testMessages);
    const char *nameOfA = ModuleFileName(a);
    for (int i = 0; i < 50; ++i) UnregisterModule(RegisterModule("other", nullptr));
    // Compares the addresses, not the characters: a pointer handed out earlier must stay valid
    // while other modules come and go.
    EXPECT_EQ(nameOfA, ModuleFileName(a)); // other modules do not move it
    EXPECT_STREQ(ModuleFileName(a), "/lib/a.so");
    EXPECT_STREQ(ModuleFileName(b), "");
    UnregisterModule(a);
    EXPECT_STREQ(ModuleFileName(a), "");
    EXPECT_STREQ(ModuleFileName(0), "");
    UnregisterModule(b);
}

TEST(ModulesTest, StringsAreCopiedWhole) {
    ModuleHandle module = RegisterModule("m.so", testMessages);
    struct Case {
        uint16_t id;
        int size;
        int length;
        const char *text;
    };
    // The size includes the terminating zero: "Returns %s" in 4 bytes gives "Ret" and length 3,
    // and in 1 byte an empty string. The %s is copied as it stands, not filled in.
    const Case cases[] = {
        {1, 16, 3, "one"},   {2, 16, 10, "Returns %s"}, {2, 4, 3, "Ret"}, {2, 1, 0, ""},
        {3, 16, 0, ""},      {4, 16, 0, ""},            {0xFFFF, 16, 4, "last"},
    };
    for (const Case &c : cases) {
        char buf[16];
        // Filled with '#' so that a missing terminating zero would show in the comparison.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(LoadModuleString(module, c.id, buf, c.size), c.length) << c.id;
        EXPECT_STREQ(buf, c.text) << c.id;
    }
    char buf[4] = "xyz";
    // With size 0 there is no room even for the terminating zero, so the buffer stays untouched.
    EXPECT_EQ(LoadModuleString(module, 1, buf, 0), 0);
    EXPECT_STREQ(buf, "xyz");
    EXPECT_EQ(LoadModuleString(module, 1, nullptr, 4), 0);
    UnregisterModule(module);
}

TEST(ModulesTest, MissingModulesAndTablesGiveNothing) {
    ModuleHandle bare = RegisterModule("bare.so", nullptr);
    ModuleHandle gone = RegisterModule("gone.so", testMessages);
    UnregisterModule(gone);
    for (ModuleHandle module : {ModuleHandle(0), bare, gone}) {
        // The old content shows that the buffer is emptied even when no message is found.
        char buf[8] = "stale";
        EXPECT_EQ(LoadModuleString(module, 1, buf, sizeof buf), 0);
        EXPECT_STREQ(buf, "");
    }
    UnregisterModule(bare);
}

// Module b has a text for number 1, so if its handle equalled the old one, the stale handle would
// read "one" from the wrong module.
TEST(ModulesTest, AFreedHandleIsNotGivenOutAgainAtOnce) {
    ModuleHandle first = RegisterModule("a", testMessages);
    UnregisterModule(first);
    ModuleHandle second = RegisterModule("b", testMessages);
    EXPECT_NE(first, second);
    char buf[8];
    EXPECT_EQ(LoadModuleString(first, 1, buf, sizeof buf), 0);
    UnregisterModule(second);
}

} // namespace
