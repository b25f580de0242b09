// Fuzz target: arbitrary bytes as a language catalog, loaded with the catalog reader;
// a catalog that loads is read for every message the library has, then released.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/platform.h"
#include "support/intl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = fuzzing::ScratchFolder() + "/QR~XFRML.FUZ";
    if (!fuzzing::WriteBytes(path, data, size)) return 0;
    ModuleHandle module = 0;
    if (LoadCatalogFile(path.c_str(), &module) != 0) return 0;
    char text[2048];
    for (uint16_t id = 0; id < 100; ++id) LoadModuleString(module, id, text, sizeof text);
    for (uint16_t id = 33792; id <= 33844; ++id) LoadModuleString(module, id, text, sizeof text);
    FreeLanguageLibrary(module);
    return 0;
}
