// The pictures of the trace dialog's busy animation: twelve 16 x 16 frames of a ring of
// dots with one dot lit, going round clockwise.
#pragma once

#include <cstdint>

#include "platform/dialogs.h"

// Frame icons 652, 654, ..., 674 (frames 0 to 11); null for any other id.
const IconImage *FindAnimationIcon(uint16_t id);
