// Block functions: cell, col, block, makeblock, blockwidth, blockheight, subblock.
#include "builtins/handlers.h"
#include "builtins/pending.h"

uint16_t BuiltinCell(ExprNode *) { return RefuseBuiltin("cell"); }
uint16_t BuiltinCol(ExprNode *) { return RefuseBuiltin("col"); }
uint16_t BuiltinBlock(ExprNode *) { return RefuseBuiltin("block"); }
uint16_t BuiltinMakeBlock(ExprNode *) { return RefuseBuiltin("makeblock"); }
uint16_t BuiltinBlockWidth(ExprNode *) { return RefuseBuiltin("blockwidth"); }
uint16_t BuiltinBlockHeight(ExprNode *) { return RefuseBuiltin("blockheight"); }
uint16_t BuiltinSubBlock(ExprNode *) { return RefuseBuiltin("subblock"); }
