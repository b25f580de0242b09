// Modules: the library and its language catalogs, each a file name and a message table,
// known by a 16-bit handle.
#include <cstring>
#include <map>
#include <string>

#include "platform/platform.h"

namespace {

struct Module {
    std::string fileName;
    MessageLookup messages; // null = no message table
};

// Node-based, so a module's file name stays put while others come and go.
std::map<ModuleHandle, Module> &moduleTable() {
    static std::map<ModuleHandle, Module> table;
    return table;
}

ModuleHandle lastModuleHandle = 0;

// The next free handle after the last one given out: a stale handle stays invalid for as
// long as possible. 0 when all are taken.
ModuleHandle nextModuleHandle() {
    const auto &table = moduleTable();
    ModuleHandle candidate = lastModuleHandle;
    for (unsigned tries = 0; tries < 0xFFFF; ++tries) {
        candidate = static_cast<ModuleHandle>(candidate + 1);
        if (candidate == 0) candidate = 1;
        if (!table.count(candidate)) return lastModuleHandle = candidate;
    }
    return 0;
}

} // namespace

ModuleHandle RegisterModule(const char *fileName, MessageLookup messages) {
    ModuleHandle handle = nextModuleHandle();
    if (handle != 0) moduleTable()[handle] = Module{fileName ? fileName : "", messages};
    return handle;
}

void UnregisterModule(ModuleHandle module) { moduleTable().erase(module); }

const char *ModuleFileName(ModuleHandle module) {
    auto found = moduleTable().find(module);
    return found == moduleTable().end() ? "" : found->second.fileName.c_str();
}

int LoadModuleString(ModuleHandle module, uint16_t id, char *buf, int size) {
    if (!buf || size <= 0) return 0;
    buf[0] = '\0';
    auto found = moduleTable().find(module);
    if (found == moduleTable().end() || !found->second.messages) return 0;
    const char *text = found->second.messages(id);
    if (!text) return 0;
    std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(size - 1)) length = static_cast<std::size_t>(size - 1);
    std::memcpy(buf, text, length);
    buf[length] = '\0';
    return static_cast<int>(length);
}
