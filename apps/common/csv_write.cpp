// Writing a worksheet as CSV or tab-separated text, in pieces: cells the run wrote in their
// shortest form, cells it left alone (given the text's original) as they were read.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "apps/common/csv.h"
#include "apps/common/csv_fields.h"
#include "apps/common/shortest_number.h"
#include "apps/common/worksheet_rows.h"

using namespace csvfields;

namespace {

// The original's texts and shape apply only to a text written in the dialect it was read in.
bool sameDialect(const CsvFormat &a, const CsvFormat &b) {
    return a.delimiter == b.delimiter && a.decimalComma == b.decimalComma &&
           a.trimBlanks == b.trimBlanks && a.quotedNumbers == b.quotedNumbers &&
           a.encoding == b.encoding && a.titleRow == b.titleRow;
}

bool sameNumber(long double x, long double y) {
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return x == y && std::signbit(x) == std::signbit(y);
}

// The original text of the fields, walked row by row alongside the writer.
class Originals {
public:
    explicit Originals(const CsvOriginal *original)
        : original_(original), next_(original ? original->kept.size() : 0),
          offsets_(next_.size()), peeks_(next_.size()) {}

    // The field's own text when it still reads as what the cell (or title) holds.
    bool fieldText(uint16_t column, int64_t row, const DwCell *cell, const char *title,
                   std::string_view *raw) {
        if (!original_ || column >= original_->kept.size()) return false;
        const CsvKeptColumn &kept = original_->kept[column];
        std::size_t &at = next_[column];
        std::size_t &offset = offsets_[column];
        for (; at < kept.fields.size() && kept.fields[at].row < row; ++at)
            offset += kept.fields[at].length;
        if (at == kept.fields.size() || kept.fields[at].row != row) return false;
        *raw = std::string_view(kept.texts).substr(offset, kept.fields[at].length);
        FieldValue value = InterpretField(*raw, original_->format, cell != nullptr, &scratch_);
        if (!cell) {
            std::string_view now = title ? title : "";
            return value.kind == FieldKind::empty ? now.empty()
                                                   : value.kind == FieldKind::text && value.text == now;
        }
        switch (DwCellKindOf(cell)) {
        case DW_CELL_NUMBER: {
            long double x;
            DwCellToNumber(cell, &x);
            return value.kind == FieldKind::number && sameNumber(x, value.number);
        }
        case DW_CELL_TEXT: {
            std::size_t length = 0;
            const char *text = DwCellTextPointer(cell, &length);
            return value.kind == FieldKind::text &&
                   value.text == std::string_view(text ? text : "", length);
        }
        default: return value.kind == FieldKind::empty;
        }
    }

    // Whether the text of the field at column and row is kept; calls go down each column.
    bool keeps(uint16_t column, int64_t row) {
        if (!original_ || column >= original_->kept.size()) return false;
        const CsvKeptColumn &kept = original_->kept[column];
        std::size_t &at = peeks_[column];
        while (at < kept.fields.size() && kept.fields[at].row < row) ++at;
        return at < kept.fields.size() && kept.fields[at].row == row;
    }

    // How many fields row (-1 = the titles) had, or 0 for a row that was not read.
    uint16_t fieldsOf(int64_t row) {
        if (!original_ || row >= original_->rows) return 0;
        const auto &counts = original_->fieldCounts;
        while (count_ + 1 < counts.size() && counts[count_ + 1].firstRow <= row) ++count_;
        return count_ < counts.size() && counts[count_].firstRow <= row ? counts[count_].fields : 0;
    }

private:
    const CsvOriginal *original_;
    std::vector<std::size_t> next_;    // per column, the first kept field not yet passed
    std::vector<std::size_t> offsets_; // ... and where its text starts
    std::vector<std::size_t> peeks_;   // per column, where keeps() has looked so far
    std::size_t count_ = 0;
    std::string scratch_;
};

// The texts of a run of rows of every column, for the cells that are numbers written in
// their shortest form: made a column at a time, so that the formatter runs over like
// numbers back to back, then laid out row by row.
class NumberTexts {
public:
    // Slots of kSlot bytes; a text starts kShortestSlack bytes into its slot, and the
    // formatter's spill stays inside the slot.
    static constexpr std::size_t kSlot = 64;
    static_assert(kShortestSlack + kShortestRoom <= kSlot);
    static constexpr uint8_t kNone = 0xFF; // the cell is written another way

