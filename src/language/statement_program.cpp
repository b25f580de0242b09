// Running a transform: scan and parse the whole text into statement records first, then
// execute the top-level statements in order, then free the records.
#include "language/statement_program.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/fperror.h"
#include "errors/error_record.h"
#include "eval/analyzer.h"
#include "eval/reference_cycles.h"
#include "eval/drivers.h"
#include "language/error_places.h"
#include "language/parse_buffer.h"
#include "language/parser.h"
#include "language/statement_executor.h"
#include "language/statement_parser.h"
#include "language/statement_records.h"
#include "language/statement_scanner.h"
#include "language/symbols.h"
#include "language/tree.h"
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

// Puts back the parse buffer, region and position of whoever ran before when the scope
// ends: the run's lines are not to be read once it is over.
class ParseStateScope {
public:
    ParseStateScope() {
        GetParseBuff(&lines_);
        EVGetParseStringLoc(&region_);
        EVGetCurrentLineAndOffset(&line_, &offset_);
    }
    ~ParseStateScope() {
        RestoreParseBuff(lines_);
        EVSetParseStringLoc(&region_);
        EVSetCurrentLineAndOffset(static_cast<int16_t>(line_), static_cast<int16_t>(offset_));
    }
    ParseStateScope(const ParseStateScope &) = delete;
    ParseStateScope &operator=(const ParseStateScope &) = delete;

private:
    StrList lines_ = nullptr;
    StringLoc region_ = {};
    uint16_t line_ = 0, offset_ = 0;
};

uint16_t parseAndExecute(EvalGlobals *g, StrList lines) {
    if (uint16_t status = ParseStatementText(g, lines)) return status;
    statementState.counter = 1;
    nextScratchColumn = 0; // the run's only reset: later statements keep earlier columns
    StatementCachingScope keep(g);
    uint16_t status = 0;
    for (StmtRecord *record = g->stmtListHead; record && status == 0; record = record->allNext)
        if (!record->isInner) status = ExecuteStatement(g, record);
    FreeStatementRecords(g);
    return status;
}

// ---- Checking without running ----

struct CheckRun {
    EvalGlobals *g;
    CheckReport report;
    void *user;
    uint16_t errors;
};

// Hands the recorded error to the host and clears it, so that checking goes on.
void reportCheckError(CheckRun &run, bool placed) {
    ++run.errors;
    if (run.report) run.report(placed ? 1 : 0, run.user);
    ClearError(run.g);
}

void checkCondition(CheckRun &run, const StmtRecord *S) {
    EvalGlobals *g = run.g;
    const StringLoc &loc = S->condStmt->loc;
    StrList lines = nullptr;
    GetParseBuff(&lines);
    int32_t length = lines ? GetParseBuffSize(lines, &loc) : 0;
    LibPtr<char[]> owned(LibNew<char>(static_cast<std::size_t>(length > 0 ? length : 0) + 1));
    char *text = owned.get();
    if (!text) {
        Fail(g, ErrorClass::ParseFailure, kErrOutOfMemory, nullptr);
        reportCheckError(run, false);
        return;
    }
    AppendStringWithParseStr(text, &loc);
    RecordParseErrorLocation(loc.startLine, loc.startOffset);
    if (!HasCompareSymbol(text)) {
        Fail(g, ErrorClass::ParseFailure, kErrIfCondition, CurrentParseLineText());
        reportCheckError(run, true);
    } else {
        std::size_t size = std::strlen(text) + 16;
        LibPtr<char[]> assignment(LibNew<char>(size));
        if (!assignment) {
            Fail(g, ErrorClass::ParseFailure, kErrOutOfMemory, nullptr);
            reportCheckError(run, false);
        } else {
            const char *name = MakeUniqueName();
            std::snprintf(assignment.get(), size, "%s=%s", name, text);
            if (ParseText(g, assignment.get()) != 0) {
                if (g->errorCode == kErrSyntax) { // the user's line, not the made text
                    PlaceInStretch(loc, std::strlen(name) + 1);
                    Fail(g, ErrorClass::ParseFailure, kErrSyntax, CurrentParseLineText());
                }
                reportCheckError(run, true);
            }
            TagStatementSymbols(g, S->number);
        }
    }
}

