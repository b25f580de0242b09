// Reading a worksheet file as both hosts do: a piece at a time from a file or standard
// input, the delimiter given, or a tab for a .tsv name, or found from the first lines.
#pragma once

#include <string>

#include "apps/common/csv.h"

// Reads path ("-" = standard input) into worksheet in *format, which comes back with the
// delimiter read with; a delimiter found from data of one column gives way to the name's.
// On failure, *message is the report ("NAME: reason" or "NAME:LINE: reason", with name
// standing for the path).
bool ReadWorksheetFile(const std::string &path, const std::string &name, DwHandle worksheet,
                       CsvFormat *format, CsvExtent *extent, CsvOriginal *original,
                       std::string *message);
