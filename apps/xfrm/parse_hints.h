// Why a parse failed, in words, when the text at the failure's place passes one of the
// language's limits or quotes a statement word: the library only says "syntax error".
#pragma once

#include <string>
#include <string_view>

// One line naming the limit or the statement word at (line, column) of the CR LF text
// (both counted from 0), or "" when nothing there explains the failure.
std::string ParseFailureHint(std::string_view crlfText, unsigned line, unsigned column);