void checkSequence(CheckRun &run, const StmtRecord *S);

void checkLoop(CheckRun &run, const StmtRecord *S) {
    EvalGlobals *g = run.g;
    char *variable = EVCreateStrFromStringLoc(&S->loc);
    if (!variable) {
        Fail(g, ErrorClass::ParseFailure, kErrOutOfMemory, nullptr);
        reportCheckError(run, false);
        return;
    }
    RecordParseErrorLocation(S->loc.startLine, S->loc.startOffset);
    SymbolEntry *existing = nullptr;
    if (GetSymbol(g, variable, SYMBOL_VARIABLE, &existing, 0) == 0) {
        Fail(g, ErrorClass::ParseFailure, kErrAlreadyDefined, variable);
        reportCheckError(run, true);
    } else {
        if (ParseText(g, S->genText) != 0) reportCheckError(run, true);
        TagStatementSymbols(g, S->number);
        // The loop defines its variable when it runs; the analyzer must see it defined.
        if (SetVariable(run.g, variable, 0) != 0) reportCheckError(run, false);
        else if (GetSymbol(g, variable, SYMBOL_VARIABLE, &existing, 0) == 0) existing->code = S->number;
    }
    FreeParseStr(variable);
    checkSequence(run, S->bodyStmt);
}

// A text stretch; after a syntax error parsing goes on from the next line, so that one
// check finds the syntax errors of many lines.
void checkText(CheckRun &run, const StmtRecord *S) {
    StringLoc loc = S->loc;
    while (EVParseLines(run.g, &loc) != 0) {
        bool syntax = run.g->errorCode == kErrSyntax;
        reportCheckError(run, true);
        if (!syntax) break;
        uint16_t next = static_cast<uint16_t>(parseErrorLocation.line - GetParseLineOffset() + 1);
        if (next <= loc.startLine || next > loc.endLine) break;
        loc.startLine = next;
        loc.startOffset = 0;
    }
    TagStatementSymbols(run.g, S->number);
}

void checkSequence(CheckRun &run, const StmtRecord *S) {
    for (; S; S = S->next) {
        switch (S->type) {
        case STATEMENT_TEXT:
            checkText(run, S);
            break;
        case STATEMENT_IF:
        case STATEMENT_IF_ELSE:
            checkCondition(run, S);
            checkSequence(run, S->bodyStmt);
            if (S->type == STATEMENT_IF_ELSE) checkSequence(run, S->elseStmt);
            break;
        case STATEMENT_COUNTED_LOOP:
        case STATEMENT_LIST_LOOP:
            checkLoop(run, S);
            break;
        }
    }
}

// One analyzer complaint, kept to be reported in the order of the text.
struct Complaint {
    int16_t errorClass;
    uint16_t code;
    std::string text;
    bool placed;
    ParseErrorLocation place;
};

// The analyzer over the whole table. Each symbol is analysed from the statement that
// defined it, so that an error is placed at its use there; every different complaint is
// reported once, in the order of their places.
// Places the error at the start of the statement that defined symbol; false when there is
// none.
bool locateDefinition(EvalGlobals *g, const SymbolEntry *symbol) {
    for (StmtRecord *record = g->stmtListHead; record; record = record->allNext) {
        if (symbol->code != 0 && record->number == symbol->code) {
            const StringLoc &at = record->type == STATEMENT_TEXT ? record->loc
                                  : record->condStmt            ? record->condStmt->loc
                                                                : record->loc;
            RecordParseErrorLocation(at.startLine, at.startOffset);
            return true;
        }
    }
    return false;
}

