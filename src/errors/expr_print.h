// Expression printing's one hook upward: the value layer writes constants, so printing
// needs no knowledge of cells or ranges.
#pragma once

#include <cstddef>

#include "xfrm.h"

// Where a constant's pieces go: the printer's sink and one piece of text.
using PieceWriter = void (*)(void *sink, const char *text, std::size_t length);

// Writes the text of constant node through write (dump: EVPRINTEXPR's form).
using ConstantPrinter = void (*)(const ExprNode *node, bool dump, PieceWriter write, void *sink);

// Registers the writer of constants; until one is registered a constant prints as "?".
void SetConstantPrinter(ConstantPrinter printer);
