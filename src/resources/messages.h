// The library's own message table (U.S. English), compiled in. The library registers it
// as its module's messages at load; a language catalog carries the same ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct MessageEntry {
    uint16_t id;
    const char *text;
};

// The text of message `id`, or null when the table has none.
const char *LibraryMessage(uint16_t id);

// Every entry, in increasing id order (for catalogs and their checks).
std::span<const MessageEntry> LibraryMessageTable();
