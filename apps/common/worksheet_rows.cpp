// A worksheet's cells row by row, fetched a run of rows per column at a time.
#include "apps/common/worksheet_rows.h"

#include <algorithm>

namespace {
// Cells fetched at a time: 256 rows, or as many rows as fit for a wide worksheet.
constexpr int64_t kRows = 256;
constexpr int64_t kCells = 64 * 1024;
} // namespace

WorksheetRows::WorksheetRows(DwHandle worksheet, uint16_t columns, int64_t rows)
    : worksheet_(worksheet), columns_(columns), rows_(rows),
      runLength_(std::clamp<int64_t>(kCells / std::max<int64_t>(columns, 1), 1, kRows)),
      lengths_(columns), cells_(std::size_t{columns} * static_cast<std::size_t>(runLength_)) {
    for (uint16_t c = 0; c < columns; ++c) lengths_[c] = DwColumnLengthWide(worksheet, c);
}

bool WorksheetRows::next() {
    if (row_ + 1 >= rows_) return false;
    ++row_;
    if (row_ >= first_ + count_) {
        first_ = row_;
        fetch();
    }
    return true;
}

void WorksheetRows::fetch() {
    count_ = std::min(runLength_, rows_ - first_);
    for (uint16_t c = 0; c < columns_; ++c) {
        DwCell *run = &cells_[std::size_t{c} * static_cast<std::size_t>(runLength_)];
        int64_t filled = lengths_[c] > first_ ? std::min(count_, lengths_[c] - first_) : 0;
        if (filled > 0 && DwGetWorksheetRunWide(worksheet_, c, static_cast<uint32_t>(first_),
                                                static_cast<uint32_t>(filled), run) != 0)
            filled = 0;
        for (int64_t r = filled; r < count_; ++r) DwMakeEmptyCell(&run[r]);
    }
}

bool WorksheetRows::emptyFrom(uint16_t column) const {
    for (uint16_t c = column; c < columns_; ++c)
        if (DwCellKindOf(&cell(c)) != DW_CELL_EMPTY) return false;
    return true;
}
