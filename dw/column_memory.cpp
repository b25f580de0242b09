// A column's cells handed out in place, for readers that stream whole columns without a
// copy per cell.
#include "stores.h"

using namespace dwlib;

extern "C" {

const DwCell *DwColumnCells(DwHandle store, uint16_t column, uint32_t *length) {
    if (length) *length = 0;
    const Store *s = FindStore(store);
    if (!s || column >= s->columns.size() || s->columns[column].empty()) return nullptr;
    const Column &cells = s->columns[column];
    if (length) *length = static_cast<uint32_t>(cells.size());
    return cells.data();
}

} // extern "C"
