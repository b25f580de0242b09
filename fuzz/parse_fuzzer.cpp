// Fuzz target: arbitrary bytes as transform text for the expression parser, in a context
// prepared for scalars. Every input must parse or fail cleanly and free what it made.
#include <cstddef>
#include <cstdint>
#include <string>

#include "xfrm.h"

namespace {

// One context for the whole run: the library has only four.
bool openContext() {
    uint16_t id = 0;
    if (EVOPENTFCONTEXT(&id, 0x4655, 0) != 0) return false;
    return EVSETTFCONTEXT(0, id) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = openContext();
    if (!ready) return 0;
    EVSETUPFORSCALARS();
    // The parser takes a zero-terminated text: an embedded zero ends it.
    std::string text(reinterpret_cast<const char *>(data), size);
    EVPARSEMULTILINESTRING(text.c_str());
    EVKILLSYMBOLTABLE();
    return 0;
}
