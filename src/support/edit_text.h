// Buffers that hold an editor's text between dialog sessions, by 16-bit handle.
#pragma once

#include <cstdint>

// A new buffer holding a copy of text; 0 when none can be had.
uint16_t StoreEditText(const char *text);
// The buffer's text, or null for an unknown handle.
const char *EditTextOf(uint16_t handle);
// Frees the buffer; unknown handles are ignored.
void ReleaseEditText(uint16_t handle);