    NumberTexts(uint16_t columns, int64_t runLength)
        : runLength_(static_cast<std::size_t>(runLength)),
          lengths_(std::size_t{columns} * runLength_, kNone), texts_(lengths_.size() * kSlot),
          decimals_(columns, -1) {}

    // Makes the texts of column's count cells, skipping those whose own text is kept.
    void prepare(uint16_t column, const DwCell *cells, int64_t first, int64_t count,
                 Originals &originals) {
        uint8_t *lengths = &lengths_[column * runLength_];
        char *texts = &texts_[column * runLength_ * kSlot];
        long double numbers[256];
        unsigned char holds[256];
        for (int64_t done = 0; done < count; done += 256) {
            const auto n = static_cast<uint16_t>(std::min<int64_t>(256, count - done));
            DwCellsToNumbers(cells + done, n, numbers, holds);
            for (uint16_t i = 0; i < n; ++i) {
                const auto row = static_cast<std::size_t>(done) + i;
                lengths[row] = kNone;
                if (!holds[i] || originals.keeps(column, first + static_cast<int64_t>(row))) continue;
                // Infinities, and numbers beyond a double's normal range, the general way.
                double narrow;
                if (!NarrowToDouble(numbers[i], &narrow)) continue;
                char *start = texts + row * kSlot + kShortestSlack;
                lengths[row] = static_cast<uint8_t>(WriteShortestGuessing(narrow, &decimals_[column], start) - start);
            }
        }
    }
    // The text of a cell of the run, or null when it is written another way.
    const char *text(uint16_t column, int64_t offset, std::size_t *length) const {
        const std::size_t at = column * runLength_ + static_cast<std::size_t>(offset);
        if (lengths_[at] == kNone) return nullptr;
        *length = lengths_[at];
        return &texts_[at * kSlot + kShortestSlack];
    }

private:
    std::size_t runLength_;
    std::vector<uint8_t> lengths_;
    std::vector<char> texts_;
    std::vector<int> decimals_; // per column, the digits after the point its numbers had
};

void appendCell(const DwCell &cell, const CsvFormat &format, bool first, std::string *out) {
    switch (DwCellKindOf(&cell)) {
    case DW_CELL_NUMBER: {
        long double x;
        DwCellToNumber(&cell, &x);
        AppendNumber(x, format, out);
        break;
    }
    case DW_CELL_TEXT: {
        std::size_t length = 0;
        const char *text = DwCellTextPointer(&cell, &length);
        if (text) AppendText(std::string_view(text, length), format, true, first, out);
        break;
    }
    default: break;
    }
}

} // namespace

