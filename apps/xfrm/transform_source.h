// Transform text as the host hands it to the library: read from a transform file (*.xfm),
// a plain text file, standard input or the command line, with every line ended by CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xfrm.h"

constexpr char kCommandLineName[] = "<command line>";
constexpr char kStandardInputName[] = "<stdin>";

struct TransformSource {
    std::string name;     // shown before error places: the file, <stdin> or <command line>
    std::string text;     // lines ended by CR LF
    bool unitFromFile = false; // a transform file's header set the context's angle unit
    unsigned lineOffset = 0; // lines of the file before the text (a transform file's header)
};

// Whether name ends in ".xfm" (any letter case).
bool IsTransformFileName(std::string_view name);

// Every line end (CR LF, LF or a lone CR) becomes CR LF.
std::string ToCrLf(std::string_view text);
// Every line end becomes LF.
std::string ToLf(std::string_view text);

// What loading a transform found wrong: the message names the file.
struct SourceStatus {
    bool ok = true;
    std::string message;
};

// Loads path ("-" = standard input): a transform file through the library's reader (which
// sets the current context's unit), anything else as plain text without a UTF-8
// byte-order mark. Needs a selected context. Texts of 65536 bytes or more are refused.
SourceStatus LoadTransformFile(const std::string &path, TransformSource *out);
// The text of -e.
SourceStatus LoadTransformText(std::string_view text, TransformSource *out);

// Lines of a CR LF text as the library's line splitter makes them: one per CR, the last
// one after the final CR LF (empty when the text ends with one), each without its line
// end. lines() is the array with its null end, for ExecuteTransformText, which may
// change the line texts in place.
class LineList {
public:
    explicit LineList(std::string_view crlfText);
    StrList lines() { return pointers_.data(); }
    std::size_t count() const { return pointers_.size() - 1; }

private:
    std::vector<char> storage_;
    std::vector<char *> pointers_;
};

// Line `index` (0-based) of a CR LF text, without its line end; empty beyond the end.
std::string_view LineOf(std::string_view crlfText, std::size_t index);
