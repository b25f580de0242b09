// A worksheet's cells row by row, as the writers of every output format walk them: a run
// of rows per column is fetched at a time, and rows beyond a column's own length are empty
// without asking the worksheet.
#pragma once

#include <cstdint>
#include <vector>

#include "dw.h"

class WorksheetRows {
public:
    WorksheetRows(DwHandle worksheet, uint16_t columns, int64_t rows);

    // Moves to the next row (the first one on the first call); false after the last.
    bool next();
    int64_t row() const { return row_; }
    const DwCell &cell(uint16_t column) const {
        return cells_[std::size_t{column} * runLength_ + static_cast<std::size_t>(row_ - first_)];
    }
    // Whether every cell from column on is empty.
    bool emptyFrom(uint16_t column) const;

    // The run of rows fetched with the current one: its first row, its length, and a
    // column's cells over it (for writers that prepare a whole run of a column at once).
    int64_t runLength() const { return runLength_; }
    int64_t runFirst() const { return first_; }
    int64_t runCount() const { return count_; }
    const DwCell *runOf(uint16_t column) const {
        return &cells_[std::size_t{column} * static_cast<std::size_t>(runLength_)];
    }

private:
    void fetch();

    DwHandle worksheet_;
    uint16_t columns_;
    int64_t rows_;
    int64_t runLength_;  // rows fetched at a time: fewer for wide worksheets
    int64_t row_ = -1;
    int64_t first_ = 0;  // the first row of the fetched runs
    int64_t count_ = 0;  // rows fetched
    std::vector<int64_t> lengths_;
    std::vector<DwCell> cells_;
};
