// Transform files (*.xfm): a header line with a tag and the angle unit, then the
// transform text with CR LF line ends. Reading, writing and the Open dialog's check.
#pragma once

#include <cstdint>
#include "state/globals.h"
#include "platform/files.h"

// Files of this many bytes or more are not read.
constexpr int32_t kTransformFileLimit = 65536;

// Reads the header of an open file and leaves the file at the first byte of the
// transform text (the header line's length plus 2). Returns 90, 100 or 314, or 0 when
// the file is not a transform file.
uint16_t CheckTransformHeader(FileHandle file);

// Reads a transform file: the text after the header, unchanged and NUL-terminated, in a
// new LibAlloc block (*textOut, freed with LibFree; *lengthOut its length without the
// NUL), and the file's unit set on g. Returns 0, 33794, 33823, 33824, 33827 (cannot be
// opened) or 33831; on failure *textOut is null and g's unit is unchanged unless the
// header was read. Nothing is recorded in the error record.
uint16_t ReadTransformFile(EvalGlobals *g, const char *fileName, char **textOut,
                           uint32_t *lengthOut);

// Creates or replaces fileName with the header for g's current unit and the text (all of
// its strlen), adding a final CR LF when the text does not end in CR or LF. Returns 0 or
// 33824; when the file cannot be created, first shows the "Unable to save" box owned by
// owner.
uint16_t WriteTransformFile(EvalGlobals *g, WindowHandle owner, const char *text,
                            const char *fileName);

// The Open dialog's check of a chosen name: 1 when the file opens and has a transform
// header; otherwise shows "File Selection Error" and returns 0.
uint16_t ValidateTransformFile(WindowHandle dialog, const char *fileName);
