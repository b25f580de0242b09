// Opening, selecting, releasing and closing transform contexts.
#include <gtest/gtest.h>

#include <vector>

#include "imports/dwimports.h"
#include "state/globals.h"
#include "support_files/recorded_boxes.h"
#include "xfrm.h"

namespace {

// Opens contexts and closes whatever is still open at the end of a test.
class ContextTable : public ::testing::Test {
protected:
    // Runs after each test, also after one that stopped at a failed ASSERT. Slots with id 0 are
    // free and skipped. The selection is cleared because it may point at a slot just closed, and
    // the bindings are renewed because some tests replace entries of dw with failing functions.
    void TearDown() override {
        for (EvalGlobals &slot : contextTable)
            if (slot.contextId) EVCLOSETFCONTEXT(slot.contextId, 0);
        currentContext = nullptr;
        BindDwImports();
    }
    // Returns the new context's id, which is its slot index plus one, so tests reach the slot as
    // contextTable[id - 1]. A failed open is reported here, and id 0 then matches no slot.
    uint16_t open(uint16_t owner = 7) {
        uint16_t id = 0;
        EXPECT_EQ(EVOPENTFCONTEXT(&id, owner, 0), 0);
        return id;
    }
};

// A create function reports failure through handle 0, a destroy function through a result other
// than 0. Tests assign these two to dw to force each path.
DwHandle failingCreate(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) { return 0; }
int16_t failingDestroy(DwHandle, uint16_t) { return 1; }

TEST_F(ContextTable, FourSlotsThenRefusalAndReuseOfTheFreedId) {
    EXPECT_EQ(open(), 1);
    EXPECT_EQ(open(), 2);
    EXPECT_EQ(open(), 3);
    EXPECT_EQ(open(), 4);
    // The value 99 can't come from a successful open, so finding it afterwards shows that a
    // refused open leaves the caller's variable alone.
    uint16_t id = 99;
    EXPECT_EQ(EVOPENTFCONTEXT(&id, 7, 0), 33842);
    EXPECT_EQ(id, 99);

    EXPECT_EQ(EVCLOSETFCONTEXT(2, 0), 0);
    // Slots 1, 3 and 4 are still in use, so the next open can only take the freed slot and hands
    // out its id again.
    EXPECT_EQ(open(), 2);
}

TEST_F(ContextTable, OpenedContextStartsWithItsDefaultsAndAScratchStore) {
    uint16_t id = open(0x55);
    const EvalGlobals &slot = contextTable[id - 1];
    EXPECT_EQ(slot.contextId, id);
    EXPECT_EQ(slot.ownerInstance, 0x55);
    EXPECT_EQ(slot.trigUnits, 90);
    EXPECT_EQ(slot.traceFrequency, 100);
    EXPECT_NE(slot.scratchStore, 0);
    // The expected factor is pi/180 rounded to double and then widened. A long double literal
    // would carry more digits and fail this exact comparison.
    EXPECT_EQ(slot.trigFactor, static_cast<long double>(0.017453292519943295)); // degrees
    EXPECT_EQ(slot.symbolHead, nullptr);
}

TEST_F(ContextTable, OpeningLeavesTheSelectionAlone) {
    uint16_t first = open();
    // Opening doesn't select, so the first context has to be selected explicitly before the second
    // open can be shown to leave it in place.
    ASSERT_EQ(EVSETTFCONTEXT(0, first), 0);
    open();
    EXPECT_EQ(currentContext, &contextTable[first - 1]);
}

TEST_F(ContextTable, SelectionByIdAndByWindowProperty) {
    open();
    open();
    uint16_t third = open();
    WindowHandle editor = CreatePlatformWindow("TFEDIT", "editor", nullptr, 0);
    WindowHandle plain = CreatePlatformWindow("plain", "plain", nullptr, 0);
    // The window carries the context id in a property. With no id argument, EVSETTFCONTEXT finds
    // the context through that property, here id 3 and therefore slot index 2.
    ASSERT_TRUE(SetWindowProperty(editor, "hAppInst", third));

    EXPECT_EQ(EVSETTFCONTEXT(editor, 0), 0);
    EXPECT_EQ(currentContext, &contextTable[third - 1]);

    // Selecting context 1 by id first gives the refusal below something to preserve: the plain
    // window has no property, and slot 0 must still be selected afterwards.
    EXPECT_EQ(EVSETTFCONTEXT(0, 1), 0);
    EXPECT_EQ(EVSETTFCONTEXT(plain, 0), 33832);
    EXPECT_EQ(currentContext, &contextTable[0]);
    EXPECT_EQ(EVSETTFCONTEXT(0, 0), 33832);

    DestroyPlatformWindow(editor);
    DestroyPlatformWindow(plain);
}

TEST_F(ContextTable, ClosedOrUnknownIdsAreRefused) {
    uint16_t id = open();
    EXPECT_EQ(EVCLOSETFCONTEXT(id, 0), 0);
    EXPECT_EQ(EVSETTFCONTEXT(0, id), 33832);
    EXPECT_EQ(EVRELEASETFCONTEXT(id), 33832);
    EXPECT_EQ(EVCLOSETFCONTEXT(id, 0), 33832);
    // Ids run from 1 to 4, so 5 lies outside the table. It gets the same code as an id whose slot
    // has been closed.
    EXPECT_EQ(EVSETTFCONTEXT(0, 5), 33832);
}

TEST_F(ContextTable, ClosingAnotherContextKeepsTheSelection) {
    uint16_t first = open();
    uint16_t second = open();
    ASSERT_EQ(EVSETTFCONTEXT(0, first), 0);
    EXPECT_EQ(EVCLOSETFCONTEXT(second, 0), 0);
    EXPECT_EQ(currentContext, &contextTable[first - 1]);
    // The id field going back to 0 is what marks the slot as free.
    EXPECT_EQ(contextTable[second - 1].contextId, 0);
}

TEST_F(ContextTable, ScratchStoreFailureFreesTheSlotAndShowsTheMessageWhenAsked) {
    BoxRecorder recorder;
    // The slot is available but its scratch store can't be created, which gives a different code
    // from a full table. The last argument of the open decides whether a message box appears: none
    // with 0, one with 1.
    dw.createScratch = failingCreate;
    uint16_t id = 0;
    EXPECT_EQ(EVOPENTFCONTEXT(&id, 7, 0), 33843);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(EVOPENTFCONTEXT(&id, 7, 1), 33843);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, "Evaluator failure");
    EXPECT_EQ(recorder.boxes[0].text, "Unable to open temporary worksheet for transforms.");
    EXPECT_EQ(recorder.boxes[0].style, MB_TASKMODAL | MB_ICONHAND | MB_OK);
    EXPECT_EQ(recorder.boxes[0].owner, 0);
    // Neither failed attempt may keep a slot, or repeated failures would use up the four
    // available.
    for (const EvalGlobals &slot : contextTable) EXPECT_EQ(slot.contextId, 0);
}

