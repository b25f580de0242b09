// Selection, search, interpolation and sorting.
#include "builtins/handlers.h"
#include "builtins/pending.h"

uint16_t BuiltinHistogram(ExprNode *) { return RefuseBuiltin("histogram"); }
uint16_t BuiltinIf(ExprNode *) { return RefuseBuiltin("if"); }
uint16_t BuiltinInterpolate(ExprNode *) { return RefuseBuiltin("interpolate"); }
uint16_t BuiltinLookup(ExprNode *) { return RefuseBuiltin("lookup"); }
uint16_t BuiltinPolynomial(ExprNode *) { return RefuseBuiltin("polynomial"); }
uint16_t BuiltinSort(ExprNode *) { return RefuseBuiltin("sort"); }
