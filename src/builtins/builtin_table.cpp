// The one built-in table: every row in its fixed order, aliases sharing a handler.
#include "builtins/builtin_table.h"

#include <strings.h>

#include "builtins/handlers.h"

// ORDER BUILTINS: the first three rows are the worksheet functions that may stand on the
// left of an assignment; look-up returns the first matching row.
const BuiltinEntry BuiltinTable[kBuiltinCount + 1] = {
    {"cell",        2, BuiltinCell},
    {"col",         0, BuiltinCol},
    {"block",       0, BuiltinBlock},
    {"abs",         1, BuiltinAbs},
    {"acos",        1, BuiltinAcos},
    {"arccos",      1, BuiltinAcos},
    {"arcsin",      1, BuiltinAsin},
    {"arctan",      1, BuiltinAtan},
    {"area",        2, BuiltinArea},
    {"asin",        1, BuiltinAsin},
    {"atan",        1, BuiltinAtan},
    {"avg",         0, BuiltinAvg},
    {"cos",         1, BuiltinCos},
    {"cosh",        1, BuiltinCosh},
    {"count",       1, BuiltinCount},
    {"choose",      2, BuiltinChoose},
    {"data",        0, BuiltinData},
    {"diff",        1, BuiltinDiff},
    {"dist",        2, BuiltinDist},
    {"partdist",    2, BuiltinPartDist},
    {"exp",         1, BuiltinExp},
    {"factorial",   1, BuiltinFactorial},
    {"gaussian",    0, BuiltinGaussian},
    {"histogram",   2, BuiltinHistogram},
    {"if",          0, BuiltinIf},
    {"int",         1, BuiltinInt},
    {"interpolate", 3, BuiltinInterpolate},
    {"ln",          1, BuiltinLn},
    {"log",         1, BuiltinLog},
    {"lookup",      0, BuiltinLookup},
    {"max",         1, BuiltinMax},
    {"mean",        1, BuiltinMean},
    {"min",         1, BuiltinMin},
    {"missing",     1, BuiltinMissing},
    {"mod",         2, BuiltinMod},
    {"nth",         2, BuiltinNth},
    {"polynomial",  0, BuiltinPolynomial},
    {"prec",        2, BuiltinPrec},
    {"random",      0, BuiltinRandom},
    {"rand",        0, BuiltinRandom},
    {"rnd",         0, BuiltinRandom},
    {"round",       2, BuiltinRound},
    {"runavg",      2, BuiltinRunavg},
    {"sin",         1, BuiltinSin},
    {"sinh",        1, BuiltinSinh},
    {"size",        1, BuiltinSize},
    {"sort",        0, BuiltinSort},
    {"sqrt",        1, BuiltinSqrt},
    {"stddev",      1, BuiltinStddev},
    {"stderr",      1, BuiltinStderr},
    {"sum",         1, BuiltinSum},
    {"tan",         1, BuiltinTan},
    {"tanh",        1, BuiltinTanh},
    {"total",       1, BuiltinTotal},
    {"makeblock",   3, BuiltinMakeBlock},
    {"blockwidth",  1, BuiltinBlockWidth},
    {"blockheight", 1, BuiltinBlockHeight},
    {"subblock",    0, BuiltinSubBlock},
    {nullptr,       0, nullptr},
};

// Scans the table from the top and hands back a pointer into it, so the row lives as long as the
// program and the caller frees nothing. The row's name pointer is the table's own, which is what
// makes comparing it with CellFunctionName() and its siblings by address work; a copied row name
// would break that. An alias gives its own row: "rnd" yields the row named "rnd", with the handler
// it shares with "random".
const BuiltinEntry *FindBuiltin(const char *name) {
    // strcasecmp must not be given a null pointer. An empty name needs no test, since it equals no
    // row.
    if (!name) return nullptr;
    // The null name of the end row stops the scan, not kBuiltinCount, so that row must stay last.
    // "COL" differs from "cell" in row 0 and matches row 1; "arc" matches nothing, as whole names
    // are compared.
    for (const BuiltinEntry *row = BuiltinTable; row->name; ++row)
        if (strcasecmp(row->name, name) == 0) return row;
    // Reached after all 58 names have differed.
    return nullptr;
}
