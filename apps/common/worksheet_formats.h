// A worksheet written as JSON (an array of row objects keyed by column title) or as a
// Markdown table, in pieces as the CSV writer does.
#pragma once

#include "apps/common/csv.h"

// JSON: one object per row, keyed by the column's title (its number when it has none);
// numbers as JSON numbers, the missing value and empty cells as null, infinities as the
// texts "inf" and "-inf", texts as strings (bytes that are no UTF-8 as Latin-1). With
// titleRow false every key is the column's number.
bool WriteJson(DwHandle worksheet, bool titleRow, const CsvSink &sink);

// Markdown: a table with the titles (or the column numbers) as its head; | and line ends
// inside cells escaped; numbers as in CSV, with a decimal comma when decimalComma.
bool WriteMarkdown(DwHandle worksheet, bool titleRow, bool decimalComma, const CsvSink &sink);