TEST_F(ContextTable, AllSlotsInUseShowsItsMessage) {
    for (int i = 0; i < 4; ++i) open();
    // The recorder starts after the four successful opens, so the single box it holds belongs to
    // the refused fifth.
    BoxRecorder recorder;
    uint16_t id = 0;
    EXPECT_EQ(EVOPENTFCONTEXT(&id, 7, 1), 33842);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text, "Unable to open any more transform dialogs.");
}

TEST_F(ContextTable, ClosingAllContextsOfAnOwner) {
    open(1);
    open(2);
    open(1);
    // Slots 0 and 2 belong to owner 1 and are closed in one call; slot 1 belongs to owner 2 and
    // keeps its id.
    EXPECT_EQ(CloseContextsOfOwner(1), 0);
    EXPECT_EQ(contextTable[0].contextId, 0);
    EXPECT_EQ(contextTable[1].contextId, 2);
    EXPECT_EQ(contextTable[2].contextId, 0);
}

TEST_F(ContextTable, ReleaseFreesTheSlotButNotTheScratchStore) {
    uint16_t id = open();
    // The handle is saved before the release, because afterwards the slot counts as free and
    // TearDown skips it. The test therefore has to destroy the store itself.
    DwHandle store = contextTable[id - 1].scratchStore;
    EXPECT_EQ(EVRELEASETFCONTEXT(id), 0);
    EXPECT_EQ(contextTable[id - 1].contextId, 0);
    // The store still exists: destroying it now succeeds.
    EXPECT_EQ(DwDestroyScratch(store, 0), 0);
}

TEST_F(ContextTable, ShutdownFailureKeepsTheHandleForASecondAttempt) {
    uint16_t id = open();
    ASSERT_EQ(EVSETTFCONTEXT(0, id), 0);
    DwHandle store = currentContext->scratchStore;
    // A failed destroy must leave the handle in the context, otherwise the store could no longer
    // be reached for another try. Once the real function is bound again, the same call succeeds
    // and sets the handle to 0.
    dw.destroyScratch = failingDestroy;
    EXPECT_EQ(EVSHUTDOWNEVAL(0), 4);
    EXPECT_EQ(currentContext->scratchStore, store);
    BindDwImports();
    EXPECT_EQ(EVSHUTDOWNEVAL(0), 0);
    EXPECT_EQ(currentContext->scratchStore, 0);
    // A context that has been shut down stays open and selected. Initialising it again gives it a
    // new scratch store.
    EXPECT_EQ(EVINITEVAL(0, 0, 0), 0);
    EXPECT_NE(currentContext->scratchStore, 0);
}

TEST_F(ContextTable, CallsWithoutASelectedContextFailWithoutRecording) {
    currentContext = nullptr;
    EXPECT_NE(EVSETUPFORSCALARS(), 0);
    EXPECT_NE(EVSETUPFORDW(10, 100, 1), 0);
    EXPECT_NE(EVINITEVAL(0, 0, 0), 0);
    EXPECT_NE(EVSHUTDOWNEVAL(0), 0);
    EXPECT_NE(EVSETLVALFUNC(nullptr), 0);
    // EVFLAGERROR hands back the class it was given even with nowhere to record it, so callers can
    // still return its result. The two queries after it answer 0, meaning no error.
    EXPECT_EQ(EVFLAGERROR(3, 33795, "x"), 3);
    EXPECT_EQ(EVEXAMINEERROR(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(EVSHOWERROR(), 0);
}

// Uses no fixture, so it has to close its own context. The unload entry answers 1 and leaves the
// open context as it was.
TEST(LibraryEntries, UnloadEntryAnswersOneWithContextsOpen) {
    uint16_t id = 0;
    ASSERT_EQ(EVOPENTFCONTEXT(&id, 1, 0), 0);
    EXPECT_EQ(WEP(0), 1);
    EXPECT_EQ(contextTable[id - 1].contextId, id);
    EXPECT_EQ(EVCLOSETFCONTEXT(id, 0), 0);
}

} // namespace
