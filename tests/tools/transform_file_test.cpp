// Transform files: the header check, the reader's refusals and units, the writer's layout,
// the Open dialog's check and the two exports.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "builtins/trig_units.h"
#include "support/heap.h"
#include "support_files/context_fixture.h"
#include "support_files/recorded_boxes.h"
#include "tools/transform_file.h"

namespace {

namespace fs = std::filesystem;

// Writes small transform files into a temporary folder and checks how they are recognised, read,
// written and exported. A file starts with a header line that carries the trigonometric unit, and
// the text follows it. Reading sets the unit of the current context and writing takes it from
// there, so the tests set a different unit before a read to prove that the file supplied it. The
// context is shared state: tests that fail on purpose also check that it stays selected or keeps
// its unit.
class TransformFile : public ContextTest {
protected:
    void SetUp() override {
        ContextTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "xfrm-xfm-XXXXXX").string();
        // mkdtemp replaces the X's inside pattern itself, so folder can only be set afterwards.
        // The new folder for each test lets file names be reused between tests.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        // A test that stops at a fatal check may leave the allocation failure armed, so it is
        // cleared before the rest of the cleanup.
        SetAllocationFailure(0);
        fs::remove_all(folder);
        ContextTest::TearDown();
    }

    std::string path(const char *name) const { return (folder / name).string(); }

    std::string put(const char *name, const std::string &bytes) const {
        std::string file = path(name);
        // Binary mode keeps \r and \n as given. The stream is a temporary that closes at the end
        // of this statement, so the file is complete when its path is returned.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    static std::string contents(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Reads a file; the text, or "<code>" for a refusal.
    std::string read(const std::string &file) {
        char *text = nullptr;
        uint32_t length = 0;
        uint16_t result = ReadTransformFile(currentContext, file.c_str(), &text, &length);
        if (result != 0) {
            // A refusal must leave no buffer behind, since this path frees nothing.
            EXPECT_EQ(text, nullptr);
            return "<" + std::to_string(result) + ">";
        }
        std::string out(text, length);
        // The length leaves out the closing NUL, which the reader puts right after the text. The
        // caller owns the buffer and releases it with LibFree.
        EXPECT_EQ(text[length], '\0');
        LibFree(text);
        return out;
    }

    fs::path folder;
};

// ---- Header check ----

struct HeaderCase {
    const char *bytes;
    uint16_t units;   // 0: not a transform file
    const char *text; // what the reader takes as the transform text
};

// In the long header row the ten bytes read are qrv5Rabcde, then f and g are skipped, so the text
// starts at h. With a bare line feed after qrv5R the text starts right behind it, at c.
const HeaderCase kHeaderCases[] = {
    {"qrv4R\r\nx = 1\r\n", TRIG_RADIANS, "x = 1\r\n"},
    {"qrv5\r\nx = 1\r\n", TRIG_DEGREES, "x = 1\r\n"},
    {"qrv5G\r\nx = 1\r\n", TRIG_GRADS, "x = 1\r\n"},
    {"qrv5D\r\nx = 1\r\n", TRIG_DEGREES, "x = 1\r\n"},
    {"qrv4\r\n", TRIG_DEGREES, ""},
    {"qrv5g\r\n", TRIG_DEGREES, ""},          // unit letters are upper case
    {"qrv5X\r\ny\r\n", TRIG_DEGREES, "y\r\n"}, // any other letter is degrees
    {"qrv5R\ncol(2) = 1\n", TRIG_RADIANS, "col(2) = 1\n"}, // bare line feeds lose nothing
    // Only 10 bytes are read; the text starts 2 bytes after them.
    {"qrv5Rabcdefghij\r\nrest", TRIG_RADIANS, "hij\r\nrest"},
    {"qrv5", TRIG_DEGREES, ""}, // no line end: nothing follows
    {"x = 1\r\n", 0, nullptr},
    {"QRV5R\r\nx = 1\r\n", 0, nullptr},
    {"qrv3R\r\nx = 1\r\n", 0, nullptr},
    {"qrv\r\n5R\r\n", 0, nullptr},
    {"", 0, nullptr},
};

TEST_F(TransformFile, HeaderDecidesFileTypeUnitAndTextStart) {
    for (const HeaderCase &c : kHeaderCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        std::string file = put("case.xfm", c.bytes);
        FileHandle handle = OpenFileHandle(file.c_str(), FileRead);
        ASSERT_NE(handle, 0);
        EXPECT_EQ(CheckTransformHeader(handle), c.units);
        // Closed first because the reader below opens the file itself, by its path.
        CloseFileHandle(handle);
        // A null text marks the rows that are no transform file; the reader must refuse just those
        // that the header check answers with 0.
        EXPECT_EQ(read(file), c.text ? std::string(c.text) : "<33831>");
    }
}

// ---- Reader ----

TEST_F(TransformFile, ReaderSetsTheUnitOfTheFile) {
    const struct {
        const char *header;
        uint16_t units;
    } cases[] = {{"qrv4R", TRIG_RADIANS}, {"qrv5", TRIG_DEGREES}, {"qrv5G", TRIG_GRADS},
                 {"qrv5D", TRIG_DEGREES}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.header);
        // Starts from a unit other than the expected one, so a reader that leaves the unit alone
        // fails the checks below.
        EVSETTRIGUNITS(c.units == TRIG_RADIANS ? TRIG_DEGREES : TRIG_RADIANS);
        EXPECT_EQ(read(put("unit.xfm", std::string(c.header) + "\r\ny = sin(x)\r\n")),
                  "y = sin(x)\r\n");
        EXPECT_EQ(currentContext->trigUnits, c.units);
        EXPECT_EQ(GetTrigUnits(currentContext), c.units);
    }
}

