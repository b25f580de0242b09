// Showing errors in the library's message boxes: the current error (EVSHOWERROR, in
// xfrm.h) and the box for a symbol that was never parsed.
#pragma once

// Shows "Could not parse tranfsorm..." under the caption "Parse failure", for a symbol
// that has no expression.
void ShowParseFailure();
