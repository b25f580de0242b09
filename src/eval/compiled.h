// Compiled evaluation: a tree of arithmetic over worksheet columns and numbers run as one
// flat program over blocks of rows, straight on the worksheet library's column memory,
// with the element-by-element rules for every block that holds anything unusual.
#pragma once

#include <cstdint>

#include "state/globals.h"

// Evaluates `node` as a compiled program when it is the root of such a tree and nothing
// traces: true with the status in *status, the node's value, every intermediate value,
// fpError and the floating-point flags left exactly as the recursive walk leaves them
// (the intermediate values are stored when someone looks: StorePendingValues).
// False, with nothing done, for any other node: the caller walks it.
bool EvaluateCompiled(EvalGlobals *g, ExprNode *node, uint16_t *status);

// The intermediate values of compiled programs are stored when someone looks: the value
// exports call this first; a write to a store the programs read or keep values in brings
// them up to date through the worksheet library's write hook.
void StorePendingValues();

// Blocks run since the library was loaded: straight (`fast`, of them `register` ones on
// the register machine) and element by element.
struct CompiledCounts {
    uint64_t programs;
    uint64_t fastBlocks;
    uint64_t elementBlocks;
    uint64_t registerBlocks;
};
CompiledCounts GetCompiledCounts();
