// The progress line's contents: rows written of the total, and the loops' counters read
// from the symbol table while the run goes on.
#include "progress.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "xfrm.h"

namespace {

constexpr uint16_t kVariableKind = 129;

bool isNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The words of the text outside quotes and comments, lower case for the keywords.
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    // Words are kept in the case they were written in; lowerEquals ignores case when a keyword is
    // sought. An unclosed quote swallows the rest of the text.
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '"') {
            std::size_t close = text.find('"', i + 1);
            i = close == std::string_view::npos ? text.size() : close + 1;
        } else if (c == ';') {
            std::size_t end = text.find('\n', i);
            // Stops at the line end itself, which the next pass skips as white space.
            i = end == std::string_view::npos ? text.size() : end;
        } else if (isNameCharacter(c) || c == '.' || c == '-' || c == '+') {
            // A sign can only begin a word, so "-5" stays one number while "n-1" becomes "n" and
            // "-1".
            std::size_t j = i + 1;
            while (j < text.size() && (isNameCharacter(text[j]) || text[j] == '.')) ++j;
            words.emplace_back(text.substr(i, j - i));
            i = j;
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            // Any other character is a word by itself, so "i=1" gives the same three words as "i =
            // 1".
            words.emplace_back(1, c);
            ++i;
        } else {
            ++i;
        }
    }
    return words;
}

bool lowerEquals(const std::string &word, std::string_view keyword) {
    if (word.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(word[i])) != keyword[i]) return false;
    return true;
}

bool plainNumber(const std::string &word, double *out) {
    // The whole word must be a number. For "10x" the result is false although *out already holds
    // 10, so callers must test the result before using the value. from_chars takes no leading plus
    // sign.
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *out);
    return ec == std::errc() && end == word.data() + word.size();
}

// The variable's current number, when the run has given it one.
bool currentValue(const std::string &variable, long double *out) {
    SymbolEntry *entry = nullptr;
    if (EVGETSYMBOL(variable.c_str(), kVariableKind, &entry, 0) != 0 || !entry || !entry->expr)
        return false;
    const RangeRef &value = entry->expr->range;
    // The kind is tested first, because payload.cell is read only for a scalar.
    if (value.valueKind != VALUE_SCALAR || DwCellKindOf(&value.payload.cell) != DW_CELL_NUMBER)
        return false;
    DwCellToNumber(&value.payload.cell, out);
    return !std::isnan(*out);
}

std::string whole(long double x) {
    char buffer[32];
    // Up to 15 significant digits without trailing zeros: 10 gives "10" and 2.5 gives "2.5", so
    // fractions are kept despite the name.
    std::snprintf(buffer, sizeof buffer, "%.15Lg", x);
    return buffer;
}

} // namespace

// Works on the text alone, before any values are known: it notes each loop heading and, where the
// bounds are plain numbers, what is needed to count passes. DescribeProgress later joins this plan
// with the variables' current values.
ProgressPlan PlanProgress(std::string_view transformText, int64_t rows) {
    ProgressPlan plan;
    plan.rows = rows;
    // for NAME = A to B [step C] do / for NAME in ... do
    std::vector<std::string> words = wordsOf(transformText);
    for (std::size_t i = 0; i + 2 < words.size(); ++i) {
        // Skips the "for" of "end for", and one not followed by a name.
        if (!lowerEquals(words[i], "for") || (i > 0 && lowerEquals(words[i - 1], "end")) ||
            !isNameCharacter(words[i + 1][0]))
            continue;
        LoopCounter loop;
        loop.variable = words[i + 1];
        if (words[i + 2] == "=" && i + 5 < words.size() && lowerEquals(words[i + 4], "to")) {
            bool bounded = plainNumber(words[i + 3], &loop.first) &&
                           plainNumber(words[i + 5], &loop.last);
            // In "for i = 1 to 10 step 2 do" the word after the last bound is "step", and next
            // moves by two to "do".
            std::size_t next = i + 6;
            if (next + 1 < words.size() && lowerEquals(words[next], "step"))
                bounded = bounded && plainNumber(words[next + 1], &loop.step), next += 2;
            // Requiring "do" here shows that the bound was a single number: "to 10 * n do" has "*"
            // in this place and stays unbounded. A step of 0 is refused because DescribeProgress
            // divides by it.
            loop.bounded = bounded && next < words.size() && lowerEquals(words[next], "do") &&
                           loop.step != 0;
        }
        // Unbounded loops are kept too; their value is shown without a total.
        plan.loops.push_back(loop);
    }
    return plan;
}

std::string DescribeProgress(const ProgressPlan &plan, int64_t row) {
    // Inside loops their counters say more than the last row a column was written to.
    std::string loops;
    for (const LoopCounter &loop : plan.loops) {
        long double value = 0;
        // A loop whose variable has no number yet is left out.
        if (!currentValue(loop.variable, &value)) continue;
        if (!loops.empty()) loops += ", ";
        loops += loop.variable + " = " + whole(value);
        if (!loop.bounded) continue;
        // For 1 to 10 step 2, passes is floor(9 / 2) + 1 = 5; at i = 7, done is floor(6 / 2) + 1 =
        // 4, shown as "i = 7 (4 of 5)". A negative step works alike, as both signs cancel.
        double passes = std::floor((loop.last - loop.first) / loop.step) + 1;
        double done = std::floor((static_cast<double>(value) - loop.first) / loop.step) + 1;
        // Bounds that the step leads away from, or a value outside them, leave the bare value
        // without a count.
        if (passes <= 0 || done < 0 || done > passes) continue;
        // Counting from 1 by 1, the value is itself the pass number, so "i = 3 of 10" is enough.
        if (loop.first == 1 && loop.step == 1) loops += " of " + whole(passes);
        else loops += " (" + whole(done) + " of " + whole(passes) + ")";
    }
    // With no loop value and no row written yet, this returns an empty text.
    if (!loops.empty() || row <= 0) return loops;
    std::string text = "row " + std::to_string(row);
    // The total is added only when it is not below the row, so "row 12 of 5" cannot appear.
    if (plan.rows >= row) text += " of " + std::to_string(plan.rows);
    return text;
}
