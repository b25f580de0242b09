// The host's three commands; each returns the program's exit status.
#pragma once

#include "cli.h"

int RunCommand(const CommandLine &line);
int CheckCommand(const CommandLine &line);
int ConvertCommand(const CommandLine &line);