void checkSymbols(CheckRun &run) {
    EvalGlobals *g = run.g;
    std::vector<Complaint> found;
    for (SymbolEntry *symbol = g->symbolHead; symbol; symbol = symbol->next) {
        bool placed = locateDefinition(g, symbol);
        if (AnalyseSymbol(g, symbol) == 0) continue;
        Complaint complaint{g->errorClass, g->errorCode, g->argText ? g->argText : "", placed,
                            parseErrorLocation};
        ClearError(g);
        bool known = std::any_of(found.begin(), found.end(), [&](const Complaint &c) {
            return c.code == complaint.code && c.text == complaint.text;
        });
        if (!known) found.push_back(std::move(complaint));
    }
    // A cycle through other symbols, which evaluation would refuse, once the rest is sound.
    if (found.empty()) {
        ReferenceCycle cycle = FindReferenceCycle(g);
        if (cycle.referred) {
            bool placed = locateDefinition(g, cycle.referrer);
            PlaceSymbolUse(cycle.referrer, cycle.referred->name);
            found.push_back({static_cast<int16_t>(ErrorClass::AnalyzerFailure), kErrSelfReference,
                             cycle.referred->name, placed, parseErrorLocation});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Complaint &a, const Complaint &b) {
        if (a.placed != b.placed) return !a.placed;
        if (a.place.line != b.place.line) return a.place.line < b.place.line;
        return a.place.column < b.place.column;
    });
    for (const Complaint &c : found) {
        FlagError(g, c.errorClass, c.code, c.text.c_str()); // as it was recorded
        parseErrorLocation = c.place;
        reportCheckError(run, c.placed);
    }
}

} // namespace

uint16_t CheckTransformText(EvalGlobals *g, StrList lines, CheckReport report, void *user) {
    CheckRun run = {g, report, user, 0};
    if (isEmptyTransform(lines)) {
        Fail(g, ErrorClass::ParseFailure, kErrNoTransform, nullptr);
        reportCheckError(run, false);
        return run.errors;
    }
    ClearError(g);
    if (CheckParseLimits(g, lines)) {
        reportCheckError(run, true);
        return run.errors;
    }
    ParseStateScope keepParse;
    SymbolPlacingScope placing;
    if (ParseStatementText(g, lines) != 0) {
        reportCheckError(run, g->errorCode == kErrSyntax || g->errorCode == kErrAlreadyDefined);
    } else {
        for (StmtRecord *record = g->stmtListHead; record; record = record->allNext)
            if (!record->isInner) checkSequence(run, record);
        if (run.errors == 0) checkSymbols(run);
        FreeStatementRecords(g);
    }
    return run.errors;
}

uint16_t ParseStatementText(EvalGlobals *g, StrList lines) {
    g->stmtListHead = nullptr;
    g->stmtListTail = nullptr;
    EVSetParseBuff(lines);
    StringLoc region = wholeText(lines);
    EVSetParseStringLoc(&region);
    EVSetCurrentLineAndOffset(0, 0);
    NormalizeSeparators();
    statementState.token = LibNew<StmtRecord>();
    if (!statementState.token)
        return Fail(g, ErrorClass::ParseFailure, kErrOutOfMemory, nullptr);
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
        Fail(g, ErrorClass::ParseFailure, kErrNoTransform, nullptr);
        return kErrNoTransform;
    }
    // A stale error would read as a failed parse; the statements' own evaluations do not
    // go through a driver, so the run starts what a driver's run starts.
    ClearError(g);
    g->tooComplex = 0;
    g->traceDepth = 0;
    g->fpError = 0;
    if (CheckParseLimits(g, lines)) return ERROR_PARSE;
    ParseStateScope keepParse;
    // One floating-point set-up for the whole run: the many evaluations of a loop then
    // share its signal handler instead of installing their own each time.
    FloatGuard floats;
    SymbolPlacingScope placing;
    return parseAndExecute(g, lines);
}

extern "C" {

XFRM_API uint16_t ExecuteTransformText(StrList lines) {
    return RunTransformText(currentContext, lines);
}

XFRM_API uint16_t EVCHECKTRANSFORMTEXT(StrList lines, CheckReport report, void *user) {
    if (!currentContext) return 0;
    return CheckTransformText(currentContext, lines, report, user);
}

} // extern "C"
