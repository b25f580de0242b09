// Error reports of the command-line host on standard error.
#pragma once

#include <string>

#include "session.h"
#include "transform_source.h"

// Where in the transform text an error was recorded (0-based, as the library counts).
struct ErrorPlace {
    unsigned line = 0;
    unsigned column = 0;
};

// The place the library recorded last (EVPARSEERRORLOC).
ErrorPlace RecordedPlace();

// Prints the current error as EVSHOWERROR shows it, preceded by "NAME:LINE:COLUMN: " with
// the place counted from 1 in the source's file (or "NAME: " without a place); when
// standard error is a terminal, also the source line with a caret under the column.
void ReportTransformError(LibrarySession &session, const TransformSource &source,
                          const ErrorPlace *place);

// Whether a stopped evaluation has been reported (the library's "terminated at user
// request").
bool StopReported();

// "xfrm: message" on standard error.
void ReportFailure(const std::string &message);
