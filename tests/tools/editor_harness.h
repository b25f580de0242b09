// The scripted user of the editor and trace dialog tests: a context, a worksheet with its
// window, a fresh settings folder, the headless backend's script and a message-box
// recorder that answers from a queue.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dw.h"
#include "state/globals.h"
#include "platform/backend.h"
#include "resources/templates.h"
#include "support/edit_text.h"
#include "support/heap.h"
#include "support/intl.h"
#include "support_files/recorded_boxes.h"
#include "xfrm.h"

// A host window that answers the private worksheet queries for one worksheet.
struct TestWorksheetWindow {
    // Stands in for a real worksheet window; a message or selector it does not know is answered
    // with 0.
    static int32_t proc(WindowHandle window, uint16_t message, uint16_t selector, int32_t) {
        if (message != 0x0D00) return 0;
        uint16_t columns = GetWindowProperty(window, "columns");
        uint16_t rows = GetWindowProperty(window, "rows");
        switch (selector) {
        // Packs the last column into the low word and the last row into the high word, both
        // counted from 0: 10 columns and 100 rows give 9 and 99. Both counts must be at least 1,
        // as 0 would wrap around.
        case 116: return static_cast<int32_t>((columns - 1u) | (rows - 1u) << 16);
        case 120: return GetWindowProperty(window, "data");
        default: return 0;
        }
    }
    static WindowHandle create(DwHandle worksheet, uint16_t columns, uint16_t rows) {
        WindowHandle window = CreatePlatformWindow("TestWorksheet", "Data 1", proc, 0);
        SetWindowProperty(window, "data", worksheet);
        SetWindowProperty(window, "columns", columns);
        SetWindowProperty(window, "rows", rows);
        // A fixed place and size give the editor a known rectangle to centre itself over.
        MoveWindow(window, 100, 80, 600, 500, false);
        return window;
    }
};

// Tests queue steps first and then call runEditor(), which works through them. editor(), edit()
// and item() look the windows up afresh at each call and have a result only while the dialog is
// open, so they belong inside steps.
class EditorTest : public ::testing::Test {
protected:
    // The settings folder and locale are set before the cached settings are dropped, so the next
    // reading finds the new ones. Queues left by an earlier test are emptied before the context is
    // opened.
    void SetUp() override {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "xfrm-tools-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so the string must be
        // writable and is copied to folder only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        setenv("XFRM_SETTINGS_DIR", folder.c_str(), 1);
        setenv("LC_ALL", "C", 1);
        ForgetIntlSettings();
        HeadlessReset();
        ClearMessageQueue();
        ASSERT_EQ(EVOPENTFCONTEXT(&contextId, kOwner, 0), 0);
        ASSERT_EQ(EVSETTFCONTEXT(0, contextId), 0);
        // A fresh context has the code 90 but no factor yet; hosts set the unit.
        ASSERT_EQ(EVSETTRIGUNITS(90), 0);
        worksheet = DwCreateWorksheet();
        ASSERT_NE(worksheet, 0);
        worksheetWindow = TestWorksheetWindow::create(worksheet, 10, 100);
        host = CreatePlatformWindow("TestHost", "Host", nullptr, 0);
    }

    // Allocation is restored first, so the cleanup itself has memory. The script checks come
    // before HeadlessReset(), which would wipe what they look at.
    void TearDown() override {
        SetAllocationFailure(0);
        EXPECT_EQ(HeadlessScriptLength(), 0u) << "script steps left unused";
        EXPECT_EQ(HeadlessStalls(), 0u) << "the program waited with nothing left to do";
        HeadlessReset();
        ClearMessageQueue();
        boxes.boxes.clear();
        boxes.answers.clear();
        // A test may have selected another context, so this one is selected again before the
        // cleanup.
        EVSETTFCONTEXT(0, contextId);
        EVCLEANUP();
        EvalGlobals *g = context();
        if (g) g->textModified = 0; // no save question while closing
        EVCLOSETFCONTEXT(contextId, 0);
        DestroyPlatformWindow(worksheetWindow);
        DestroyPlatformWindow(host);
        DwFreeWorksheet(worksheet);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Searches the table at each call, so a test sees nullptr once the context is closed and holds
    // no stale pointer. The test for 0 keeps an unset id from matching a slot.
    EvalGlobals *context() const {
        for (EvalGlobals &slot : contextTable)
            if (slot.contextId == contextId && contextId != 0) return &slot;
        return nullptr;
    }

    // The open editor dialog, 0 when none.
    WindowHandle editor() const {
        EvalGlobals *g = context();
        return g && g->editWindow ? GetParentWindow(g->editWindow) : 0;
    }
    WindowHandle edit() const { return context()->editWindow; }
    WindowHandle item(int16_t id) const { return GetDlgItem(editor(), id); }

    static std::string textOf(WindowHandle window) {
        // Texts longer than 2047 characters are cut, which is enough for what these tests compare.
        char text[2048];
        GetPlatformWindowText(window, text, sizeof text);
        return text;
    }
    std::string editText() const { return textOf(edit()); }
    std::string storedText() const {
        const char *stored = nullptr;
        if (context()->editTextHandle) stored = EditTextOf(context()->editTextHandle);
        return stored ? stored : "(none)";
    }

    // Runs the editor until the script closes it.
    void runEditor() {
        // Blocks until the script closes the dialog, so a close has to be queued beforehand. The
        // two nonzero words avoid the help topic warning that a call with zeros brings up.
        EVTFEDITDIALOG(contextId, host, worksheetWindow, 0xFFFF, 0xFFFE, 0, 0);
    }

    // ---- Script steps: each runs when the program next looks for input ----

    void step(ScriptAction action) { HeadlessScript(std::move(action)); }
    void click(int16_t id) {
        // The item is looked up when the step runs, as the dialog does not exist yet when the
        // click is queued. The message is posted, so it is handled after this step returns and
        // before the next one runs.
        step([this, id] { ASSERT_TRUE(PostPlatformMessage(item(id), BM_CLICK, 0, 0)) << id; });
    }
    void type(const std::string &text) {
        step([this, text] {
            // The unsigned type keeps characters above 127 from being sign-extended into a
            // different message word.
            for (unsigned char c : text) PostPlatformMessage(edit(), WM_CHAR, c, 0);
        });
    }
    void resize(int width, int height) {
        step([this, width, height] {
            WindowRect r = GetWindowRect(editor());
            MoveWindow(editor(), r.left, r.top, width, height, true);
        });
    }
    void closeEditor() { click(kEditorClose); }

    std::string path(const char *name) const { return (folder / name).string(); }
    std::string put(const char *name, const std::string &bytes) const {
        std::string file = path(name);
        // The unnamed stream is closed at the end of this statement, so the bytes are on disk
        // before the name is returned. Binary mode keeps each \r\n as written.
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    // A file that cannot be opened reads as an empty string.
    static std::string contents(const std::string &file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static constexpr uint16_t kOwner = 0x2345;
    std::filesystem::path folder;
    uint16_t contextId = 0;
    DwHandle worksheet = 0;
    WindowHandle worksheetWindow = 0;
    WindowHandle host = 0;
    BoxRecorder boxes; // the same recorder as the other tests of this folder
};
