// Running a transform: scan and parse the whole text into statement records first, then
// execute the top-level statements in order, then free the records.
#include "language/statement_program.h"

#include <algorithm>
#include <cstring>

#include "errors/error_record.h"
#include "language/parse_buffer.h"
#include "language/statement_executor.h"
#include "language/statement_parser.h"
#include "language/statement_records.h"
#include "language/statement_scanner.h"
#include "support/heap.h"

namespace {

bool isEmptyTransform(StrList lines) {
    return !lines || !lines[0] || (lines[0][0] == '\0' && !lines[1]);
}

// The whole text: from line 0, offset 0 to the end of the last line.
StringLoc wholeText(StrList lines) {
    uint16_t last = 0;
    while (last < UINT16_MAX && lines[last + 1]) ++last;
    std::size_t length = std::min<std::size_t>(std::strlen(lines[last]), UINT16_MAX);
    return {0, 0, last, static_cast<uint16_t>(length)};
}

// The parse buffer, region and position of whoever ran before: the caller's lines are
// not to be read once the run is over.
struct SavedParseState {
    StrList lines;
    StringLoc region;
    uint16_t line, offset;
};
SavedParseState saveParseState() {
    SavedParseState saved = {};
    GetParseBuff(&saved.lines);
    EVGetParseStringLoc(&saved.region);
    EVGetCurrentLineAndOffset(&saved.line, &saved.offset);
    return saved;
}
void restoreParseState(const SavedParseState &saved) {
    RestoreParseBuff(saved.lines);
    EVSetParseStringLoc(&saved.region);
    EVSetCurrentLineAndOffset(static_cast<int16_t>(saved.line), static_cast<int16_t>(saved.offset));
}

uint16_t parseAndExecute(EvalGlobals *g, StrList lines) {
    if (uint16_t status = ParseStatementText(g, lines)) return status;
    statementState.counter = 1;
    nextScratchColumn = 0; // the run's only reset: later statements keep earlier columns
    uint16_t status = 0;
    for (StmtRecord *record = g->stmtListHead; record && status == 0; record = record->allNext)
        if (!record->isInner) status = ExecuteStatement(g, record);
    FreeStatementRecords(g);
    return status;
}

} // namespace

uint16_t ParseStatementText(EvalGlobals *g, StrList lines) {
    g->stmtListHead = nullptr;
    g->stmtListTail = nullptr;
    EVSetParseBuff(lines);
    StringLoc region = wholeText(lines);
    EVSetParseStringLoc(&region);
    EVSetCurrentLineAndOffset(0, 0);
    NormalizeSeparators();
    statementState.token = static_cast<StmtRecord *>(LibAlloc(sizeof(StmtRecord)));
    if (!statementState.token)
        return static_cast<uint16_t>(FlagError(g, ERROR_PARSE, kErrOutOfMemory, nullptr));
    statementState.counter = 1; // numbers stay in 16 bits however many parses failed
    statementState.allocationFailed = false;
    statementState.wordEndedAtEquals = false;
    uint16_t result = ParseStatementProgram(g);
    LibFree(statementState.token);
    statementState.token = nullptr;
    if (g->errorClass == 0 && result == 0) return 0;
    FreeStatementRecords(g);
    return g->errorClass ? static_cast<uint16_t>(g->errorClass) : result;
}

uint16_t RunTransformText(EvalGlobals *g, StrList lines) {
    if (isEmptyTransform(lines)) {
        FlagError(g, ERROR_PARSE, kErrNoTransform, nullptr);
        return kErrNoTransform;
    }
    // A stale error would read as a failed parse; the statements' own evaluations do not
    // go through a driver, so the run starts what a driver's run starts.
    ClearError(g);
    g->tooComplex = 0;
    g->traceDepth = 0;
    g->fpError = 0;
    SavedParseState saved = saveParseState();
    uint16_t status = parseAndExecute(g, lines);
    restoreParseState(saved);
    return status;
}

extern "C" {

XFRM_API uint16_t ExecuteTransformText(StrList lines) {
    return RunTransformText(currentContext, lines);
}

} // extern "C"
