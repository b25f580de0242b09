// The host's worksheet window: a platform-layer window that answers the library's private
// worksheet queries with the size and data handle of the worksheet it shows.
#pragma once

#include <cstdint>

#include "dw.h"
#include "xfrm.h"

// The private message and its selectors (first parameter; the second is 0).
constexpr uint16_t kWorksheetQuery = 0x0D00;
// The halves of 116 and 117 carry at most 0xFFFF; XFRM_QUERY_ROWS answers the rows whole.
constexpr uint16_t kQueryLastCell = 116;  // columns - 1 in the low half, rows - 1 in the high
constexpr uint16_t kQuerySize = 117;      // columns in the low half, rows in the high
constexpr uint16_t kQueryDataHandle = 120; // the worksheet's data handle, 0 = none

// A window showing worksheet with the given size (1..32767 columns, 1..DW_MAX_ROWS_WIDE
// rows); 0 when no window is left.
WindowHandle CreateWorksheetWindow(DwHandle worksheet, uint16_t columns, uint32_t rows);
void DestroyWorksheetWindow(WindowHandle window);
