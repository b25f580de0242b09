// The platform layer's file handles that EVPRINTEXPR writes through: open modes, reading,
// writing, seeking, closing and running out of handles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

// Gives each test a fresh temporary directory and a path in it where no file exists yet, so the
// open mode decides whether one appears. The tests call the handle functions directly: an open
// yields a nonzero handle or 0, reads, writes and seeks yield a count or position or -1, and a
// close yields a bool. Tear-down removes the directory but closes no handle, so each test has to
// close what it opens.
class FileHandles : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "xfrm-files-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so the string must be writable and
        // folder is copied only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = folder + "/data.bin";
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string folder, path;
};

TEST_F(FileHandles, WriteSeekAndReadBack) {
    FileHandle file = OpenFileHandle(path.c_str(), FileReadWrite | FileCreate);
    ASSERT_NE(file, 0);
    EXPECT_EQ(WriteFileHandle(file, "hello, world", 12), 12);
    // The text is 12 bytes long, so offset 7 leaves the 5 bytes of "world"; the zeroed buffer
    // supplies the terminator.
    EXPECT_EQ(SeekFileHandle(file, 7, SeekStart), 7);
    char buf[16] = {};
    EXPECT_EQ(ReadFileHandle(file, buf, sizeof buf), 5); // fewer at the end
    EXPECT_STREQ(buf, "world");
    // 12 - 5 = 7, and the next seek adds 2 to that position.
    EXPECT_EQ(SeekFileHandle(file, -5, SeekEnd), 7);
    EXPECT_EQ(SeekFileHandle(file, 2, SeekCurrent), 9);
    EXPECT_EQ(SeekFileHandle(file, 0, 7), -1); // no such origin
    EXPECT_TRUE(CloseFileHandle(file));
    EXPECT_FALSE(CloseFileHandle(file));
}

TEST_F(FileHandles, ModesAreRespected) {
    EXPECT_EQ(OpenFileHandle(path.c_str(), FileRead), 0); // not there, not created
    // Asking for creation without write access still fails; the writer below is what first makes
    // the file.
    EXPECT_EQ(OpenFileHandle(path.c_str(), FileRead | FileCreate), 0);
    FileHandle writer = OpenFileHandle(path.c_str(), FileWrite | FileCreate);
    ASSERT_NE(writer, 0);
    char byte;
    EXPECT_EQ(ReadFileHandle(writer, &byte, 1), -1); // write only
    EXPECT_EQ(WriteFileHandle(writer, "abc", 3), 3);
    CloseFileHandle(writer);

    FileHandle reader = OpenFileHandle(path.c_str(), FileRead);
    ASSERT_NE(reader, 0);
    EXPECT_EQ(WriteFileHandle(reader, "x", 1), -1); // read only
    CloseFileHandle(reader);

    FileHandle again = OpenFileHandle(path.c_str(), FileWrite | FileCreate); // empties it
    EXPECT_EQ(SeekFileHandle(again, 0, SeekEnd), 0);
    CloseFileHandle(again);
}

TEST_F(FileHandles, BadHandlesFail) {
    char buf[4];
    for (FileHandle bad : {FileHandle{0}, FileHandle{65}, FileHandle{999}, FileHandle{0xFFFF}}) {
        EXPECT_EQ(ReadFileHandle(bad, buf, 1), -1);
        EXPECT_EQ(WriteFileHandle(bad, "x", 1), -1);
        EXPECT_EQ(SeekFileHandle(bad, 0, SeekStart), -1);
        EXPECT_FALSE(CloseFileHandle(bad));
    }
    EXPECT_EQ(OpenFileHandle(nullptr, FileRead), 0);
    EXPECT_EQ(OpenFileHandle("", FileRead), 0);
    EXPECT_EQ(OpenFileHandle(folder.c_str(), FileWrite), 0); // a folder
}

TEST_F(FileHandles, HandlesRunOutAndComeBack) {
    std::vector<FileHandle> open;
    for (;;) {
        FileHandle file = OpenFileHandle(path.c_str(), FileWrite | FileCreate);
        if (file == 0) break;
        open.push_back(file);
        ASSERT_LT(open.size(), 1000u);
    }
    EXPECT_GE(open.size(), 16u);
    // All handles are taken, so the one closed here is the only one the next open can return.
    ASSERT_TRUE(CloseFileHandle(open.back()));
    FileHandle reused = OpenFileHandle(path.c_str(), FileWrite);
    EXPECT_EQ(reused, open.back());
    // If the numbers differ, the list still holds the live handle for the closing loop.
    open.back() = reused;
    for (FileHandle file : open) EXPECT_TRUE(CloseFileHandle(file));
}

} // namespace
