// Fuzz target: arbitrary bytes as CSV and as tab-separated data, read into a worksheet and
// written back, strictly and in the hosts' usual dialect with the cells' own texts kept;
// what was written must read back into the same cells.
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

void roundTrip(std::string_view text, CsvFormat format, bool keepTexts) {
    Worksheet first;
    CsvExtent extent;
    CsvOriginal original;
    if (!first.handle || !ReadCsv(text, first.handle, format, &extent, &original).ok) return;
    format.delimiter = extent.delimiter;
    original.format.delimiter = extent.delimiter;
    std::string written;
    WriteCsv(first.handle, format, &written, keepTexts ? &original : nullptr);
    Worksheet second;
    CsvExtent again;
    if (!second.handle) return;
    if (!ReadCsv(written, second.handle, format, &again).ok) __builtin_trap();
    for (uint16_t column = 0; column < extent.columns; ++column) {
        const char *t1 = DwGetTitle(first.handle, column);
        const char *t2 = DwGetTitle(second.handle, column);
        if (format.titleRow && std::strcmp(t1 ? t1 : "", t2 ? t2 : "") != 0) __builtin_trap();
        for (uint32_t row = 0; row < static_cast<uint32_t>(extent.rows); ++row) {
            DwCell a, b;
            DwGetWorksheetCellWide(first.handle, &a, column, row);
            DwGetWorksheetCellWide(second.handle, &b, column, row);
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
    roundTrip(text, format, false);
    format.delimiter = '\t';
    format.titleRow = false;
    roundTrip(text, format, false);
    roundTrip(text, UsualReadingFormat(), true);
    CsvFormat european = UsualReadingFormat();
    european.decimalComma = true;
    european.encoding = CsvEncoding::latin1;
    roundTrip(text, european, true);
    return 0;
}
