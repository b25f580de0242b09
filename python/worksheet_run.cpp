// The native run of the Python module: the library session (started once, one context,
// its message boxes captured), the worksheet filled and read back through the calls with
// 32-bit rows, and the run and the check under the library's lock.
#include "worksheet_run.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <stdexcept>

#include "platform/platform.h"
#include "worksheet_window.h"
#include "xfrm.h"

namespace {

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
    // Parse errors, and analyzer errors at the use of the name they report, carry a place.
    uint16_t line = 0, column = 0;
    if (EVPARSEERRORLOC(&line, &column) || placed || errorClass == ERROR_ANALYZER) {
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

// Columns move in runs of this many cells (the conversions count in 16 bits).
constexpr uint32_t kRun = 16384;

void putText(DwHandle sheet, uint16_t column, uint32_t row, const Cell &cell) {
    if (const double *x = std::get_if<double>(&cell)) {
        if (!std::isnan(*x)) DwPutNumberWide(sheet, column, row, *x);
    } else if (const std::string *t = std::get_if<std::string>(&cell)) {
        DwPutTextWide(sheet, column, row, t->data(), t->size());
    }
}

// Puts a column into the worksheet: NaN leaves its cell empty. 0 or the refusal.
int16_t putColumn(DwHandle sheet, uint16_t c, const Column &column, uint32_t rows) {
    if (column.hasTexts) {
        for (uint32_t r = 0; r < rows; ++r) putText(sheet, c, r, column.cells[r]);
        return 0;
    }
    std::vector<long double> numbers(kRun);
    std::vector<DwCell> cells(kRun);
    for (uint32_t first = 0; first < rows; first += kRun) {
        uint32_t count = std::min(kRun, rows - first);
        std::copy_n(column.numbers.begin() + first, count, numbers.begin());
        DwNumbersToCells(numbers.data(), static_cast<uint16_t>(count), cells.data());
        for (uint32_t i = 0; i < count; ++i)
            if (std::isnan(column.numbers[first + i])) DwMakeEmptyCell(&cells[i]);
        if (int16_t refused = DwPutWorksheetRunWide(sheet, c, first, count, cells.data()))
            return refused;
    }
    return 0;
}

Cell textOrNumber(const DwCell &cell) {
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

// The first rows cells of a worksheet column: numbers (NaN for an empty cell or a
// missing value) unless it holds a text.
Column getColumn(DwHandle sheet, uint16_t c, uint32_t rows) {
    Column column;
    std::vector<DwCell> cells(rows);
    for (uint32_t first = 0; first < rows; first += kRun)
        DwGetWorksheetRunWide(sheet, c, first, std::min(kRun, rows - first), cells.data() + first);
    column.hasTexts = std::any_of(cells.begin(), cells.end(), [](const DwCell &cell) {
        return DwCellKindOf(&cell) == DW_CELL_TEXT;
    });
    if (column.hasTexts) {
        column.cells.reserve(rows);
        for (const DwCell &cell : cells) column.cells.push_back(textOrNumber(cell));
        return column;
    }
    column.numbers.resize(rows);
    std::vector<long double> numbers(kRun);
    std::vector<unsigned char> holds(kRun);
    for (uint32_t first = 0; first < rows; first += kRun) {
        uint32_t count = std::min(kRun, rows - first);
        DwCellsToNumbers(cells.data() + first, static_cast<uint16_t>(count), numbers.data(),
                         holds.data());
        for (uint32_t i = 0; i < count; ++i)
            column.numbers[first + i] = holds[i] ? static_cast<double>(numbers[i]) : NAN;
    }
    return column;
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

} // namespace

Outcome RunTransform(const std::vector<Column> &input, const std::vector<std::string> &titles,
                     const std::string &transform, uint16_t units, uint32_t rows) {
    std::lock_guard<std::mutex> guard(libraryLock);
    Session &s = session();
    Outcome outcome;
    Worksheet sheet;
    if (!sheet.handle) throw std::runtime_error("no worksheet can be created");
    for (uint16_t c = 0; c < titles.size(); ++c)
        if (!titles[c].empty()) DwSetTitle(sheet.handle, c, titles[c].c_str());
    for (uint16_t c = 0; c < input.size(); ++c)
        if (putColumn(sheet.handle, c, input[c], rows) == DW_NO_MEMORY)
            throw std::bad_alloc();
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
    for (uint16_t c = 0; c < used; ++c) outcome.columns.push_back(getColumn(sheet.handle, c, rows));
    return outcome;
}

std::vector<Failure> CheckTransform(const std::string &transform) {
    std::lock_guard<std::mutex> guard(libraryLock);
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