TEST_F(TransformFile, ReaderKeepsTheTextByteForByte) {
    const std::string text = "x = 1\r\n\r\ny = x * 2 ' note\r\nz = \"a b\"\r\n";
    EXPECT_EQ(read(put("text.xfm", "qrv5D\r\n" + text)), text);
    // Reading adds no final line end; only the writer does that.
    EXPECT_EQ(read(put("nofinal.xfm", "qrv5D\r\nx = 1")), "x = 1");
}

TEST_F(TransformFile, ReaderRefusesFilesOf65536BytesOrMore) {
    const std::string header = "qrv5D\r\n";
    // The limit counts the whole file with its header: 7 header bytes and 65528 of text make
    // 65535, which is still read, and one more byte is refused.
    std::string largest = header + std::string(65535 - header.size(), 'x');
    EXPECT_EQ(read(put("largest.xfm", largest)).size(), 65535 - header.size());
    EXPECT_EQ(read(put("limit.xfm", largest + "x")), "<33823>");
    EXPECT_EQ(read(put("larger.xfm", largest + std::string(1000, 'x'))), "<33823>");
}

TEST_F(TransformFile, ReaderRefusalsLeaveTheUnitAlone) {
    EVSETTRIGUNITS(TRIG_GRADS);
    EXPECT_EQ(read(put("bad.xfm", "x = sin(1)\r\n")), "<33831>");
    EXPECT_EQ(read(path("missing.xfm")), "<33827>");
    // The header is valid and names radians, so the check below also shows that a file refused for
    // its size does not pass its unit on.
    EXPECT_EQ(read(put("huge.xfm", "qrv5R\r\n" + std::string(70000, ' '))), "<33823>");
    EXPECT_EQ(currentContext->trigUnits, TRIG_GRADS);
}

TEST_F(TransformFile, ReaderReportsOutOfMemory) {
    std::string file = put("memory.xfm", "qrv5R\r\nx = 1\r\n");
    // Counted before the failure so that the check at the end finds a buffer left behind by the
    // failed read.
    long live = LiveAllocations();
    SetAllocationFailure(1);
    EXPECT_EQ(read(file), "<33794>");
    SetAllocationFailure(0);
    EXPECT_EQ(LiveAllocations(), live);
}

// ---- Writer ----

struct WriteCase {
    uint16_t units;
    const char *text;
    const char *file;
};

// The writer adds \r\n only when the text is not empty and ends in neither \r nor \n. A lone \r or
// \n at the end counts as a line end and is kept as it is.
const WriteCase kWriteCases[] = {
    {TRIG_GRADS, "x = 1", "qrv5G\r\nx = 1\r\n"},
    {TRIG_DEGREES, "x = 1\r\ny = 2\r\n", "qrv5D\r\nx = 1\r\ny = 2\r\n"},
    {TRIG_RADIANS, "x = 1\n", "qrv5R\r\nx = 1\n"},
    {TRIG_RADIANS, "x = 1\r", "qrv5R\r\nx = 1\r"},
    {TRIG_DEGREES, "", "qrv5D\r\n"},
};

TEST_F(TransformFile, WriterPutsHeaderTextAndOneFinalLineEnd) {
    for (const WriteCase &c : kWriteCases) {
        SCOPED_TRACE(c.text);
        EVSETTRIGUNITS(c.units);
        std::string file = path("written.xfm");
        ASSERT_EQ(WriteTransformFile(currentContext, 0, c.text, file.c_str()), 0);
        EXPECT_EQ(contents(file), c.file);
    }
}

TEST_F(TransformFile, WrittenFilesReadBackWithTheirUnit) {
    for (uint16_t units : {TRIG_DEGREES, TRIG_GRADS, TRIG_RADIANS}) {
        EVSETTRIGUNITS(units);
        std::string file = path("again.xfm");
        ASSERT_EQ(WriteTransformFile(currentContext, 0, "a = 1\r\nb = a + 1\r\n", file.c_str()), 0);
        // Changes the unit between write and read, so the value checked below can only come from
        // the header.
        EVSETTRIGUNITS(units == TRIG_DEGREES ? TRIG_RADIANS : TRIG_DEGREES);
        EXPECT_EQ(read(file), "a = 1\r\nb = a + 1\r\n");
        EXPECT_EQ(currentContext->trigUnits, units);
    }
}

