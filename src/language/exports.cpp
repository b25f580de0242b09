// The exported calls of the language front end: thin wrappers that act on the selected
// context.
#include "errors/error_record.h"
#include "language/parse_buffer.h"
#include "language/parser.h"
#include "language/symbols.h"
#include "language/tree.h"

extern "C" {

// The status of CopyExpr is not passed on: a null result is the caller's only sign of failure.
XFRM_API ExprNode *EVCOPYNEWEXPR(ExprNode *node) {
    ExprNode *copy = nullptr;
    if (CopyExpr(node, &copy)) return nullptr; // the partial copy is already freed
    return copy;
}

XFRM_API uint16_t EVGETSYMBOL(const char *name, uint16_t kind, SymbolEntry **out,
                              uint16_t options) {
    return GetSymbol(currentContext, name, kind, out, options);
}

XFRM_API uint16_t EVGETNEXTSYMBOL(SymbolEntry **cursor) {
    return NextSymbol(currentContext, cursor);
}

// Works on the entry alone, without the selected context; entry must not be null.
XFRM_API uint16_t EVGETSYMBOLCODE(SymbolEntry *entry) { return entry->code; }

// Returns the code just stored, not a status, so a nonzero result is no failure.
XFRM_API uint16_t EVSETSYMBOLCODE(SymbolEntry *entry, uint16_t code) {
    entry->code = code;
    return code;
}

XFRM_API uint16_t EVDEFINESYMBOL(const char *name, uint16_t kind, SymbolEntry **out) {
    return DefineSymbolCopy(currentContext, name, kind, out);
}

// The result is 0 whatever happened, and EVCLEANUP passes it on.
XFRM_API uint16_t EVKILLSYMBOLTABLE(void) {
    KillSymbolTable(currentContext);
    return 0;
}

XFRM_API uint16_t EVPRINTSYMBOLTABLE(uint16_t, uint16_t) { return 0; }

XFRM_API int16_t EVPARSE(StrList lines, int16_t) { return ParseLineArray(currentContext, lines); }

XFRM_API uint16_t EVGETPARSEOFFSET(void) { return GetParseLineOffset(); }

XFRM_API uint16_t EVSETPARSEOFFSET(uint16_t offset) { return SetParseLineOffset(offset); }

XFRM_API int16_t EVPARSEMULTILINESTRING(const char *text) {
    return ParseText(currentContext, text);
}

// The error record is emptied first, so an error from an earlier call cannot be taken for one of
// this parse.
XFRM_API int16_t EVPARSEMANYSTRINGS(StringLoc *location) {
    ClearError(currentContext);
    return EVParseLines(currentContext, location);
}

} // extern "C"
