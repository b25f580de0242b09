// The evaluator core: the recursive node evaluation with its stack guard, trace hooks and
// floating-point status check, user-function calls, indexing and tree clearing.
#pragma once

#include <cstdint>

#include "state/globals.h"

// A symbol flag of its own: the symbol's expression is being evaluated, so a reference to
// it now closes a cycle (a = b + 1, b = a + 1).
constexpr uint16_t SYMBOL_IN_EVALUATION = 0x0800;

// Evaluates symbol's expression with the mark above set for the while; a symbol already
// marked records (2, 33800) with its name, as a direct self reference does.
uint16_t EvaluateSymbolExpression(EvalGlobals *g, SymbolEntry *symbol);

// Evaluates a tree and leaves its value in the root's value slot. 0, or the status of
// the failing part (3 for the evaluator's own errors, recorded in g's error record). A
// null node gives 0.
uint16_t EvaluateNode(EvalGlobals *g, ExprNode *node);

// Whether small scalar trees are evaluated in one pass and statements keep their symbol
// lists and analyses (on unless switched off, as the tests do to compare with the walk).
// Either way every value, error, place and floating-point code is the same.
void SetFastPaths(bool on);
bool FastPathsOn();
// The registered left-value writer for symbol, which a left side cell(c, r) given a
// scalar takes the short way (the scalar pass and one put) when the writer is
// EVPUTLVALINDW; the same status, cell and error as the writer.
uint16_t WriteLeftValue(EvalGlobals *g, SymbolEntry *symbol);

// True when no code of the host's can run inside g's evaluations (no trace callback, the
// library's own left-value writer).
bool OnlyLibraryCodeRuns(const EvalGlobals *g);
// Trees the scalar pass has evaluated since the library was loaded.
uint64_t ScalarPassCount();

// The drivers' entry: EvaluateNode with every floating-point exception masked and the
// floating-point signal handled, the caller's floating-point state restored afterwards.
uint16_t EvaluateExpression(EvalGlobals *g, ExprNode *node);

// The exit step of a node: the trace callback's exit call (which may stop the
// evaluation: 3 with 33810), then the nesting depth goes down. Returns the status.
uint16_t LeaveNode(EvalGlobals *g, ExprNode *node, uint16_t status);

// A comparison or logical operator node (kind 135); leaves through no LeaveNode.
uint16_t EvaluateComparison(EvalGlobals *g, ExprNode *node);

// The element of `value` at a 1-based index (negative counts from the end), in the
// shared cell buffer; the missing value for an index that is not a whole number in range.
DwCell *IndexValue(EvalGlobals *g, RangeRef *value, long double index);

// Calls a user function: binds every formal parameter to its evaluated argument,
// evaluates the body and leaves its value in the first argument-list node.
uint16_t CallUserFunction(EvalGlobals *g, SymbolEntry *function, ExprNode *args);

// Clears the values held in a tree before it is evaluated again (guarded like
// EvaluateNode). 0, or 3 after recording.
uint16_t ClearTreeValues(EvalGlobals *g, ExprNode *node);

// Marks a tree's root value empty (for a call, its result slot); constants keep theirs.
void ResetResult(ExprNode *node);

// The stack guard shared by every recursive walk: 0 while enough stack remains, else 3
// after recording 33793 with the name of g's current symbol (once: the trip is sticky in
// tooComplex until a driver clears it).
uint16_t CheckStack(EvalGlobals *g);

// Bytes of stack the guard keeps in reserve below the deepest check.
uint32_t StackGuardMargin();

// Bytes of stack left below the caller's frame (a very large number when unknown).
uintptr_t StackLeft();

// The rules of the operators "/" and "^" on two numbers, as the element loops apply them:
// a zero or missing divisor records 131 in g's fpError; the power's failing cases go
// through the mathematics library's hook.
long double DivideNumbers(EvalGlobals *g, long double a, long double b);
long double PowerOfNumbers(long double a, long double b);
