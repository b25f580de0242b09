// The host's trace callback: Ctrl-C stops a run at the next callback, a terminal gets a
// progress line, and --watch prints the evaluation's trace on standard error.
#pragma once

#include <cstdint>

#include "progress.h"

// Makes Ctrl-C (SIGINT) and SIGTERM requests to stop: the command cleans up (no output,
// no temporary file) and ends; a second signal of the kind ends the program at once.
void InstallInterruptHandler();
bool Interrupted();
// The end of a stopped command, once it has cleaned up: after SIGTERM the program ends
// by that signal, as its sender expects; otherwise the exit status 130 is returned.
int FinishInterrupted();

// Chooses what the callback shows for the next run; the progress line follows plan.
void StartTrace(bool watch, bool progress, const ProgressPlan &plan = {});
// The callback registered with EVSETTRACEFUNC: non-zero asks the library to stop.
int16_t HostTrace(void *traced, int16_t code);
// Removes the progress line, if one was shown.
void EndTrace();
