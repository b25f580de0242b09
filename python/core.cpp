// The Python module's native part, xfrm._core: turns the columns that the Python side
// hands over into the native run's columns, and its results and errors back into Python
// objects; the interpreter's lock is released while the library works.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "worksheet_run.h"
#include "xfrm.h"

namespace py = pybind11;

namespace {

uint16_t unitsCode(const std::string &units) {
    if (units == "degrees") return TRIG_DEGREES;
    if (units == "radians") return TRIG_RADIANS;
    if (units == "grads") return TRIG_GRADS;
    throw py::value_error("units must be \"degrees\", \"radians\" or \"grads\", not \"" +
                          units + "\"");
}


// ---- Between Python objects and columns (the interpreter's lock held) ----

// A column from the Python side: a float64 array, or a list of None, numbers and texts.
Column columnFrom(const py::handle &object, uint32_t rows) {
    Column column;
    if (py::isinstance<py::array>(object)) {
        auto numbers = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(object);
        if (!numbers || numbers.ndim() != 1 || static_cast<uint32_t>(numbers.size()) != rows)
            throw py::value_error("a numeric column must be a 1-D float array of the data's length");
        column.numbers.assign(numbers.data(), numbers.data() + rows);
        return column;
    }
    py::list items = py::reinterpret_borrow<py::list>(object);
    if (static_cast<uint32_t>(items.size()) != rows)
        throw py::value_error("every column must have the data's length");
    column.hasTexts = true;
    column.cells.reserve(rows);
    for (py::handle item : items) {
        if (item.is_none()) column.cells.emplace_back(std::monostate{});
        else if (py::isinstance<py::str>(item)) column.cells.emplace_back(item.cast<std::string>());
        else column.cells.emplace_back(item.cast<double>());
    }
    return column;
}

py::object columnTo(const Column &column) {
    if (!column.hasTexts) {
        py::array_t<double> numbers(static_cast<py::ssize_t>(column.numbers.size()));
        std::copy(column.numbers.begin(), column.numbers.end(), numbers.mutable_data());
        return numbers;
    }
    py::list items;
    for (const Cell &cell : column.cells) {
        if (const double *x = std::get_if<double>(&cell)) items.append(*x);
        else if (const std::string *t = std::get_if<std::string>(&cell))
            items.append(py::str(*t)); // texts are bytes of any kind; undecodable ones fail here
        else items.append(py::float_(NAN));
    }
    return items;
}

py::tuple failureTo(const Failure &failure) {
    py::object line = failure.line ? py::object(py::int_(*failure.line)) : py::none();
    py::object column = failure.column ? py::object(py::int_(*failure.column)) : py::none();
    return py::make_tuple(failure.message, line, column, failure.code);
}

// run(columns, titles, transform, units, rows) -> (columns, notes, failure or None)
py::tuple run(const py::list &columns, const std::vector<std::string> &titles,
              const std::string &transform, const std::string &units, uint32_t rows) {
    if (rows > DW_MAX_ROWS_WIDE)
        throw py::value_error("the data has " + std::to_string(rows) +
                              " rows; a worksheet holds at most " + std::to_string(DW_MAX_ROWS_WIDE));
    if (columns.size() > DW_MAX_COLUMNS || titles.size() > DW_MAX_COLUMNS)
        throw py::value_error("a worksheet holds at most " + std::to_string(DW_MAX_COLUMNS) +
                              " columns");
    uint16_t unit = unitsCode(units);
    std::vector<Column> input;
    for (py::handle column : columns) input.push_back(columnFrom(column, rows));
    Outcome outcome;
    {
        py::gil_scoped_release unlocked;
        outcome = RunTransform(input, titles, transform, unit, rows);
    }
    py::list out;
    for (const Column &column : outcome.columns) out.append(columnTo(column));
    py::object failure = outcome.failure ? py::object(failureTo(*outcome.failure)) : py::none();
    return py::make_tuple(out, outcome.notes, failure);
}

// check(transform) -> [(message, line, column, code), ...]
py::list check(const std::string &transform) {
    std::vector<Failure> failures;
    {
        py::gil_scoped_release unlocked;
        failures = CheckTransform(transform);
    }
    py::list out;
    for (const Failure &failure : failures) out.append(failureTo(failure));
    return out;
}

} // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The native part of xfrm: worksheets filled from columns, transforms run and checked.";
    m.attr("MAX_ROWS") = DW_MAX_ROWS_WIDE;
    m.attr("MAX_COLUMNS") = DW_MAX_COLUMNS;
    m.def("run", &run, py::arg("columns"), py::arg("titles"), py::arg("transform"),
          py::arg("units"), py::arg("rows"));
    m.def("check", &check, py::arg("transform"));
}
