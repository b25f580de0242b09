// Placing analyzer errors at the use of the symbol they name, while a transform's
// statements are run or checked: the analyzer knows trees, not the text they came from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state/globals.h"
#include "xfrm.h"

// While one lives, analyzer errors are placed in the parse buffer of the running
// statements; the statement runner and checker hold one for their duration (the buffer is
// theirs then).
struct SymbolPlacingScope {
    SymbolPlacingScope();
    ~SymbolPlacingScope();
    SymbolPlacingScope(const SymbolPlacingScope &) = delete;
    SymbolPlacingScope &operator=(const SymbolPlacingScope &) = delete;
    bool saved;
};

// Moves the recorded error place to the first use of name at or after the recorded place,
// searching past the definition of analysed (the symbol being analysed) when it can be
// found there. Uses in quoted texts and comments do not count; a use is a whole word, of
// the same letters (any letter case for a built-in's name). Nothing happens while placing
// is off, or when no use is found.
void PlaceSymbolUse(const SymbolEntry *analysed, const char *name);

// After a failed parse of a text made as prefix + the text of stretch (lines joined, as
// copying a stretch out joins them), moves the recorded error place from that made text to
// the same character of the stretch in the parse buffer.
void PlaceInStretch(const StringLoc &stretch, std::size_t prefixLength);
