// The set-up exports that prepare the selected context for work: scratch store, symbol
// table, error record, worksheet size, left-value writer and trace callback.
#include "errors/error_record.h"
#include "imports/dwimports.h"
#include "state/globals.h"
#include "language/symbols.h"

uint16_t NullLvalWriter(SymbolEntry *) { return 0; }

uint16_t ResetEvaluationState(EvalGlobals *g, uint16_t columns, uint32_t rows) {
    if (g->symbolHead) KillSymbolTable(g);
    g->symbolHead = nullptr;
    g->symbolTail = nullptr;
    ClearError(g);
    columnLimit = columns;
    rowLimit = rows;
    dw.emptyScratch(g->scratchStore);
    nextScratchColumn = 0;
    g->traceDepth = 0;
    g->traceCallback = nullptr; // dropped, not released
    g->lvalWriter = NullLvalWriter;
    return 0;
}

// Without a selected context the set-up calls record nothing and fail with 33832.
extern "C" {

XFRM_API uint16_t EVINITEVAL(uint16_t, uint16_t, uint16_t) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    g->scratchStore = dw.createScratch(0, 0, 0, 0, 0);
    return g->scratchStore == 0 ? 4 : 0;
}

XFRM_API uint16_t EVSHUTDOWNEVAL(uint16_t) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    if (dw.destroyScratch(g->scratchStore, 0) != 0) return 4;
    g->scratchStore = 0;
    return 0;
}

XFRM_API uint16_t EVCLEANUP(void) { return EVKILLSYMBOLTABLE(); }

XFRM_API uint16_t EVSETUPFORSCALARS(void) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    return ResetEvaluationState(g, 0, 0);
}

XFRM_API uint16_t EVSETUPFORDW(uint16_t columns, uint16_t rows, DwHandle worksheet) {
    return EVSETUPFORDW32(columns, rows, worksheet);
}

XFRM_API uint16_t EVSETUPFORDW32(uint16_t columns, uint32_t rows, DwHandle worksheet) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    if (worksheet == 0)
        return Fail(g, ErrorClass::EvaluatorFailure, kErrBadWorksheetHandle, nullptr);
    if (rows > DW_MAX_ROWS_WIDE)
        return Fail(g, ErrorClass::EvaluatorFailure, kErrBadValue, "EVSETUPFORDW32");
    g->worksheetHandle = worksheet; // before the reset, which keeps it
    if (uint16_t status = ResetEvaluationState(g, columns, rows)) return status;
    g->lvalWriter = EVPUTLVALINDW;
    return 0;
}

XFRM_API uint16_t EVSETLVALFUNC(LvalWriter writer) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    g->lvalWriter = writer;
    return 0;
}

XFRM_API uint16_t EVSETTRACEFUNC(TraceCallback callback) {
    EvalGlobals *g = currentContext;
    if (!g) return kErrNoContext;
    // Callable handles are plain function pointers here: releasing one needs nothing.
    g->traceCallback = callback;
    return 0;
}

} // extern "C"
