// The "Transform Evaluation" trace dialog and the trace callback behind it: what the
// evaluator is doing, and Go, Pause, Step and Cancel for the user.
#pragma once

#include <cstdint>

#include "state/globals.h"
#include "platform/dialogs.h"

// The message that advances the busy animation by one tick.
constexpr uint16_t kAnimationMessage = WM_USER + 1;

// Creates the modeless trace dialog of g, owned by `owner` (the editor). 0.
uint16_t OpenTraceDialog(EvalGlobals *g, WindowHandle owner);
// Closes g's trace dialog if it has one and drops the dialog procedure's handle.
void CloseTraceDialog(EvalGlobals *g);

// The trace callback registered for a run (see TraceCallback in xfrm.h): updates the
// dialog, pumps the queue while the user has paused, and answers 1 once the user cancelled.
int16_t TraceDialogCallback(void *traced, int16_t phase);

// The animation's tick counter (0..59).
unsigned AnimationTick();
