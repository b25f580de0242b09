// Reference cycles through other symbols (a = b + 1, b = a + 1): evaluation refuses them
// when it meets one; checking a transform finds them before.
#pragma once

#include "state/globals.h"

// A reference that closes a cycle: the symbol referred to and the one whose definition
// refers to it. Both null when the table has none.
struct ReferenceCycle {
    SymbolEntry *referred;
    SymbolEntry *referrer;
};

// Searches the analysed table (references linked, parameters bound) for a cycle of
// variables and user functions; direct self references count too.
ReferenceCycle FindReferenceCycle(EvalGlobals *g);
