// Fuzz target: arbitrary bytes as a settings file, read key by key, then rewritten with a
// key changed; the other keys must read the same after the rewrite.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/platform.h"

namespace {

struct Key {
    const char *section;
    const char *key;
};
constexpr Key kKeys[] = {
    {"Intl", "sLanguage"}, {"Intl", "sList"}, {"intl", "SDECIMAL"}, {"Intl", "iLzero"},
    {"Development", "Assert"}, {"Development", "AUXprintf"}, {"", ""}, {"a", "b"},
};

std::string read(const std::string &path, const char *section, const char *key) {
    char buf[256];
    GetProfileString(path.c_str(), section, key, "\x01", buf, sizeof buf);
    return buf;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const std::string path = fuzzing::ScratchFolder() + "/fuzz.ini";
    if (!fuzzing::WriteBytes(path, data, size)) return 0;
    std::string before[std::size(kKeys)];
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        before[i] = read(path, kKeys[i].section, kKeys[i].key);
        GetProfileInt(path.c_str(), kKeys[i].section, kKeys[i].key, -7);
    }
    // A section and key named by the input's first bytes, as far as a file can hold them.
    std::string section(reinterpret_cast<const char *>(data), size < 12 ? size : 12);
    section.resize(std::strlen(section.c_str()));
    read(path, section.c_str(), section.c_str());

    if (!WriteProfileString(path.c_str(), "Fuzz", "Written", "value")) return 0;
    if (read(path, "Fuzz", "Written") != "value") __builtin_trap();
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        if (std::strcmp(kKeys[i].section, "") == 0) continue;
        if (read(path, kKeys[i].section, kKeys[i].key) != before[i]) __builtin_trap();
    }
    return 0;
}
