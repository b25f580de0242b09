// Generators: data, gaussian, random.
#include "builtins/handlers.h"
#include "builtins/pending.h"

uint16_t BuiltinData(ExprNode *) { return RefuseBuiltin("data"); }
uint16_t BuiltinGaussian(ExprNode *) { return RefuseBuiltin("gaussian"); }
uint16_t BuiltinRandom(ExprNode *) { return RefuseBuiltin("random"); }
