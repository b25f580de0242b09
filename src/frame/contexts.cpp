// The context table: opening, selecting, releasing and closing the four client slots.
#include <cstring>

#include "builtins/trig_units.h"
#include "errors/error_record.h"
#include "imports/dwimports.h"
#include "state/globals.h"
#include "support/heap.h"
#include "support/messagebox.h"
#include "support/edit_text.h"

namespace {
// Id 0 marks a free slot, so it is turned away first; otherwise the search would return the first
// free slot as if it were open.
EvalGlobals *findOpenSlot(uint16_t id) {
    if (id == 0) return nullptr;
    for (EvalGlobals &slot : contextTable)
        if (slot.contextId == id) return &slot;
    return nullptr;
}

void showOpenFailure(uint16_t code) {
    ShowLibraryBox(0, MessageIdText(kMsgEvaluatorFailure), kAlwaysShow,
                   MB_TASKMODAL | MB_ICONHAND | MB_OK, HELP_NULL, MessageIdText(code));
}
} // namespace

extern "C" {

// Takes the first slot whose id is 0. The id is written to idOut only on success; on failure the
// error code is returned, and bit 0 of flags also shows it in a message box.
XFRM_API uint16_t EVOPENTFCONTEXT(uint16_t *idOut, uint16_t owner, uint16_t flags) {
    EvalGlobals *slot = nullptr;
    for (EvalGlobals &candidate : contextTable)
        if (candidate.contextId == 0) { slot = &candidate; break; }

    uint16_t result = 0;
    if (!slot) {
        result = kErrTooManyContexts;
    } else {
        std::memset(static_cast<void *>(slot), 0, sizeof *slot);
        // Ids are the table index plus one, so the slot at index 2 gets id 3 and 0 stays reserved
        // for free slots.
        slot->contextId = static_cast<uint16_t>(slot - contextTable + 1);
        slot->ownerInstance = owner;
        slot->trigUnits = 90;
        // Kept in step with the unit: with a zero factor every angle would read as 0 and a
        // saved transform would claim Grad until the host set the unit itself.
        slot->trigFactor = kDegreesFactor;
        slot->traceFrequency = 100;

        slot->scratchStore = InContext(slot, [] { return dw.createScratch(0, 0, 0, 0, 0); });

        if (slot->scratchStore == 0) {
            // Gives the slot back; its other fields keep their values until the next open clears
            // them.
            slot->contextId = 0;
            result = kErrScratchStore;
        }
    }
    if (result == 0) {
        if (idOut) *idOut = slot->contextId;
        return 0;
    }
    if (flags & 1) showOpenFailure(result);
    return result;
}

// A context id of 0 means the id is looked up in the window's property; with no window either, the
// call fails and the current context stays as it was.
XFRM_API uint16_t EVSETTFCONTEXT(WindowHandle window, uint16_t contextId) {
    if (contextId == 0) contextId = window ? GetWindowProperty(window, "hAppInst") : 0;
    EvalGlobals *slot = findOpenSlot(contextId);
    if (!slot) return kErrNoContext;
    currentContext = slot;
    return 0;
}

XFRM_API uint16_t EVRELEASETFCONTEXT(uint16_t contextId) {
    EvalGlobals *slot = findOpenSlot(contextId);
    if (!slot) return kErrNoContext;
    // Must come before the clearing below, which wipes the handle.
    if (slot->editTextHandle) ReleaseEditText(slot->editTextHandle);
    // The trace callback is a plain function pointer: nothing to release.
    std::memset(static_cast<void *>(slot), 0, sizeof *slot);
    return 0;
}

XFRM_API uint16_t EVCLOSETFCONTEXT(uint16_t contextId, uint16_t) {
    ContextScope keep;
    if (EVSETTFCONTEXT(0, contextId) != 0) return kErrNoContext;
    // Asked while the context is still selected and its slot filled. The answer does not stop the
    // close; it only becomes the return value.
    uint16_t answer = AskSaveQuestion(contextId);
    EVSHUTDOWNEVAL(0);
    EVRELEASETFCONTEXT(contextId);
    return answer;
}

} // extern "C"

// Stops at the first nonzero result, leaving the owner's later contexts open.
uint16_t CloseContextsOfOwner(uint16_t owner) {
    for (EvalGlobals &slot : contextTable) {
        if (slot.contextId != 0 && slot.ownerInstance == owner) {
            if (uint16_t result = EVCLOSETFCONTEXT(slot.contextId, 0)) return result;
        }
    }
    return 0;
}

namespace {
// While this is null, AskSaveQuestion answers 0.
SaveQuestion saveQuestion = nullptr;
}

void SetSaveQuestion(SaveQuestion question) { saveQuestion = question; }

uint16_t AskSaveQuestion(uint16_t contextId) { return saveQuestion ? saveQuestion(contextId) : 0; }
