// A replaced file written in many pieces, large enough for its pages to be handed to the
// disk while it is written: it comes out whole when committed, and a replacement dropped
// halfway leaves the target as it was and nothing beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/common/file_io.h"

namespace {

namespace fs = std::filesystem;

class Replacement : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "xfrm-replace-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        target = (folder / "out.csv").string();
        std::ofstream(target) << "old\n";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    std::string contents() const {
        std::ifstream in(target, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::size_t filesInFolder() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    // About 5 MiB in pieces of uneven size.
    static std::string piece(int i) { return std::string(40000 + i % 7 * 3001, static_cast<char>('a' + i % 26)); }

    fs::path folder;
    std::string target;
};

TEST_F(Replacement, ALargeResultWrittenInPiecesComesOutWhole) {
    std::string expected, error;
    {
        ReplacementFile file(target);
        ASSERT_TRUE(file.open(&error)) << error;
        for (int i = 0; i < 120; ++i) {
            expected += piece(i);
            ASSERT_TRUE(file.write(piece(i), &error)) << error;
        }
        ASSERT_TRUE(file.commit(&error)) << error;
    }
    EXPECT_EQ(contents(), expected);
    EXPECT_EQ(filesInFolder(), 1u);
}

TEST_F(Replacement, ADroppedReplacementLeavesTheTargetAsItWas) {
    std::string error;
    {
        ReplacementFile file(target);
        ASSERT_TRUE(file.open(&error)) << error;
        for (int i = 0; i < 60; ++i) ASSERT_TRUE(file.write(piece(i), &error)) << error;
    }
    EXPECT_EQ(contents(), "old\n");
    EXPECT_EQ(filesInFolder(), 1u);
}

} // namespace
