// The store table: worksheets and scratch stores, addressed by 16-bit handles, each a set
// of columns of cells. Shared by the cell operations and the sort.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dw.h"

namespace dwlib {

// Results of refused operations (0 is success). Negative, so that a caller passing one up
// as its own status cannot mistake it for a class or code of its own.
constexpr int16_t kBadHandle = DW_BAD_HANDLE;
constexpr int16_t kBadArgument = DW_BAD_ARGUMENT;
constexpr int16_t kNoMemory = DW_NO_MEMORY;

enum class StoreKind : uint8_t { unused, worksheet, scratch };

// A column holds rows 0 .. size - 1; its last cell is never empty, so its size is the
// number of rows in use.
using Column = std::vector<DwCell>;

struct Store {
    StoreKind kind = StoreKind::unused;
    std::vector<Column> columns;             // grows to the highest column put
    std::map<uint16_t, std::string> titles;  // by column
    bool mayHoldPooled = false;              // a pooled text was stored since the last empty
};

// The live store with that handle, or null; the second form also wants the given kind.
Store *FindStore(DwHandle handle);
Store *FindStore(DwHandle handle, StoreKind kind);

// Calls the user's write hook, when one is set, before the cells of a column (or of every
// column: DW_ALL_COLUMNS, DW_STORE_CLEARED) change.
void BeforeWrite(const Store &store, uint16_t column);

// Drops the empty cells at the end of a column.
void TrimColumn(Column &column);

} // namespace dwlib