bool WriteCsv(DwHandle worksheet, const CsvFormat &format, const CsvSink &sink,
              const CsvOriginal *original) {
    if (original && !sameDialect(original->format, format)) original = nullptr;
    const uint16_t columns = std::max<uint16_t>(DwUsedColumns(worksheet), original ? original->width : 0);
    const int64_t rows = std::max<int64_t>(DwUsedRowsWide(worksheet), original ? original->rows : 0);
    if (columns == 0) return true;
    const char delimiter = format.delimiter;
    const std::string_view lineEnd = format.lineEnd ? format.lineEnd : "\n";
    Originals originals(original);
    std::string out;
    out.reserve(kCsvChunk + 4096);
    auto flush = [&](bool always) {
        if (!always && out.size() < kCsvChunk) return true;
        bool ok = out.empty() || sink(out);
        out.clear();
        return ok;
    };
    // A row read with fewer fields than the widest keeps them while nothing lies beyond.
    auto widthOf = [&](int64_t row, bool emptyBeyond) {
        uint16_t read = originals.fieldsOf(row);
        return read > 0 && read < original->width && emptyBeyond ? read : columns;
    };

    if (original && original->byteOrderMark) out.append(kByteOrderMark);
    bool firstLine = true;
    if (format.titleRow) {
        uint16_t fields = columns;
        if (uint16_t read = originals.fieldsOf(-1); read > 0 && read < original->width) {
            bool untitled = true;
            for (uint16_t c = read; c < columns && untitled; ++c) untitled = !DwGetTitle(worksheet, c);
            if (untitled) fields = read;
        }
        for (uint16_t c = 0; c < fields; ++c) {
            if (c) out.push_back(delimiter);
            const char *title = DwGetTitle(worksheet, c);
            std::string_view raw;
            if (originals.fieldText(c, -1, nullptr, title, &raw)) out.append(raw);
            else if (title) AppendText(title, format, false, c == 0, &out);
        }
        firstLine = false;
    }
    WorksheetRows cursor(worksheet, columns, rows);
    // Numbers in the shortest form are made ahead a run at a time; a decimal comma is
    // written the general way.
    std::unique_ptr<NumberTexts> numbers;
    if (!format.decimalComma) numbers = std::make_unique<NumberTexts>(columns, cursor.runLength());
    constexpr std::size_t kLongestPrepared = 32; // copied whole: the texts are shorter
    constexpr std::size_t kLineRoom = 4096;
    // Line ends, delimiters and prepared numbers gather in line, which goes into out when
    // another field is written, when it is full, and before out is handed to the sink.
    char line[kLineRoom + kLongestPrepared + 8];
    std::size_t used = 0;
    while (cursor.next()) {
        const int64_t r = cursor.row();
        if (numbers && r == cursor.runFirst())
            for (uint16_t c = 0; c < columns; ++c)
                numbers->prepare(c, cursor.runOf(c), r, cursor.runCount(), originals);
        if (!firstLine) {
            std::memcpy(line + used, lineEnd.data(), lineEnd.size());
            used += lineEnd.size();
        }
        firstLine = false;
        uint16_t fields = widthOf(r, original && cursor.emptyFrom(originals.fieldsOf(r)));
        for (uint16_t c = 0; c < fields; ++c) {
            if (c) line[used++] = delimiter;
            std::size_t length;
            if (const char *text = numbers ? numbers->text(c, r - cursor.runFirst(), &length) : nullptr) {
                std::memcpy(line + used, text, kLongestPrepared);
                used += length;
                if (used > kLineRoom) {
                    out.append(line, used);
                    used = 0;
                }
                continue;
            }
            out.append(line, used);
            used = 0;
            const DwCell &cell = cursor.cell(c);
            std::string_view raw;
            if (originals.fieldText(c, r, &cell, nullptr, &raw)) out.append(raw);
            else appendCell(cell, format, !format.titleRow && r == 0 && c == 0, &out);
        }
        if (out.size() + used >= kCsvChunk) {
            out.append(line, used);
            used = 0;
            if (!flush(false)) return false;
        }
    }
    out.append(line, used);
    // The last line end, unless the text read had none and no row was added.
    if (!original || original->finalLineEnd || rows != original->rows) out.append(lineEnd);
    if (original)
        for (int64_t i = 0; i < original->trailingBlankLines; ++i) {
            out.append(lineEnd);
            if (!flush(false)) return false;
        }
    return flush(true);
}

void WriteCsv(DwHandle worksheet, const CsvFormat &format, std::string *out,
              const CsvOriginal *original) {
    WriteCsv(worksheet, format, [out](std::string_view piece) {
        out->append(piece);
        return true;
    }, original);
}
