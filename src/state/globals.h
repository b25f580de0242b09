// The evaluation state of one client (EvalGlobals), the context table, the library-wide
// values that sit beside it and the list of the rest of the library-wide state, and the
// scope that keeps the current selection.
#pragma once

#include <cstdint>

#include "xfrm.h"

struct StmtRecord; // statement language

struct EvalGlobals {
    uint16_t contextId;         // 1..4; 0 = slot free
    uint16_t ownerInstance;     // the client that opened the context
    WindowHandle editWindow;    // the editor's edit control
    WindowHandle worksheetWindow; // the host worksheet window (private size queries)
    uint16_t textModified;      // editor text or unit changed since loaded or saved
    DwHandle scratchStore;      // scratch store of the worksheet library
    uint16_t trigUnits;         // 90 degrees, 100 grads, 314 radians
    uint16_t watchEnabled;      // editor's Watch option
    uint16_t singleStepEnabled; // editor's Single-Step option
    uint16_t editTextHandle;    // buffer holding the editor's text
    char fileName[65];          // the transform file's name
    int16_t editorRect[4];      // left, top, right, bottom
    uint16_t editorMaximized;
    WindowHandle traceWindow;   // the open trace dialog, 0 = none
    void *traceDialogProc;      // callable handle of the trace dialog procedure
    uint16_t traceStepFlag;     // trace dialog step/run state
    uint16_t traceCancelFlag;   // set when the user cancels or closes the trace dialog
    SymbolEntry *symbolHead;
    SymbolEntry *symbolTail;
    SymbolEntry *analysedSymbol; // the symbol the analyzer is checking
    DwHandle worksheetHandle;    // host worksheet given to EVSETUPFORDW; 0 = none
    int16_t errorClass;          // ErrorRecord: class ...
    uint16_t errorCode;          // ... code ...
    const char *argText;         // ... null or argBuffer
    LvalWriter lvalWriter;       // registered left-value writer
    long double trigFactor;      // radians per angle unit
    uint16_t tooComplex;         // set when the stack guard trips
    SymbolEntry *currentSymbol;  // the symbol being evaluated
    int16_t traceDepth;          // node nesting depth for the trace callback
    uint16_t evaluatedCount;     // roots with a left-hand side met by the last evaluate-all
    StmtRecord *stmtListHead;    // statement program being run
    StmtRecord *stmtListTail;
    int16_t fpError;             // last floating-point error
    char argBuffer[80];          // ErrorRecord: argument text
    uint16_t savedModified;      // textModified when the editor stored its text
    uint16_t savedTrigUnits;     // trigUnits at the same moment
    uint16_t traceFrequency;     // one trace callback per this many stored values
    uint32_t traceCount;         // values stored since the last node entry
    TraceCallback traceCallback; // null = no tracing
    uint16_t traceDetail;        // TRACE_EVERY_NODE, or TRACE_PROGRESS: stop answers only
};

constexpr int kContextSlots = 4;

// Library-wide values, shared by all contexts.
extern EvalGlobals contextTable[kContextSlots];
extern EvalGlobals *currentContext;
extern uint16_t columnLimit;       // worksheet columns given to EVSETUPFORDW
extern uint32_t rowLimit;          // worksheet rows given to EVSETUPFORDW32
extern uint32_t nextScratchColumn; // next free column of the scratch store (wide: no wrap)
extern uint16_t ownInstance;       // the library's own module (message table, dialogs)
extern uint16_t stringModule;      // module that supplies all texts

// The rest of the library-wide state: one record (or one value) per file, private to the
// file that owns it, each shared by all contexts.
//   language/lexer.cpp              LexerState lexer: token text, pushback, last character
//   language/parse_buffer.cpp       ParseBufferState parse: lines, region, place, line offset
//   language/parse_nodes.cpp        pendingHead: argument cells of the parse in progress
//   language/statement_records.cpp  StatementParseState statementState: the statement parse
//   language/symbols.cpp            appendMode: where new symbols go; SymbolTableChanges
//                                   symbolTableChanges: the table's version
//   language/statement_executor.cpp StatementCaching caching: whose kept analyses hold
//   language/tree.cpp               UniqueNameState uniqueNames: generated variable names
//   eval/analyzer.cpp               clearingSwitch: the analyzer's value clearing
//   eval/values.cpp                 sharedCell: the cell that reading calls fill
//   eval/evaluator.cpp              FastPathSwitch fastPaths: the scalar pass, on or off
//   eval/compiled.cpp               CompiledCounts totals: programs and blocks run compiled;
//                                   PendingState pending: values stored when someone looks
//   builtins/generators.cpp         GeneratorState generators: seeds and the shuffle
//   builtins/fperror.cpp            openGuards: floating-point guards begun, not yet ended
//   errors/error_record.cpp         parseErrorLocation; ErrorTextState errorTexts
//   errors/expr_print.cpp           pieceBuffer: the printer's number text
//   tools/editor_dialog.cpp         ToolsState tools: edit class, use count, file dialogs
//   tools/trace_dialog.cpp          tick: the trace animation's frame
//   tools/transform_file.cpp        TagList tagList: the accepted file tags
//   frame/contexts.cpp              saveQuestion: the editor's question at close
//   support/heap.cpp                HeapState heap: live blocks, the failure hook
//   support/messagebox.cpp          MessageBoxState boxes: string modules, threshold
//   support/intl.cpp                IntlSettings settings; Catalog catalogs[]
//   support/diagnostics.cpp         DiagnosticSwitches switches: development switches
//   support/version.cpp             ReportedVersion lastReported
//   support/edit_text.cpp           buffers: the edit-text handles
//   imports/dwimports.cpp           DwImports dw: the worksheet library's operations

// Keeps the selection across a scope: puts back the context that was current when it
// began. Boxes, dialogs and the trace callback run message loops in which another client
// may select its own context; the form with g also selects g for the scope.
class ContextScope {
public:
    ContextScope() : saved_(currentContext) {}
    explicit ContextScope(EvalGlobals *g) : saved_(currentContext) { currentContext = g; }
    ~ContextScope() { currentContext = saved_; }
    ContextScope(const ContextScope &) = delete;
    ContextScope &operator=(const ContextScope &) = delete;

private:
    EvalGlobals *saved_;
};

// f() with g selected, the selection put back afterwards.
template <typename F>
auto InContext(EvalGlobals *g, F f) {
    ContextScope selected(g);
    return f();
}

// The reset behind EVSETUPFORSCALARS and EVSETUPFORDW. Returns 0.
uint16_t ResetEvaluationState(EvalGlobals *g, uint16_t columns, uint32_t rows);

// The writer that does nothing and returns 0.
uint16_t NullLvalWriter(SymbolEntry *symbol);

// Closes every open context of one owner; 0 or the first failing close's result.
uint16_t CloseContextsOfOwner(uint16_t owner);

// The editor's save question asked when a context closes: 0, or 33825 when the user
// cancels. The editor registers it; until then the answer is 0.
using SaveQuestion = uint16_t (*)(uint16_t contextId);
void SetSaveQuestion(SaveQuestion question);
uint16_t AskSaveQuestion(uint16_t contextId);
