// The built-in function table: names, required argument counts and handlers.
#pragma once

#include <cstdint>

#include "xfrm.h"

struct BuiltinEntry {
    const char *name;       // lower case, as the language spells it
    int16_t argCount;       // exact count the analyzer requires; 0 = the handler checks
    BuiltinHandler handler;
};

// The 58 rows in their fixed order, then the end row (null name and handler).
extern const BuiltinEntry BuiltinTable[];
constexpr int kBuiltinCount = 58;

// The first row whose name equals `name` ignoring case, or null.
const BuiltinEntry *FindBuiltin(const char *name);

// The rows that may stand on the left of an assignment; compared by name pointer.
inline const char *CellFunctionName() { return BuiltinTable[0].name; }
inline const char *ColFunctionName() { return BuiltinTable[1].name; }
inline const char *BlockFunctionName() { return BuiltinTable[2].name; }
