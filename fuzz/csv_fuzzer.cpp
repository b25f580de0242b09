// Fuzz target: arbitrary bytes as CSV and as tab-separated data, read into a worksheet and
// written back; what was written must read back into the same cells.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/csv.h"

namespace {

struct Worksheet {
    DwHandle handle = DwCreateWorksheet();
    ~Worksheet() { DwFreeWorksheet(handle); }
};

bool sameCell(const DwCell &a, const DwCell &b) {
    int kind = DwCellKindOf(&a);
    if (kind != DwCellKindOf(&b)) return false;
    if (kind == DW_CELL_TEXT) {
        size_t la = 0, lb = 0;
        const char *ta = DwCellTextPointer(&a, &la);
        const char *tb = DwCellTextPointer(&b, &lb);
        return la == lb && std::memcmp(ta, tb, la) == 0;
    }
    if (kind == DW_CELL_NUMBER) {
        long double x = 0, y = 0;
        DwCellToNumber(&a, &x);
        DwCellToNumber(&b, &y);
        // Written as doubles; the missing value and NaNs are written as empty fields.
        double dx = static_cast<double>(x), dy = static_cast<double>(y);
        return (dx != dx && dy != dy) || dx == dy;
    }
    return true;
}

void roundTrip(std::string_view text, const CsvFormat &format) {
    Worksheet first;
    CsvExtent extent;
    if (!first.handle || !ReadCsv(text, first.handle, format, &extent).ok) return;
    std::string written;
    WriteCsv(first.handle, format, &written);
    Worksheet second;
    CsvExtent again;
    if (!second.handle) return;
    if (!ReadCsv(written, second.handle, format, &again).ok) __builtin_trap();
    for (uint16_t column = 0; column < extent.columns; ++column) {
        const char *t1 = DwGetTitle(first.handle, column);
        const char *t2 = DwGetTitle(second.handle, column);
        if (format.titleRow && std::strcmp(t1 ? t1 : "", t2 ? t2 : "") != 0) __builtin_trap();
        for (uint16_t row = 0; row < extent.rows; ++row) {
            DwCell a, b;
            DwGetCell(first.handle, column, row, &a);
            DwGetCell(second.handle, column, row, &b);
            // A NaN number is written as an empty field and reads back empty.
            long double x = 0;
            DwCellToNumber(&a, &x);
            if (DwCellKindOf(&a) == DW_CELL_NUMBER && x != x) continue;
            if (!sameCell(a, b)) __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    CsvFormat format;
    roundTrip(text, format);
    format.delimiter = '\t';
    format.titleRow = false;
    roundTrip(text, format);
    return 0;
}
