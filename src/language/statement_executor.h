// The statement executor: runs statement records, parsing each text when it is first
// reached, evaluating if conditions and loop ranges through generated variables, and the
// symbol passes that tie symbols to the statement that made them.
#pragma once

#include <cstdint>

#include "state/globals.h"
#include "language/statement_records.h"

// Runs S and the statements that follow it in its sequence; 0 or the first failing status
// (a parse result, an error class, or a symbol look-up's code).
uint16_t ExecuteStatement(EvalGlobals *g, StmtRecord *S);

// Evaluates an if condition as a generated variable (its name into *nameOut). 0; 1 after
// recording (1, 33836) for a condition without a comparison, (1, 33803) for one too long
// to assign, (1, 33837) for one that does not parse or is not a scalar, (1, 33794); or the
// status of its evaluation.
uint16_t EvaluateCondition(EvalGlobals *g, const StmtRecord *C, long double *value,
                           char **nameOut);
// Assigns text to a fresh name, parses and evaluates it (nameOut: a copy of the name,
// when given). 0, 1 after recording (1, 33803) when the assignment is too long, or the
// failing parse or evaluation status.
uint16_t EvaluateTempExpression(EvalGlobals *g, const char *text, long double *value,
                                char **nameOut);
// Evaluates the named variable without setting the scratch allocator back, and gives its
// scalar value. 0; the analysis's or evaluation's status; 1 after recording (1, 33803)
// when the value is not a scalar; 0xFFFF (-1) after the parameter box for a null pointer.
uint16_t EvaluateSymbol(EvalGlobals *g, const char *name, long double *value);

// 1 if text holds a comparison (">=", "<=", "<>", ">", "<" or "="), else 0; 0 after the
// parameter box for null.
uint16_t HasCompareSymbol(const char *text);
// A heap copy of text cut at the first delimiter into *out. 0; 1 after recording
// (1, 33794) with *out null; -1 after the parameter box for a null pointer.
int16_t CreateLeftHandSideStr(EvalGlobals *g, const char *text, const char *delimiter,
                              char **out);

// Gives every variable and user function without a statement number the number n.
void TagStatementSymbols(EvalGlobals *g, uint16_t n);
// Analyses the functions of statement n and evaluates its variables that its execution
// has not yet dealt with (no 0x1000). 0 or the first failing status.
uint16_t EvaluateStatementSymbols(EvalGlobals *g, uint16_t n);

enum StatementMarkMode : uint16_t {
    MARK_CLEAR = 0,    // take 0x1000 off statement n's variables
    MARK_EVALUATE = 1, // evaluate those not yet evaluated, then give them 0x1000
};
uint16_t MarkStatementSymbols(EvalGlobals *g, uint16_t n, StatementMarkMode mode);

// For the length of one program run: its statements keep their symbol lists and
// analyses between passes (StatementCache) while nothing they depend on changes. Off when
// the fast paths are switched off or when host code runs inside the evaluation (a trace
// callback that sees every node, a left-value writer of the host's), since that code may
// change the symbols behind the library's back.
class StatementCachingScope {
public:
    explicit StatementCachingScope(EvalGlobals *g);
    ~StatementCachingScope();
    StatementCachingScope(const StatementCachingScope &) = delete;
    StatementCachingScope &operator=(const StatementCachingScope &) = delete;

private:
    EvalGlobals *savedContext_;
    uint32_t savedVersion_;
};
