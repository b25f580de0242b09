// Statement records of the statement language (if and for around text stretches), the
// state shared while one program is scanned and parsed, and the record builders.
#pragma once

#include <cstdint>

#include "state/globals.h"

enum StatementType : uint16_t {
    STATEMENT_TEXT = 1,         // a stretch of expression text
    STATEMENT_IF = 2,           // if condition then ... end if
    STATEMENT_IF_ELSE = 3,      // if condition then ... else ... end if
    STATEMENT_COUNTED_LOOP = 4, // for v = a to b [step c] do ... end for
    STATEMENT_LIST_LOOP = 5,    // for v in list do ... end for
};

struct StatementCache;

struct StmtRecord {
    uint16_t type;         // StatementType
    uint16_t isInner;      // part of another record or sequence
    uint16_t number;       // unique within one program
    StmtRecord *limitStmt; // counted loop: the upper bound's text
    StmtRecord *stepStmt;  // counted loop: the step's text, or null
    StmtRecord *condStmt;  // if: the condition's text
    StmtRecord *bodyStmt;  // if: the then-part; loop: the body
    StmtRecord *elseStmt;  // if-else: the else-part
    StmtRecord *next;      // the next statement of the same sequence
    StmtRecord *allNext;   // the next record in creation order
    StringLoc loc;         // text: the stretch; loop: the loop variable's word; if: zero
    char *genText;         // loop: the range assignment; if: the condition variable's name
    uint16_t parsedNumber; // 0 until the text has been parsed, then `number`
    StatementCache *cache; // what the executor keeps between passes, or null
};

// What a statement keeps between its passes while the symbol table stays the same
// (SymbolTableVersion): the symbols of its number in table order, which of them the
// analyzer has accepted, and one looked-up variable (a loop's variable).
struct StatementCache {
    static constexpr uint16_t kSymbols = 16;
    uint32_t version;              // the table's version when the list was made; 0 = none
    uint16_t count;                // entries of the list; more than kSymbols: no list
    SymbolEntry *symbols[kSymbols];
    uint32_t analysedAt[kSymbols]; // the version at which the analyzer accepted it, or 0
    bool firstOfName[kSymbols];    // a look-up of its name finds it
    bool smallTrees[kSymbols];     // its trees have few nodes (kSmallTree)
    SymbolEntry *named;            // the looked-up variable, or null when there is none
    uint32_t namedAt;              // the version of that look-up, or 0
};

// Library-wide: one program is scanned and parsed at a time, and a parse never yields.
struct StatementParseState {
    StmtRecord *token;      // the scanner's token record, allocated for each program run
    uint16_t counter;       // the next statement number; 1 at load
    bool allocationFailed;  // a record or a generated text found no memory
    bool wordEndedAtEquals; // the last word ended before an "=", which comes next
};
extern StatementParseState statementState;

// A new record of `type` appended to g's list of all records, numbered from the counter.
// Text (a = a token record, copied); if (a = condition, b = then-part, c = else-part);
// loops (a = the variable's word, b = start or list, c = limit, d = step or null, e = body,
// with the range assignment built into genText). Null once an allocation has failed;
// the first failure records (1, 33794).
StmtRecord *MakeStatement(EvalGlobals *g, uint16_t type, StmtRecord *a, StmtRecord *b,
                          StmtRecord *c, StmtRecord *d, StmtRecord *e);
// Two texts without successors merge into a's stretch; otherwise b goes to the end of a's
// sequence. Returns a; null once an allocation has failed.
StmtRecord *JoinStatements(StmtRecord *a, StmtRecord *b);

// Frees every record of g's list with its generated text; the list is empty afterwards.
void FreeStatementRecords(EvalGlobals *g);