TEST_F(TransformFile, WriterThatCannotCreateShowsTheBoxAndFails) {
    BoxRecorder boxes;
    // The parent folders do not exist, so the file cannot be created.
    std::string file = path("no/such/folder.xfm");
    EvalGlobals *selected = currentContext;
    EXPECT_EQ(WriteTransformFile(currentContext, 7, "x = 1", file.c_str()), 33824);
    EXPECT_EQ(currentContext, selected);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].owner, 7);
    EXPECT_EQ(boxes.boxes[0].caption, "Error");
    EXPECT_EQ(boxes.boxes[0].text, "Unable to save the transform to '" + file + "'.");
    // The low four bits hold the button set, and MB_OK is 0 there, so the mask is needed to show
    // that no other buttons were asked for.
    EXPECT_EQ(boxes.boxes[0].style & (MB_ICONMASK | 0x000F), MB_ICONASTERISK | MB_OK);
}

// ---- Open dialog's check ----

TEST_F(TransformFile, OpenDialogCheckAcceptsTransformFilesOnly) {
    BoxRecorder boxes;
    const std::string good = put("good.xfm", "qrv4R\r\nx = 1\r\n");
    const std::string bad = put("bad.xfm", "x = 1\r\n");
    const std::string missing = path("missing.xfm");
    EvalGlobals *selected = currentContext;

    EXPECT_EQ(ValidateTransformFile(0, good.c_str()), 1);
    EXPECT_TRUE(boxes.boxes.empty());

    EXPECT_EQ(ValidateTransformFile(0, bad.c_str()), 0);
    EXPECT_EQ(ValidateTransformFile(0, missing.c_str()), 0);
    EXPECT_EQ(currentContext, selected);
    // One box for each refused file, in the order of the calls; the accepted file added none.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, "'" + bad + "' is not a valid transform file.");
    EXPECT_EQ(boxes.boxes[1].text, "The transform file '" + missing + "' does not exist");
    for (const RecordedBox &box : boxes.boxes) {
        EXPECT_EQ(box.owner, 0);
        EXPECT_EQ(box.caption, "File Selection Error");
        EXPECT_EQ(box.style, MB_ICONEXCLAMATION | MB_OK | MB_TASKMODAL);
    }
}

// ---- Exports ----

TEST_F(TransformFile, ExportsReadIntoTheCallersBufferAndWrite) {
    EVSETTRIGUNITS(TRIG_GRADS);
    std::string file = path("export.xfm");
    ASSERT_EQ(EVWRITETRANSFORMFILE(0, "y = cos(x)", file.c_str()), 0);
    EXPECT_EQ(contents(file), "qrv5G\r\ny = cos(x)\r\n");

    // The file was written in grads, so reading it must bring the context back from degrees to
    // grads.
    EVSETTRIGUNITS(TRIG_DEGREES);
    char text[64];
    uint32_t length = 0;
    ASSERT_EQ(EVREADTRANSFORMFILE(file.c_str(), text, sizeof text, &length), 0);
    EXPECT_EQ(std::string(text, length), "y = cos(x)\r\n");
    EXPECT_EQ(text[length], '\0');
    EXPECT_EQ(currentContext->trigUnits, TRIG_GRADS);

    // The text and its NUL must fit.
    EXPECT_EQ(EVREADTRANSFORMFILE(file.c_str(), text, 12, &length), 33823);
    // The text has 10 characters and the writer added \r\n, which makes 12; with the NUL it takes
    // 13 bytes, so a buffer of 12 is refused and one of 13 is just enough.
    EXPECT_EQ(EVREADTRANSFORMFILE(file.c_str(), text, 13, &length), 0);
}

TEST_F(TransformFile, ExportsNeedAContext) {
    std::string file = put("any.xfm", "qrv5\r\n");
    EvalGlobals *selected = currentContext;
    // With no context selected, the three exports must answer 33832. The checks up to the restore
    // are not fatal, so the pointer is put back even when one fails, before TearDown needs it.
    currentContext = nullptr;
    char text[16];
    EXPECT_EQ(EVREADTRANSFORMFILE(file.c_str(), text, sizeof text, nullptr), 33832);
    EXPECT_EQ(EVWRITETRANSFORMFILE(0, "x = 1", file.c_str()), 33832);
    EXPECT_EQ(EVSETWORKSHEETWINDOW(5), 33832);
    currentContext = selected;
    EXPECT_EQ(EVSETWORKSHEETWINDOW(5), 0);
    EXPECT_EQ(currentContext->worksheetWindow, 5);
}

} // namespace
