// The editor's text buffers: a small handle table of owned strings.
#include "support/edit_text.h"

#include <string>
#include <vector>

namespace {
// Keeps copies of texts in a growing table whose index is the handle; a released slot is marked
// free and the lowest free one is handed out next.
struct Slot {
    bool used = false;
    std::string text;
};
std::vector<Slot> buffers(1); // handle 0 is never given out
} // namespace

uint16_t StoreEditText(const char *text) {
    std::size_t handle = 1;
    while (handle < buffers.size() && buffers[handle].used) ++handle;
    if (handle > 0xFFFF) return 0;
    try {
        if (handle == buffers.size()) buffers.emplace_back();
        buffers[handle].text = text ? text : "";
    } catch (...) {
        return 0;
    }
    // Marked only after the copy succeeded, so a failed allocation leaves the slot free.
    buffers[handle].used = true;
    return static_cast<uint16_t>(handle);
}

// The pointer must not be kept across a later store, which may move the table, or a release.
const char *EditTextOf(uint16_t handle) {
    if (handle == 0 || handle >= buffers.size() || !buffers[handle].used) return nullptr;
    return buffers[handle].text.c_str();
}

void ReleaseEditText(uint16_t handle) {
    if (handle == 0 || handle >= buffers.size()) return;
    buffers[handle].used = false;
    std::string().swap(buffers[handle].text);
}
