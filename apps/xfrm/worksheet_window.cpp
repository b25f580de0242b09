// The host's worksheet window. Its worksheet and size live in the window's own
// properties, so every window answers for itself.
#include "worksheet_window.h"

#include <algorithm>

#include "platform/platform.h"

namespace {

constexpr char kDataProperty[] = "xfrm.worksheet";
constexpr char kColumnsProperty[] = "xfrm.columns";
constexpr char kRowsProperty[] = "xfrm.rows";          // the rows' low 16 bits ...
constexpr char kRowsHighProperty[] = "xfrm.rows.high"; // ... and their high 16 bits

// A half carries at most 0xFFFF: a larger figure is given as that, never wrapped.
int32_t packHalves(uint32_t low, uint32_t high) {
    return static_cast<int32_t>(std::min<uint32_t>(low, 0xFFFF) |
                                (std::min<uint32_t>(high, 0xFFFF) << 16));
}

int32_t answerQuery(WindowHandle window, uint16_t message, uint16_t selector, int32_t) {
    if (message != kWorksheetQuery) return 0;
    uint16_t columns = GetWindowProperty(window, kColumnsProperty);
    uint32_t rows = GetWindowProperty(window, kRowsProperty) |
                    uint32_t{GetWindowProperty(window, kRowsHighProperty)} << 16;
    switch (selector) {
    case kQueryLastCell: return packHalves(columns - 1u, rows - 1u);
    case kQuerySize: return packHalves(columns, rows);
    case kQueryDataHandle: return GetWindowProperty(window, kDataProperty);
    case XFRM_QUERY_ROWS: return static_cast<int32_t>(rows);
    default: return 0;
    }
}

} // namespace

WindowHandle CreateWorksheetWindow(DwHandle worksheet, uint16_t columns, uint32_t rows) {
    WindowHandle window = CreatePlatformWindow("xfrmWorksheet", "Worksheet", answerQuery, 0);
    if (window == 0) return 0;
    SetWindowProperty(window, kDataProperty, worksheet);
    SetWindowProperty(window, kColumnsProperty, columns);
    SetWindowProperty(window, kRowsProperty, static_cast<uint16_t>(rows & 0xFFFF));
    SetWindowProperty(window, kRowsHighProperty, static_cast<uint16_t>(rows >> 16));
    return window;
}

void DestroyWorksheetWindow(WindowHandle window) {
    if (window) DestroyPlatformWindow(window);
}
