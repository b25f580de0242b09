// Statement records: building them as the statement grammar reduces, joining texts and
// sequences, and freeing a program's records.
#include "language/statement_records.h"

#include <cstdlib>
#include <cstring>

#include "errors/error_record.h"
#include "language/parse_buffer.h"
#include "language/tree.h"
#include "support/heap.h"

// Builds the structure of a parsed program. Each new record goes on g's allNext list, through
// which all are later freed, while next, bodyStmt and the other links only describe how statements
// nest and follow. A record starts out as a top-level statement and loses that standing once a
// builder or a join takes it in as a part. A failed allocation sets a flag in statementState that
// makes later builds and joins return null before they touch their operands.
StatementParseState statementState = {nullptr, 1, false, false};

namespace {

bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void markInner(StmtRecord *record) {
    if (record) record->isInner = 1;
}

int32_t stretchLength(const StmtRecord *record) {
    StrList lines = nullptr;
    GetParseBuff(&lines);
    if (!lines || !record) return 0;
    int32_t length = GetParseBuffSize(lines, &record->loc);
    return length > 0 ? length : 0;
}

void appendStretch(char *text, const StmtRecord *record) {
    if (record) AppendStringWithParseStr(text, &record->loc);
}

// The range assignment of a loop without white space: N=data(a,b[,c]) or N={list}.
char *buildRangeAssignment(uint16_t type, const StmtRecord *start, const StmtRecord *limit,
                           const StmtRecord *step) {
    const char *name = MakeUniqueName();
    // The sizeof counts the terminator and the punctuation of the longer form, so the total also
    // covers the braces of a list.
    std::size_t size = std::strlen(name) + sizeof "=data(,,)" + stretchLength(start) +
                       stretchLength(limit) + stretchLength(step);
    auto *text = LibNew<char>(size);
    if (!text) return nullptr;
    std::strcat(text, name);
    if (type == STATEMENT_COUNTED_LOOP) {
        std::strcat(text, "=data(");
        appendStretch(text, start);
        std::strcat(text, ",");
        appendStretch(text, limit);
        if (step) {
            std::strcat(text, ",");
            appendStretch(text, step);
        }
        std::strcat(text, ")");
    } else {
        std::strcat(text, "={");
        appendStretch(text, start);
        std::strcat(text, "}");
    }
    // Squeezes in place, since out never gets ahead of in: with the name _7, a start of 1 and a
    // limit of n + 1, the text ends as _7=data(1,n+1).
    char *out = text;
    for (const char *in = text; *in; ++in)
        if (!isWhiteSpace(*in)) *out++ = *in;
    *out = '\0';
    return text;
}

void noteAllocationFailure(EvalGlobals *g) {
    statementState.allocationFailed = true;
    Fail(g, ErrorClass::ParseFailure, kErrOutOfMemory, nullptr);
}

} // namespace

StmtRecord *MakeStatement(EvalGlobals *g, uint16_t type, StmtRecord *a, StmtRecord *b,
                          StmtRecord *c, StmtRecord *d, StmtRecord *e) {
    if (statementState.allocationFailed) return nullptr;
    auto *record = LibNew<StmtRecord>();
    if (!record) {
        noteAllocationFailure(g);
        return nullptr;
    }
    switch (type) {
    // The scanner reuses one token record for word after word, so a text must be copied out of it
    // here.
    case STATEMENT_TEXT:
        *record = *a;
        record->genText = nullptr;
        break;
    case STATEMENT_IF:
        record->condStmt = a;
        record->bodyStmt = b;
        markInner(a);
        markInner(b);
        break;
    case STATEMENT_IF_ELSE:
        record->condStmt = a;
        record->bodyStmt = b;
        record->elseStmt = c;
        markInner(a);
        markInner(b);
        markInner(c);
        break;
    case STATEMENT_COUNTED_LOOP:
    case STATEMENT_LIST_LOOP:
        // The start or list survives only as part of this text; no field of the loop points to b.
        record->genText = buildRangeAssignment(type, b, c, d);
        if (!record->genText) {
            // The record is not on g's list yet, so FreeStatementRecords would not find it.
            LibFree(record);
            noteAllocationFailure(g);
            return nullptr;
        }
        record->loc = a->loc;
        record->limitStmt = c;
        record->stepStmt = d;
        record->bodyStmt = e;
        markInner(a);
        markInner(b);
        markInner(c);
        markInner(d);
        markInner(e);
        break;
    }
    if (g->stmtListTail)
        g->stmtListTail->allNext = record;
    else
        g->stmtListHead = record;
    g->stmtListTail = record;
    record->type = type;
    record->number = statementState.counter++;
    record->next = nullptr;
    record->allNext = nullptr;
    record->isInner = 0;
    record->parsedNumber = 0;
    return record;
}

StmtRecord *JoinStatements(StmtRecord *a, StmtRecord *b) {
    if (statementState.allocationFailed) return nullptr;
    // The merged stretch keeps whatever lies between the two: texts at offsets 0 to 3 and 5 to 8
    // of one line become 0 to 8. Marked inner, b stays on the allNext list to be freed but is no
    // longer a statement of its own.
    if (a->type == STATEMENT_TEXT && b->type == STATEMENT_TEXT && !a->next && !b->next) {
        a->loc.endLine = b->loc.endLine;
        a->loc.endOffset = b->loc.endOffset;
        b->isInner = 1;
        return a;
    }
    StmtRecord *last = a;
    while (last->next) last = last->next;
    last->next = b;
    b->isInner = 1;
    return a;
}

void FreeStatementRecords(EvalGlobals *g) {
    // The walk along allNext also reaches inner and merged records, so there is no need to descend
    // into bodies.
    StmtRecord *record = g->stmtListHead;
    while (record) {
        StmtRecord *following = record->allNext;
        LibFree(record->genText);
        std::free(record->cache); // not from the library's heap: see the executor
        LibFree(record);
        record = following;
    }
    g->stmtListHead = nullptr;
    g->stmtListTail = nullptr;
}
