// Room made ahead in a column, for a reader that knows about how many rows are coming:
// the runs it then appends go into place without the column being moved as it grows.
#include <new>

#include "stores.h"

using namespace dwlib;

extern "C" {

int16_t DwReserveRowsWide(DwHandle store, uint16_t column, uint32_t rows) {
    Store *s = FindStore(store);
    if (!s) return kBadHandle;
    if (column >= DW_MAX_COLUMNS || rows > DW_MAX_ROWS_WIDE) return kBadArgument;
    try {
        if (column >= s->columns.size()) s->columns.resize(column + 1u);
        s->columns[column].reserve(rows);
    } catch (const std::bad_alloc &) {
        return kNoMemory; // the column is as it was
    }
    return 0;
}

} // extern "C"
