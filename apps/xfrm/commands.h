// The host's three commands; each returns the program's exit status.
#pragma once

#include "cli.h"
#include "session.h"
#include "transform_source.h"

// What run and check begin with: the library session opened and the transform read from
// its file or from -e. 0 when both worked; otherwise the failure is reported and the exit
// status returned.
int OpenSessionAndSource(const CommandLine &line, LibrarySession *session,
                         TransformSource *source);

int RunCommand(const CommandLine &line);
int CheckCommand(const CommandLine &line);
int ConvertCommand(const CommandLine &line);
