// The unknown-title hint: which title of the transform the worksheet lacks, and its titles.
#include "title_hint.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "xfrm.h"

namespace {

// The worksheet functions whose first argument may be a column title.
constexpr std::string_view kTitledFunctions[] = {"cell", "col", "block"};

bool isNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Compares without regard to case by folding only text, so word must be given in lower case. The
// match must be a whole word: "cell" is found in "Cell(1,2)" but not in "mycell(" or "cells(".
bool sameWord(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    // The at == 0 test comes first so that text[at - 1] is never read before the start.
    return (at == 0 || !isNameCharacter(text[at - 1])) &&
           (at + word.size() == text.size() || !isNameCharacter(text[at + word.size()]));
}

// The first title given as the first argument of a worksheet function that the worksheet
// does not have; false when there is none.
bool firstUnknownTitle(std::string_view text, DwHandle worksheet, std::string *title) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (std::string_view name : kTitledFunctions) {
            if (!sameWord(text, at, name)) continue;
            std::size_t k = at + name.size();
            while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
            // A name without an opening parenthesis, such as a variable called col, is no call and
            // is passed over.
            if (k >= text.size() || text[k] != '(') continue;
            ++k;
            while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
            if (k >= text.size() || text[k] != '"') continue;
            std::size_t close = text.find('"', k + 1);
            if (close == std::string_view::npos) continue;
            // For col("dose") at 0, k is 4 and close is 9, so the four characters from 5 are
            // taken: dose. The copy also gives the lookup the terminating null that a view lacks.
            std::string candidate(text.substr(k + 1, close - k - 1));
            if (DwFindColumnByTitle(worksheet, candidate.c_str()) < 0) {
                *title = candidate;
                return true;
            }
        }
    }
    return false;
}

} // namespace

// Works from the library's current error, so call it while the failed run's error still stands.
void ReportUnknownTitle(const TransformSource &source, DwHandle worksheet) {
    int16_t errorClass = 0;
    uint16_t code = 0;
    const char *argument = nullptr;
    EVEXAMINEERROR(&errorClass, &code, &argument);
    constexpr uint16_t kInvalidFunction = 33805; // "Function '%s' is invalid"
    // The code alone covers other bad arguments too; the ending of the argument text narrows it to
    // column positions. The null test must precede the string_view.
    if (code != kInvalidFunction || !argument || !std::string_view(argument).ends_with(": column"))
        return;
    std::string title;
    if (!firstUnknownTitle(source.text, worksheet, &title)) return;
    std::string titles;
    // Columns without a title are skipped, so the list may be shorter than the column count.
    for (uint16_t c = 0, columns = DwUsedColumns(worksheet); c < columns; ++c)
        if (const char *t = DwGetTitle(worksheet, c)) titles += (titles.empty() ? "" : ", ") + std::string(t);
    if (titles.empty())
        std::fprintf(stderr, "xfrm: no column is titled \"%s\"; the worksheet has no titles\n",
                     title.c_str());
    else
        std::fprintf(stderr, "xfrm: no column is titled \"%s\"; the titles are: %s\n",
                     title.c_str(), titles.c_str());
    std::fflush(stderr);
}
