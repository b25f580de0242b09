// Reading CSV or tab-separated text into a worksheet: the text comes in pieces, each field
// goes into the worksheet as soon as it is whole, and what the writer needs to give the
// text back (its shape, the few fields that would be written differently) is kept aside.
#include "apps/common/csv.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "apps/common/csv_fields.h"

using namespace csvfields;

namespace {

// The worksheet's own limits; the reader has none of its own.
constexpr int64_t kWorksheetRows = DW_MAX_ROWS_WIDE;
constexpr uint32_t kWorksheetColumns = DW_MAX_COLUMNS;

CsvStatus failure(std::size_t line, std::string message) {
    return {false, line, std::move(message), false};
}

// ---- Delimiter detection ----

constexpr char kCandidates[] = {',', '\t', ';', '|'};
constexpr std::size_t kDetectionLines = 20;

} // namespace

CsvFormat UsualReadingFormat() {
    CsvFormat format;
    format.delimiter = 0;
    format.trimBlanks = true;
    format.quotedNumbers = true;
    return format;
}

char DelimiterForName(std::string_view fileName) {
    constexpr std::string_view tsv = ".tsv";
    if (fileName.size() < tsv.size()) return ',';
    std::string_view tail = fileName.substr(fileName.size() - tsv.size());
    for (std::size_t i = 0; i < tsv.size(); ++i)
        if ((tail[i] | 0x20) != tsv[i]) return ',';
    return '\t';
}

