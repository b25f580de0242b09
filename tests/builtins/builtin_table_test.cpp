// The built-in table itself: its rows and end row, the worksheet functions first, names
// unique and lower case, aliases sharing one handler, and the look-up by name.
#include "builtins/builtin_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Rows that serve one handler under several names.
const std::vector<std::vector<std::string>> kAliasGroups = {
    {"acos", "arccos"},
    {"asin", "arcsin"},
    {"atan", "arctan"},
    {"random", "rand", "rnd"},
};

// The count comes from walking to the first null name, not from the constant, so a row added
// without updating kBuiltinCount, or a null name in the middle, shows up as a mismatch. Adding a
// row also means changing the literal 58.
TEST(BuiltinTable, HasItsRowsThenTheEndRow) {
    int rows = 0;
    while (BuiltinTable[rows].name) ++rows;
    EXPECT_EQ(rows, 58);
    EXPECT_EQ(rows, kBuiltinCount);
    EXPECT_EQ(BuiltinTable[kBuiltinCount].handler, nullptr);
    EXPECT_EQ(BuiltinTable[kBuiltinCount].argCount, 0);
    for (int i = 0; i < kBuiltinCount; ++i)
        EXPECT_NE(BuiltinTable[i].handler, nullptr) << BuiltinTable[i].name;
}

TEST(BuiltinTable, StartsWithTheWorksheetFunctions) {
    EXPECT_STREQ(BuiltinTable[0].name, "cell");
    EXPECT_STREQ(BuiltinTable[1].name, "col");
    EXPECT_STREQ(BuiltinTable[2].name, "block");
    // The left-hand side checks compare name pointers with these rows.
    EXPECT_EQ(CellFunctionName(), BuiltinTable[0].name);
    EXPECT_EQ(ColFunctionName(), BuiltinTable[1].name);
    EXPECT_EQ(BlockFunctionName(), BuiltinTable[2].name);
}

TEST(BuiltinTable, NamesAreUniqueAndLowerCase) {
    std::set<std::string> names;
    for (int i = 0; i < kBuiltinCount; ++i) {
        const std::string name = BuiltinTable[i].name;
        EXPECT_TRUE(names.insert(name).second) << name << " appears twice";
        // islower refuses digits and underscores too, so a name may hold letters only. The cast is
        // needed because a negative char is undefined input for islower.
        for (char c : name) EXPECT_TRUE(std::islower(static_cast<unsigned char>(c))) << name;
    }
}

// Inverts the table from handler to names. 58 rows on 53 handlers leave 5 extra names, which the
// groups account for: one each for acos, asin and atan, two for random.
TEST(BuiltinTable, OnlyAliasesShareAHandler) {
    std::map<BuiltinHandler, std::vector<std::string>> byHandler;
    std::map<std::string, int16_t> argCounts;
    for (int i = 0; i < kBuiltinCount; ++i) {
        byHandler[BuiltinTable[i].handler].push_back(BuiltinTable[i].name);
        argCounts[BuiltinTable[i].name] = BuiltinTable[i].argCount;
    }
    EXPECT_EQ(byHandler.size(), 53u);
    // Sets of sets make the comparison independent of row order, of the order within a group and
    // of the handler addresses that order the map.
    std::set<std::set<std::string>> shared, expected;
    for (const auto &[handler, names] : byHandler)
        if (names.size() > 1) shared.insert({names.begin(), names.end()});
    for (const auto &group : kAliasGroups) expected.insert({group.begin(), group.end()});
    EXPECT_EQ(shared, expected);
    // Aliases behave identically, the argument count included.
    for (const auto &group : kAliasGroups)
        for (const std::string &alias : group)
            EXPECT_EQ(argCounts[alias], argCounts[group.front()]) << alias;
}

TEST(BuiltinTable, LookUpIgnoresCaseAndFindsEachRow) {
    for (int i = 0; i < kBuiltinCount; ++i) {
        std::string upper = BuiltinTable[i].name;
        for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Compares addresses, so the look-up must return the table's own row and not a copy or
        // another row with the same handler.
        EXPECT_EQ(FindBuiltin(BuiltinTable[i].name), &BuiltinTable[i]);
        EXPECT_EQ(FindBuiltin(upper.c_str()), &BuiltinTable[i]) << upper;
    }
    EXPECT_EQ(FindBuiltin("sqr"), nullptr);
    EXPECT_EQ(FindBuiltin(""), nullptr);
    EXPECT_EQ(FindBuiltin(nullptr), nullptr);
}

} // namespace
