// The options of `xfrm run` that say how the worksheet is read and written: the dialect,
// column titles and the output format.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace CLI {
class App;
}

enum class OutputFormat { byName, csv, tsv, json, markdown };

struct DataOptions {
    char delimiter = 0;          // -F; 0 = found from the data
    bool decimalComma = false;   // --decimal-comma
    bool keepBlanks = false;     // --keep-blanks
    bool quotedText = false;     // --quoted-text
    bool latin1 = false;         // --encoding latin1
    std::vector<std::pair<uint16_t, std::string>> titles; // --title N=NAME, N from 1
    OutputFormat to = OutputFormat::byName;                // --to
    bool verbose = false;        // -v
};

// Adds the options to the run command.
void AddDataOptions(CLI::App *run, DataOptions *out);
