// Fuzz target: arbitrary bytes as a transform file (*.xfm), read with the transform file
// reader. Every input must be read or refused cleanly; what is read is freed again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "state/globals.h"
#include "fuzz_support.h"
#include "support/heap.h"
#include "tools/transform_file.h"
#include "xfrm.h"

namespace {
bool openContext() {
    fuzzing::SilenceMessageBoxes();
    uint16_t id = 0;
    if (EVOPENTFCONTEXT(&id, 0x4658, 0) != 0) return false;
    return EVSETTFCONTEXT(0, id) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = openContext();
    static const std::string path = fuzzing::ScratchFolder() + "/input.xfm";
    if (!ready || !fuzzing::WriteBytes(path, data, size)) return 0;
    char *text = nullptr;
    uint32_t length = 0;
    if (ReadTransformFile(currentContext, path.c_str(), &text, &length) == 0) {
        // The text ends at its length, with its NUL there.
        if (!text || text[length] != '\0') __builtin_trap();
        LibFree(text);
    }
    return 0;
}
