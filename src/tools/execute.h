// Executing the edited transform against the host's worksheet, with the trace dialog
// watching or single-stepping it.
#pragma once

#include <cstdint>

#include "state/globals.h"
#include "platform/dialogs.h"

// The worksheet window's private queries: message 0x0D00 with a selector.
constexpr uint16_t kWorksheetQuery = 0x0D00;
constexpr uint16_t kQueryLastCell = 116;   // columns - 1 (low half), rows - 1 (high half)
constexpr uint16_t kQueryDataHandle = 120; // the data handle, 0 = no data matrix

// The editor's Execute command on g's editor `dialog`: runs the edit control's text with
// the Watch and Single-Step boxes' states. 0 on success; otherwise the failure (the focus
// is then back in the edit control).
uint16_t ExecuteCommand(EvalGlobals *g, WindowHandle dialog);

// Runs text against the worksheet of worksheetWindow (g is made current): sets up the
// worksheet and the unit, opens the trace dialog owned by `dialog`, runs the transform,
// and on failure shows the error and puts the caret at its place. 0, 33830 when the
// window has no data matrix, or the failing result.
uint16_t ExecuteTransform(EvalGlobals *g, WindowHandle worksheetWindow, WindowHandle dialog,
                          const char *text, uint16_t trigUnits, uint16_t watchEnabled,
                          uint16_t singleStepEnabled, uint16_t columns, uint32_t rows);
