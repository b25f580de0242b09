// The host's hint after a transform failed on a column title that the worksheet does not
// have: the library reports the bad column position, the host names the title and the
// titles there are.
#pragma once

#include "dw.h"
#include "transform_source.h"

// When the current error is a bad column position and the transform names a column by a
// title that worksheet lacks, prints on standard error which title and the worksheet's
// titles. Prints nothing otherwise.
void ReportUnknownTitle(const TransformSource &source, DwHandle worksheet);