char DetectDelimiter(std::string_view head, char fallback, bool decimalComma) {
    // Counts per line and candidate, outside quotes; a quoted line end does not end a line.
    std::vector<std::array<std::size_t, std::size(kCandidates)>> lines(1);
    bool quoted = false;
    for (std::size_t i = 0; i < head.size() && lines.size() <= kDetectionLines; ++i) {
        char c = head[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (IsLineEnd(c)) {
            if (c == '\r' && i + 1 < head.size() && head[i + 1] == '\n') ++i;
            lines.push_back({});
            continue;
        }
        for (std::size_t k = 0; k < std::size(kCandidates); ++k)
            if (c == kCandidates[k]) ++lines.back()[k];
    }
    if (lines.size() > 1 && lines.back() == decltype(lines)::value_type{}) lines.pop_back();
    char best = fallback;
    std::size_t bestLines = 0, bestCount = 0;
    for (std::size_t k = 0; k < std::size(kCandidates); ++k) {
        if (decimalComma && kCandidates[k] == ',') continue;
        // The count most lines share, and how many share it.
        std::vector<std::size_t> counts;
        for (const auto &line : lines) counts.push_back(line[k]);
        std::sort(counts.begin(), counts.end());
        std::size_t mode = 0, modeLines = 0;
        for (std::size_t i = 0; i < counts.size();) {
            std::size_t j = i;
            while (j < counts.size() && counts[j] == counts[i]) ++j;
            if (counts[i] > 0 && j - i >= modeLines) {
                mode = counts[i];
                modeLines = j - i;
            }
            i = j;
        }
        if (mode > 0 && (modeLines > bestLines || (modeLines == bestLines && mode > bestCount))) {
            best = kCandidates[k];
            bestLines = modeLines;
            bestCount = mode;
        }
    }
    return best;
}

namespace {

// ---- The text in pieces ----

// A window over the text: the whole of it when given whole, else the pieces from the
// source that the current field needs, the ones before it dropped.
class Input {
public:
    explicit Input(std::string_view whole)
        : expected_(whole.size()), data_(whole.data()), size_(whole.size()), end_(true) {}
    Input(const CsvSource &source, std::size_t expected) : source_(&source), expected_(expected) {}

    const char *data() const { return data_; }
    std::size_t size() const { return size_; }
    bool atEnd() const { return end_; }
    bool failed() const { return failed_; }
    // Bytes of the text from the window's start on, as far as known (0 when not).
    std::size_t expectedFromWindow() const { return expected_ > dropped_ ? expected_ - dropped_ : 0; }

    // Drops the bytes before keep and reads at least one more piece (with at least minimum
    // bytes in all when the text has them); the caller's offsets move down by keep. False
    // when nothing more came.
    bool more(std::size_t keep, std::size_t minimum = 0) {
        if (end_) return false;
        if (keep > 0) {
            std::memmove(buffer_.get(), buffer_.get() + keep, held_ - keep);
            held_ -= keep;
            dropped_ += keep;
        }
        bool grew = false;
        do {
            // A field longer than the window doubles it, so that rescanning the field
            // from its start costs no more than reading it.
            std::size_t piece = std::max(kPiece, held_);
            makeRoom(held_ + piece);
            std::ptrdiff_t n = (*source_)(buffer_.get() + held_, piece);
            if (n < 0) failed_ = true;
            if (n <= 0) end_ = true;
            else {
                held_ += static_cast<std::size_t>(n);
                grew = true;
            }
        } while (!end_ && held_ < minimum);
        data_ = buffer_.get();
        size_ = held_;
        return grew;
    }

private:
    // Room for n bytes, the ones held kept; the room is not cleared, only read into.
    void makeRoom(std::size_t n) {
        if (n <= room_) return;
        const std::size_t room = std::max(n, 2 * room_);
        std::unique_ptr<char[]> larger(new char[room]);
        if (held_ > 0) std::memcpy(larger.get(), buffer_.get(), held_);
        buffer_ = std::move(larger);
        room_ = room;
    }

    static constexpr std::size_t kPiece = 256 * 1024;
    const CsvSource *source_ = nullptr;
    std::size_t expected_ = 0; // the whole text's length, when known
    std::size_t dropped_ = 0;  // bytes dropped from the window's front
    std::unique_ptr<char[]> buffer_;
    std::size_t room_ = 0;     // bytes the buffer has
    std::size_t held_ = 0;     // bytes of the text in it
    const char *data_ = nullptr;
    std::size_t size_ = 0;
    bool end_ = false;
    bool failed_ = false;
};

// ---- Fields ----

enum class Scan { whole, needMore, unclosed, textAfterQuote };

// Finds where the field that starts at `at` ends: *end is the offset of its delimiter,
// line end or the text's end; *lines counts the line ends inside its quotes. needMore when
// the window ends before that can be told.
Scan scanField(const Input &in, std::size_t at, const CsvFormat &format, std::size_t *end,
               std::size_t *lines) {
    const char *s = in.data();
    const std::size_t n = in.size();
    const bool last = in.atEnd();
    std::size_t k = at;
    if (format.trimBlanks)
        while (k < n && IsBlank(s[k], format)) ++k;
    *lines = 0;
    if (k < n && s[k] == '"') {
        for (++k;; ++k) {
            if (k == n) return last ? Scan::unclosed : Scan::needMore;
            if (s[k] == '"') {
                if (k + 1 == n && !last) return Scan::needMore;
                if (k + 1 < n && s[k + 1] == '"') {
                    ++k;
                    continue;
                }
                break;
            }
            if (s[k] == '\n') ++*lines;
            if (s[k] == '\r') {
                if (k + 1 == n && !last) return Scan::needMore;
                if (k + 1 == n || s[k + 1] != '\n') ++*lines;
            }
        }
        ++k;
        if (format.trimBlanks)
            while (k < n && IsBlank(s[k], format)) ++k;
        if (k < n && s[k] != format.delimiter && !IsLineEnd(s[k])) return Scan::textAfterQuote;
    } else {
        k = at;
        while (k < n && s[k] != format.delimiter && !IsLineEnd(s[k])) ++k;
    }
    if (k == n && !last) return Scan::needMore;
    if (k + 1 == n && s[k] == '\r' && !last) return Scan::needMore; // CR LF across pieces
    *end = k;
    return Scan::whole;
}

// Numbers and empty fields of one column wait in a run of consecutive rows and go into
// the worksheet a run at a time; a text goes in at once, after its column's run.
class ColumnRuns {
public:
    explicit ColumnRuns(DwHandle worksheet) : worksheet_(worksheet) {}
    // A read that stops early still leaves what it read, as cell by cell puts would.
    ~ColumnRuns() { flushAll(); }
    ColumnRuns(const ColumnRuns &) = delete;
    ColumnRuns &operator=(const ColumnRuns &) = delete;

    // 0, or the worksheet's refusal of an earlier run.
    int16_t add(uint16_t column, int64_t row, const DwCell &cell) {
        if (column >= runs_.size()) runs_.resize(column + 1u);
        Run &run = runs_[column];
        if (!run.cells.empty() && run.first + static_cast<int64_t>(run.cells.size()) != row)
            if (int16_t status = flush(column)) return status;
        if (run.cells.empty()) run.first = row;
        run.cells.push_back(cell);
        return run.cells.size() == kLength ? flush(column) : 0;
    }
    int16_t putText(uint16_t column, int64_t row, std::string_view text) {
        if (int16_t status = flush(column)) return status;
        return DwPutTextWide(worksheet_, column, static_cast<uint32_t>(row), text.data(), text.size());
    }
    int16_t flush(uint16_t column) {
        if (column >= runs_.size() || runs_[column].cells.empty()) return 0;
        Run &run = runs_[column];
        int16_t status = DwPutWorksheetRunWide(worksheet_, column, static_cast<uint32_t>(run.first),
                                               static_cast<uint32_t>(run.cells.size()),
                                               run.cells.data());
        run.cells.clear();
        return status;
    }
    int16_t flushAll() {
        for (std::size_t c = 0; c < runs_.size(); ++c)
            if (int16_t status = flush(static_cast<uint16_t>(c))) return status;
        return 0;
    }

private:
    static constexpr std::size_t kLength = 64;
    struct Run {
        int64_t first = 0;
        std::vector<DwCell> cells;
    };
    DwHandle worksheet_;
    std::vector<Run> runs_;
};

// Makes room in the worksheet for the rows still to come, estimated from the lines of the
// window after pos (the start of the second data row) and the text's known length, for
// the columns of the first data row: appending them then moves no cells. Nothing for short
// texts, or where the room would be out of proportion to the text (a wide first row).
void reserveRows(const Input &in, std::size_t pos, int64_t rowsRead, uint32_t columns,
                 DwHandle worksheet) {
    const std::size_t remaining = in.expectedFromWindow() > pos ? in.expectedFromWindow() - pos : 0;
    const std::size_t window = in.size() - pos;
    const auto lines = static_cast<std::size_t>(std::count(in.data() + pos, in.data() + in.size(), '\n'));
    if (lines == 0 || remaining < 64 * 1024 || columns == 0) return;
    const std::size_t estimate = remaining / std::max<std::size_t>(window / lines, 1) * 21 / 20 + 16;
    const std::size_t rows = std::min<std::size_t>(static_cast<std::size_t>(rowsRead) + estimate,
                                                   kWorksheetRows);
    if (rows * columns * sizeof(DwCell) > 4 * remaining) return;
    for (uint32_t c = 0; c < columns; ++c)
        DwReserveRowsWide(worksheet, static_cast<uint16_t>(c), static_cast<uint32_t>(rows));
}

// Keeps a field's own text when the writer would write its value differently.
void keepIfWrittenDifferently(std::string_view raw, const FieldValue &value, uint16_t column,
                              int64_t row, bool first, const CsvFormat &format,
                              CsvOriginal *original, std::string *written) {
    written->clear();
    bool title = row < 0;
    switch (value.kind) {
    case FieldKind::empty: break;
    case FieldKind::number: AppendNumber(value.number, format, written); break;
    case FieldKind::text: AppendText(value.text, format, !title, first, written); break;
    }
    if (raw == *written) return;
    if (column >= original->kept.size()) original->kept.resize(column + 1u);
    CsvKeptColumn &kept = original->kept[column];
    kept.fields.push_back({static_cast<int32_t>(row), static_cast<uint32_t>(raw.size())});
    kept.texts.append(raw);
}

// The reading itself, over either kind of input.
CsvStatus readText(Input &in, DwHandle worksheet, const CsvFormat &given, CsvExtent *extent,
                   CsvOriginal *original) {
    CsvExtent found;
    CsvFormat format = given;
    std::size_t pos = 0;
    // The first lines, for the byte-order mark and the delimiter.
    constexpr std::size_t kHead = 64 * 1024;
    if (!in.atEnd()) in.more(0, kHead);
    bool mark = std::string_view(in.data(), in.size()).substr(0, kByteOrderMark.size()) == kByteOrderMark;
    if (mark) pos = kByteOrderMark.size();
    if (format.delimiter == 0) {
        std::string_view head(in.data() + pos, std::min(in.size() - pos, kHead));
        format.delimiter = DetectDelimiter(head, format.decimalComma ? ';' : ',', format.decimalComma);
        found.detected = true;
    }
    found.delimiter = format.delimiter;
    if (original) {
        *original = CsvOriginal{};
        original->format = format;
        original->byteOrderMark = mark;
    }

    bool inTitles = format.titleRow;
    bool sawLineEnd = false;
    bool lineEnded = true;       // the last line read ended with a line end
    std::size_t line = 1;        // the line pos is on
    int64_t row = 0;             // the data row being read
    uint32_t column = 0;         // the field being read
    int64_t blankLines = 0;      // empty lines not yet known to be rows
    bool reserved = false;       // room for the rows to come was made
    std::string scratch, written, title;
    ColumnRuns runs(worksheet);
    const auto refused = [](std::size_t at) { return failure(at, "the worksheet refused a cell"); };
    const auto tooWide = [&line] {
        return failure(line, "more than " + std::to_string(kWorksheetColumns) +
                                 " columns; a worksheet holds no more");
    };
    const auto countFields = [&](int64_t at, uint32_t fields) {
        found.columns = std::max<uint16_t>(found.columns, static_cast<uint16_t>(fields));
        if (!original) return;
        auto &counts = original->fieldCounts;
        if (counts.empty() || counts.back().fields != fields)
            counts.push_back({at, static_cast<uint16_t>(fields)});
    };
    // Empty lines before a row that follows are rows with one empty field.
    const auto placeBlankLines = [&]() -> CsvStatus {
        for (; blankLines > 0; --blankLines, ++row) {
            if (row >= kWorksheetRows)
                return failure(line - static_cast<std::size_t>(blankLines),
                               "more than " + std::to_string(kWorksheetRows) +
                                   " rows; a worksheet holds no more");
            DwCell cell;
            DwMakeEmptyCell(&cell);
            if (runs.add(0, row, cell) != 0) return refused(line);
            countFields(row, 1);
        }
        return {};
    };

    // A delimiter at the very end is followed by an empty field.
    while (pos < in.size() || !in.atEnd() || column > 0) {
        if (pos >= in.size() && !in.atEnd()) {
            in.more(pos);
            pos = 0;
            continue;
        }
        // An empty data line waits: at the end of the text it is no row.
        if (column == 0 && !inTitles && IsLineEnd(in.data()[pos])) {
            if (in.data()[pos] == '\r' && pos + 1 == in.size() && !in.atEnd()) {
                in.more(pos);
                pos = 0;
                continue;
            }
            bool crlf = in.data()[pos] == '\r' && pos + 1 < in.size() && in.data()[pos + 1] == '\n';
            pos += crlf ? 2 : 1;
            ++line;
            ++blankLines;
            continue;
        }
        if (column == 0 && !inTitles) {
            if (CsvStatus placed = placeBlankLines(); !placed.ok) return placed;
            if (row >= kWorksheetRows)
                return failure(line, "more than " + std::to_string(kWorksheetRows) +
                                         " rows; a worksheet holds no more");
        }

        // One field.
        auto col = static_cast<uint16_t>(column);
        std::size_t end = 0, inside = 0;
        int16_t put = 0;
        // Most fields of most data are plain numbers: read at once, and kept aside only
        // when the writer would write them differently.
        double plain;
        bool canonical;
        const char *first = in.data() + pos, *last = in.data() + in.size();
        const char *stop = inTitles || format.decimalComma ? nullptr
                                                           : ScanPlainNumber(first, last, &plain, &canonical);
        if (stop && (stop + 1 < last || in.atEnd()) &&
            (stop == last || *stop == format.delimiter || IsLineEnd(*stop))) {
            if (column >= kWorksheetColumns) return tooWide();
            DwCell cell;
            DwNumberToCell(plain, &cell);
            put = runs.add(col, row, cell);
            end = static_cast<std::size_t>(stop - in.data());
            if (original && !canonical)
                keepIfWrittenDifferently(std::string_view(first, static_cast<std::size_t>(stop - first)),
                                         FieldValue{FieldKind::number, plain, {}}, col, row, false,
                                         format, original, &written);
        } else {
            Scan scan = scanField(in, pos, format, &end, &inside);
            if (scan == Scan::needMore) {
                in.more(pos);
                pos = 0;
                continue;
            }
            if (scan == Scan::unclosed) return failure(line, "a quoted field is not closed");
            if (scan == Scan::textAfterQuote)
                return failure(line + inside, "unexpected text after a closing quote");
            if (column >= kWorksheetColumns) return tooWide();
            std::string_view raw(in.data() + pos, end - pos);
            FieldValue value = InterpretField(raw, format, !inTitles, &scratch);
            if (inTitles) {
                if (value.kind == FieldKind::text && !value.text.empty()) {
                    title.assign(value.text);
                    put = DwSetTitle(worksheet, col, title.c_str());
                }
                if (original) keepIfWrittenDifferently(raw, value, col, -1, col == 0, format, original, &written);
            } else {
                DwCell cell;
                switch (value.kind) {
                case FieldKind::empty:
                    DwMakeEmptyCell(&cell);
                    put = runs.add(col, row, cell);
                    break;
                case FieldKind::number:
                    DwNumberToCell(value.number, &cell);
                    put = runs.add(col, row, cell);
                    break;
                case FieldKind::text: put = runs.putText(col, row, value.text); break;
                }
                if (original)
                    keepIfWrittenDifferently(raw, value, col, row, !format.titleRow && row == 0 && col == 0,
                                             format, original, &written);
            }
        }
        if (put != 0) return refused(line);
        line += inside;
        ++column;
        pos = end;

        // What ends the field: a delimiter, a line end or the end of the text.
        if (pos < in.size() && in.data()[pos] == format.delimiter) {
            ++pos;
            continue; // at the end of the text, an empty field follows
        }
        countFields(inTitles ? -1 : row, column);
        const uint32_t fields = column;
        column = 0;
        if (inTitles) inTitles = false;
        else ++row;
        if (pos == in.size()) {
            lineEnded = false;
            break;
        }
        bool crlf = in.data()[pos] == '\r' && pos + 1 < in.size() && in.data()[pos + 1] == '\n';
        if (!sawLineEnd) {
            found.crlf = crlf;
            sawLineEnd = true;
        }
        pos += crlf ? 2 : 1;
        ++line;
        if (row == 1 && !reserved) {
            reserveRows(in, pos, row, fields, worksheet);
            reserved = true;
        }
    }
    if (in.failed()) {
        CsvStatus status = failure(line, "the text cannot be read");
        status.sourceFailed = true;
        return status;
    }
    if (runs.flushAll() != 0) return refused(line);
    found.rows = row;
    if (extent) *extent = found;
    if (original) {
        original->finalLineEnd = lineEnded || blankLines > 0;
        original->trailingBlankLines = blankLines;
        original->rows = row;
        original->width = found.columns;
    }
    return {};
}

} // namespace

CsvStatus ReadCsv(std::string_view text, DwHandle worksheet, const CsvFormat &format,
                  CsvExtent *extent, CsvOriginal *original) {
    Input in(text);
    return readText(in, worksheet, format, extent, original);
}

CsvStatus ReadCsv(const CsvSource &source, DwHandle worksheet, const CsvFormat &format,
                  CsvExtent *extent, CsvOriginal *original, std::size_t expectedBytes) {
    Input in(source, expectedBytes);
    return readText(in, worksheet, format, extent, original);
}
