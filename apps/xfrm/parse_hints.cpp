// Why a parse failed, in words: the limits of words, conditions, nesting, lines and texts
// as the text at the failure's place meets them, and statement words inside quotes.
#include "parse_hints.h"

#include <array>
#include <cctype>

#include "transform_source.h"

namespace {

constexpr unsigned kLongestWord = 199;     // the lexers' longest lexeme
// An if condition goes into a made assignment of 154 characters with a generated name of a
// varying length: about 150 are left for it.
constexpr unsigned kLongestCondition = 150;
constexpr unsigned kDeepestNesting = 290;  // parentheses the expression parser takes
constexpr unsigned kMostLines = 32767;
constexpr unsigned kLongestLine = 32767;

// The statement language reads these wherever they stand as words, quotes included.
constexpr std::array<std::string_view, 9> kStatementWords = {
    "if", "then", "else", "end", "for", "to", "step", "in", "do"};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// The statement word among the blank-separated words of a quoted text, or "".
std::string_view statementWordIn(std::string_view quoted) {
    std::size_t i = 0;
    while (i < quoted.size()) {
        while (i < quoted.size() && isBlank(quoted[i])) ++i;
        std::size_t start = i;
        while (i < quoted.size() && !isBlank(quoted[i])) ++i;
        std::string_view word = quoted.substr(start, i - start);
        for (std::string_view keyword : kStatementWords)
            if (sameWord(word, keyword)) return keyword;
    }
    return {};
}

// A quoted text of the line that holds a statement word as a word of its own.
std::string quotedStatementWord(std::string_view line) {
    for (std::size_t open = line.find('"'); open != std::string_view::npos;) {
        std::size_t close = line.find('"', open + 1);
        if (close == std::string_view::npos) break;
        std::string_view quoted = line.substr(open + 1, close - open - 1);
        std::string_view word = statementWordIn(quoted);
        if (!word.empty())
            return "'" + std::string(word) + "' inside the quoted text \"" + std::string(quoted) +
                   "\" is read as a statement word, as it is everywhere (if, then, else, end, "
                   "for, to, step, in and do are): name that column by its number instead";
        open = line.find('"', close + 1);
    }
    return {};
}

// The length of the word that starts at column: a quoted text whole, else the run of
// characters up to a blank.
std::size_t wordLength(std::string_view line, std::size_t column) {
    if (column >= line.size()) return 0;
    if (line[column] == '"') {
        std::size_t close = line.find('"', column + 1);
        return (close == std::string_view::npos ? line.size() : close + 1) - column;
    }
    std::size_t end = column;
    while (end < line.size() && !isBlank(line[end])) ++end;
    return end - column;
}

// Parentheses open at column, counted from the start of the line.
unsigned openParentheses(std::string_view line, std::size_t column) {
    unsigned depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size() && i < column; ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (!quoted && line[i] == '(') ++depth;
        else if (!quoted && line[i] == ')' && depth > 0) --depth;
    }
    return depth;
}

// The length of the if condition that starts at column, or 0 when none starts there.
std::size_t conditionLength(std::string_view line, std::size_t column) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) ++start;
    if (!sameWord(line.substr(start, 2), "if") || column < start + 2) return 0;
    std::string_view rest = line.substr(column);
    for (std::size_t i = 0; i + 4 <= rest.size(); ++i)
        if (sameWord(rest.substr(i, 4), "then") && (i == 0 || isBlank(rest[i - 1])))
            return i;
    return rest.size();
}

} // namespace

std::string ParseFailureHint(std::string_view crlfText, unsigned line, unsigned column) {
    if (line >= kMostLines)
        return "a transform holds at most " + std::to_string(kMostLines) + " lines";
    std::string_view text = LineOf(crlfText, line);
    if (text.size() > kLongestLine && column >= kLongestLine)
        return "a line holds at most " + std::to_string(kLongestLine) + " characters";
    if (std::string hint = quotedStatementWord(text); !hint.empty()) return hint;
    if (wordLength(text, column) > kLongestWord)
        return "a word longer than " + std::to_string(kLongestWord) +
               " characters (a quoted text counts as one word)";
    if (conditionLength(text, column) + 5 > kLongestCondition)
        return "an if condition longer than about " + std::to_string(kLongestCondition) +
               " characters";
    if (openParentheses(text, column) >= kDeepestNesting)
        return "parentheses nested more than about " + std::to_string(kDeepestNesting) +
               " levels deep";
    return {};
}
