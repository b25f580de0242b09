// Range statistics.
#include "builtins/handlers.h"
#include "builtins/pending.h"

uint16_t BuiltinArea(ExprNode *) { return RefuseBuiltin("area"); }
uint16_t BuiltinAvg(ExprNode *) { return RefuseBuiltin("avg"); }
uint16_t BuiltinCount(ExprNode *) { return RefuseBuiltin("count"); }
uint16_t BuiltinDiff(ExprNode *) { return RefuseBuiltin("diff"); }
uint16_t BuiltinDist(ExprNode *) { return RefuseBuiltin("dist"); }
uint16_t BuiltinPartDist(ExprNode *) { return RefuseBuiltin("partdist"); }
uint16_t BuiltinMax(ExprNode *) { return RefuseBuiltin("max"); }
uint16_t BuiltinMean(ExprNode *) { return RefuseBuiltin("mean"); }
uint16_t BuiltinMin(ExprNode *) { return RefuseBuiltin("min"); }
uint16_t BuiltinMissing(ExprNode *) { return RefuseBuiltin("missing"); }
uint16_t BuiltinNth(ExprNode *) { return RefuseBuiltin("nth"); }
uint16_t BuiltinRunavg(ExprNode *) { return RefuseBuiltin("runavg"); }
uint16_t BuiltinSize(ExprNode *) { return RefuseBuiltin("size"); }
uint16_t BuiltinStddev(ExprNode *) { return RefuseBuiltin("stddev"); }
uint16_t BuiltinStderr(ExprNode *) { return RefuseBuiltin("stderr"); }
uint16_t BuiltinSum(ExprNode *) { return RefuseBuiltin("sum"); }
uint16_t BuiltinTotal(ExprNode *) { return RefuseBuiltin("total"); }
