// The native run of the Python module: a worksheet filled from columns, a transform run
// or checked over it through the library's exports, the columns and errors read back.
// One lock guards the library's global state (the current context, the parse state):
// a run from any thread waits for the one before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using Cell = std::variant<std::monostate, double, std::string>; // empty, number, text

struct Column {
    std::vector<double> numbers; // a numeric column: NaN = empty
    std::vector<Cell> cells;     // a column with texts
    bool hasTexts = false;
};

struct Failure {
    std::string message;
    std::optional<unsigned> line, column; // 1-based, when the error has a place
    unsigned code = 0;
};

struct Outcome {
    std::vector<Column> columns;
    std::vector<std::string> notes; // other boxes the library showed
    std::optional<Failure> failure;
};

// Runs transform over a worksheet of the columns, each rows long, titled by titles (empty
// for none), with the angle unit units (TRIG_DEGREES ...). Throws std::runtime_error when
// the library cannot start or give a worksheet; a failing transform gives the Failure.
Outcome RunTransform(const std::vector<Column> &columns, const std::vector<std::string> &titles,
                     const std::string &transform, uint16_t units, uint32_t rows);
// The errors that checking transform finds, in their order.
std::vector<Failure> CheckTransform(const std::string &transform);
