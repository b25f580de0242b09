// The desktop host's internal entries into the library: the built-in names and the number
// display.
#include "host_support/host_support.h"

#include "builtins/builtin_table.h"
#include "support/number_format.h"

int BuiltinNameCount() { return kBuiltinCount; }

const char *BuiltinName(int index) { return BuiltinTable[index].name; }

void FormatDisplayNumber(long double x, char *buf, uint16_t size) {
    FormatNumber(x, buf, size, 10, TinyAsZero);
}
