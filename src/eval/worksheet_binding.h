// Writing assigned results into the host's worksheet (the left-value writer of a
// worksheet set-up) and the used-extent queries that the block functions rely on.
#pragma once

#include <cstdint>

#include "state/globals.h"

// Copies the block `source` into the worksheet block that the evaluated "block" call
// `lval` refers to: cut to an explicit target end, padded with empty cells up to it, the
// source's own size where the target's end is not given. Returns 0, or 3 after recording
// 33794 when memory cannot hold a cell; other refusals of puts are not checked.
uint16_t CopyBlockToBlock(EvalGlobals *g, ExprNode *lval, RangeRef *source);

// The largest number of used rows among the worksheet columns first..last (0-based,
// inclusive), clipped to the worksheet size that its window reports.
uint32_t MaxUsedColumnLength(EvalGlobals *g, uint16_t first, uint16_t last);
// The largest number of used columns among the worksheet rows first..last.
uint16_t MaxUsedRowLength(EvalGlobals *g, uint32_t first, uint32_t last);
