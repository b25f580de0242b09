// The options of `xfrm run` for the worksheet's dialect, titles and output format.
#include "data_options.h"

#include <map>

#include <CLI/CLI.hpp>

#include "dw.h"

namespace {

// The check and the callback of --delimiter both use this table, so what is accepted can also be
// converted. "\\t" is a backslash and a t as typed in a shell; "\t" is a real tab character.
const std::map<std::string, char> kDelimiters = {
    {",", ','},    {"comma", ','},     {";", ';'},   {"semicolon", ';'}, {"tab", '\t'},
    {"\t", '\t'},  {"\\t", '\t'},      {"|", '|'},   {"pipe", '|'},      {"space", ' '},
    {" ", ' '},
};

// The keys must agree with the list that --to is checked against, or kFormats.at throws on an
// accepted name. byName has no key: it is the value left when --to is not given.
const std::map<std::string, OutputFormat> kFormats = {
    {"csv", OutputFormat::csv}, {"tsv", OutputFormat::tsv}, {"json", OutputFormat::json},
    {"markdown", OutputFormat::markdown}, {"md", OutputFormat::markdown}};

} // namespace

// Plain flags are bound to their fields, while values that need translating go through callbacks,
// which CLI11 runs after the option's checks have passed. The callbacks keep the pointer out, so
// it must stay valid until parsing ends.
void AddDataOptions(CLI::App *run, DataOptions *out) {
    run->add_option_function<std::string>(
           "-F,--delimiter",
           [out](const std::string &value) {
               // at would throw for an unknown key; the check below has already refused those.
               out->delimiter = kDelimiters.at(CLI::detail::to_lower(value));
           },
           "the data's delimiter: , ; tab | or space (default: found from the first lines)")
        ->check(CLI::Validator(
            [](std::string &value) -> std::string {
                // The check works on a copy and changes nothing, which is why the callback lowers
                // the letters again. An empty result accepts the value.
                return kDelimiters.count(CLI::detail::to_lower(value))
                           ? std::string()
                           : "must be one of , ; tab | space";
            },
            ""))
        ->option_text("DELIM");
    run->add_flag("--decimal-comma", out->decimalComma,
                  "numbers are read and written with a decimal comma (18,4)");
    run->add_flag("--keep-blanks", out->keepBlanks,
                  "keep spaces and tabs around fields (default: they are trimmed)");
    run->add_flag("--quoted-text", out->quotedText,
                  "quoted fields stay texts even when they read as numbers");
    run->add_option_function<std::string>(
           "--encoding",
           [out](const std::string &value) { out->latin1 = CLI::detail::to_lower(value) == "latin1"; },
           "the data's character encoding: utf8 (the default; bytes that are no UTF-8 are "
           "kept as they are) or latin1")
        ->check(CLI::IsMember({"utf8", "utf-8", "latin1", "iso-8859-1"}, CLI::ignore_case))
        ->option_text("utf8|latin1");
    // An option with a vector would take all the values that follow it. allow_extra_args(false)
    // limits each --title to one, so in "--title 2=Price rules.xfm" the file name is left for
    // TRANSFORM.
    run->add_option_function<std::vector<std::string>>(
           "--title",
           [out](const std::vector<std::string> &values) {
               for (const std::string &value : values) {
                   // Only the first equals sign divides, so "3=a=b" gives column 3 the title
                   // "a=b", and "3=" an empty title. The check guarantees the sign and a number
                   // that fits uint16_t.
                   std::size_t equals = value.find('=');
                   out->titles.emplace_back(
                       static_cast<uint16_t>(std::stoul(value.substr(0, equals))),
                       value.substr(equals + 1));
               }
           },
           "give column N the title NAME (repeatable)")
        ->check(CLI::Validator(
            [](std::string &value) -> std::string {
                std::size_t equals = value.find('=');
                std::string number = value.substr(0, equals);
                // At most five digits keeps stoul from overflowing, and leading zeros count: "007"
                // is column 7, "000007" is refused.
                bool digits = !number.empty() && number.size() <= 5 &&
                              number.find_first_not_of("0123456789") == std::string::npos;
                // The order matters: stoul throws on text without digits, so it is reached only
                // once digits holds. "40000" passes the digit test and fails the column limit.
                if (equals == std::string::npos || !digits || std::stoul(number) < 1 ||
                    std::stoul(number) > DW_MAX_COLUMNS)
                    return "must be N=NAME with a column N from 1 to 32767";
                return {};
            },
            ""))
        ->option_text("N=NAME")
        ->allow_extra_args(false);
    // Names match in any letter case, so the callback lowers them before the lookup.
    run->add_option_function<std::string>(
           "--to",
           [out](const std::string &value) { out->to = kFormats.at(CLI::detail::to_lower(value)); },
           "the output format: csv (in the data's delimiter, a comma for tab-separated data), "
           "tsv, json or markdown (default: by the output's name, else the data's own)")
        ->check(CLI::IsMember({"csv", "tsv", "json", "markdown", "md"}, CLI::ignore_case))
        ->option_text("csv|tsv|json|markdown");
    run->add_flag("-v,--verbose", out->verbose,
                  "report on standard error how the data was read (delimiter, size)");
}
