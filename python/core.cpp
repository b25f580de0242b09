// The Python module's native part, xfrm._core: fills a worksheet from columns handed over
// by the Python side, runs or checks a transform through the library's exports, and hands
// the worksheet's columns and the errors back. One lock guards the library's global state
// (the current context, the parse state), so a run from any thread waits for the one
// before; the interpreter's lock is released while the library works.
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "platform/platform.h"
#include "worksheet_window.h"
#include "xfrm.h"

namespace py = pybind11;

namespace {

// ---- Columns and errors as the native side holds them ----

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

// ---- The library session: started once, one context, boxes captured ----

constexpr uint16_t kOwner = 0x5059;
// Room for new columns beside the data.
constexpr std::size_t kColumnRoom = 256;

std::mutex libraryLock;

struct Session {
    uint16_t context = 0;
    bool capturing = false;
    std::string captured;
    std::vector<std::string> notes;
};

int presentBox(const MessageBoxRequest &request, void *user) {
    auto *session = static_cast<Session *>(user);
    std::string text = request.text ? request.text : "";
    if (session->capturing) session->captured = text;
    else session->notes.push_back(text);
    return DefaultAnswer(request.style);
}

// The started session with its context selected; throws when the library cannot start.
Session &session() {
    static Session s;
    if (s.context == 0) {
        SetMessageBoxPresenter(&presentBox, &s);
        if (!INITTRANSFORMS(kOwner)) throw std::runtime_error("the transform library cannot start");
        uint16_t id = 0;
        if (EVOPENTFCONTEXT(&id, kOwner, 0) != 0)
            throw std::runtime_error("no transform context is free");
        s.context = id;
    }
    EVSETTFCONTEXT(0, s.context);
    s.notes.clear();
    return s;
}

// The current error as EVSHOWERROR shows it, with its code and, when placed, its place.
Failure currentFailure(Session &s, bool placed) {
    Failure failure;
    s.captured.clear();
    s.capturing = true;
    EVSHOWERROR();
    s.capturing = false;
    failure.message = s.captured.empty() ? "the transform failed without recording an error"
                                         : s.captured;
    int16_t errorClass = 0;
    uint16_t code = 0;
    const char *argument = nullptr;
    EVEXAMINEERROR(&errorClass, &code, &argument);
    failure.code = code;
    uint16_t line = 0, column = 0;
    if (EVPARSEERRORLOC(&line, &column) || placed) {
        failure.line = line + 1u;
        failure.column = column + 1u;
    }
    return failure;
}

// A transform's text as the null-ended line array the library reads.
struct Lines {
    std::vector<std::string> text;
    std::vector<char *> pointers;
    explicit Lines(const std::string &transform) {
        std::size_t start = 0;
        while (start <= transform.size()) {
            std::size_t end = transform.find('\n', start);
            if (end == std::string::npos) end = transform.size();
            std::string line = transform.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            text.push_back(std::move(line));
            start = end + 1;
        }
        for (std::string &line : text) pointers.push_back(line.data());
        pointers.push_back(nullptr);
    }
};

// ---- The worksheet, through the calls with 32-bit rows ----

void putCell(DwHandle sheet, uint16_t column, uint32_t row, const Cell &cell) {
    if (const double *x = std::get_if<double>(&cell)) {
        if (!std::isnan(*x)) DwPutNumberWide(sheet, column, row, *x);
    } else if (const std::string *t = std::get_if<std::string>(&cell)) {
        DwPutTextWide(sheet, column, row, t->data(), t->size());
    }
}

Cell getCell(DwHandle sheet, uint16_t column, uint32_t row) {
    DwCell cell;
    DwGetCellWide(sheet, column, row, &cell);
    switch (DwCellKindOf(&cell)) {
    case DW_CELL_NUMBER: {
        long double x = 0;
        DwCellToNumber(&cell, &x);
        return static_cast<double>(x);
    }
    case DW_CELL_TEXT: {
        std::size_t length = 0;
        const char *text = DwCellTextPointer(&cell, &length);
        return std::string(text ? text : "", text ? length : 0);
    }
    default: return std::monostate{};
    }
}

struct Worksheet {
    DwHandle handle = DwCreateWorksheet();
    WindowHandle window = 0;
    ~Worksheet() {
        EVSETWORKSHEETWINDOW(0);
        DestroyWorksheetWindow(window);
        if (handle) DwFreeWorksheet(handle);
    }
};

uint16_t unitsCode(const std::string &units) {
    if (units == "degrees") return TRIG_DEGREES;
    if (units == "radians") return TRIG_RADIANS;
    if (units == "grads") return TRIG_GRADS;
    throw py::value_error("units must be \"degrees\", \"radians\" or \"grads\", not \"" +
                          units + "\"");
}

// Runs transform over a worksheet of the columns (rows long), the library lock held.
Outcome runLocked(const std::vector<Column> &input, const std::vector<std::string> &titles,
                  const std::string &transform, uint16_t units, uint32_t rows) {
    Session &s = session();
    Outcome outcome;
    Worksheet sheet;
    if (!sheet.handle) throw std::runtime_error("no worksheet can be created");
    for (uint16_t c = 0; c < titles.size(); ++c)
        if (!titles[c].empty()) DwSetTitle(sheet.handle, c, titles[c].c_str());
    for (uint16_t c = 0; c < input.size(); ++c) {
        const Column &column = input[c];
        for (uint32_t r = 0; r < rows; ++r)
            putCell(sheet.handle, c, r, column.hasTexts ? column.cells[r] : Cell(column.numbers[r]));
    }
    auto columns = static_cast<uint16_t>(std::min<std::size_t>(
        std::max(input.size(), titles.size()) + kColumnRoom, DW_MAX_COLUMNS));
    uint32_t sheetRows = std::max<uint32_t>(rows, 1);
    sheet.window = CreateWorksheetWindow(sheet.handle, columns, sheetRows);
    if (!sheet.window || EVSETWORKSHEETWINDOW(sheet.window) != 0)
        throw std::runtime_error("the worksheet window cannot be made");

    Lines lines(transform);
    uint16_t result = EVSETUPFORDW32(columns, sheetRows, sheet.handle);
    if (result == 0) {
        EVSETTRIGUNITS(units);
        result = ExecuteTransformText(lines.pointers.data());
    }
    if (result != 0) outcome.failure = currentFailure(s, false);
    EVCLEANUP();
    outcome.notes = std::move(s.notes);
    if (outcome.failure) return outcome;

    uint16_t used = DwUsedColumns(sheet.handle);
    outcome.columns.resize(used);
    for (uint16_t c = 0; c < used; ++c) {
        Column &column = outcome.columns[c];
        column.cells.reserve(rows);
        for (uint32_t r = 0; r < rows; ++r) {
            column.cells.push_back(getCell(sheet.handle, c, r));
            if (std::holds_alternative<std::string>(column.cells.back())) column.hasTexts = true;
        }
        if (!column.hasTexts) {
            column.numbers.reserve(rows);
            for (const Cell &cell : column.cells)
                column.numbers.push_back(std::holds_alternative<double>(cell)
                                             ? std::get<double>(cell) : NAN);
            column.cells.clear();
        }
    }
    return outcome;
}

std::vector<Failure> checkLocked(const std::string &transform) {
    Session &s = session();
    std::vector<Failure> failures;
    struct Report {
        Session *session;
        std::vector<Failure> *failures;
    } report{&s, &failures};
    EVSETUPFORSCALARS();
    Lines lines(transform);
    EVCHECKTRANSFORMTEXT(
        lines.pointers.data(),
        [](int16_t placed, void *user) {
            auto *r = static_cast<Report *>(user);
            r->failures->push_back(currentFailure(*r->session, placed != 0));
        },
        &report);
    EVCLEANUP();
    return failures;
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
        std::lock_guard<std::mutex> guard(libraryLock);
        outcome = runLocked(input, titles, transform, unit, rows);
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
        std::lock_guard<std::mutex> guard(libraryLock);
        failures = checkLocked(transform);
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
