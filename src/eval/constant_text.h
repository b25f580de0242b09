// The text of a constant node for expression printing, registered with printing at load.
#pragma once

#include "errors/expr_print.h"

// Writes constant node through write: a text constant as written with its closing quote
// (in parentheses too), a single number in general form with 10 decimals (dump: fixed with
// three decimals), any other value as "{range(N)}".
void PrintConstant(const ExprNode *node, bool dump, PieceWriter write, void *sink);
