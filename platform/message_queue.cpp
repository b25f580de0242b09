// The message queue: posting, peeking, waiting, translating and dispatching, and the
// message numbers registered by name.
#include <deque>
#include <map>
#include <string>

#include "platform/backend.h"
#include "platform/dialogs.h"

namespace {

std::deque<QueuedMessage> &queue() {
    static std::deque<QueuedMessage> messages;
    return messages;
}

// Window 0 accepts every message. Otherwise the parent chain is climbed, so a message for a child
// also matches its parent and further ancestors.
bool isFor(const QueuedMessage &message, WindowHandle window) {
    if (window == 0) return true;
    for (WindowHandle w = message.window; w; w = GetParentWindow(w))
        if (w == window) return true;
    return false;
}

} // namespace

bool PostPlatformMessage(WindowHandle window, uint16_t message, uint16_t wParam, int32_t lParam) {
    if (!IsPlatformWindow(window)) return false;
    queue().push_back({window, message, wParam, lParam});
    return true;
}

bool PeekPlatformMessage(QueuedMessage *out, WindowHandle window, bool remove) {
    // Polled before the scan, even when messages are waiting, so that whatever the backend posts
    // now can be found by this same call.
    CurrentBackend().pollInput();
    auto &messages = queue();
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        if (!isFor(*it, window)) continue;
        if (out) *out = *it;
        // Erasing invalidates the iterator, which is harmless because the function returns at
        // once. An unremoved message keeps its place for the next call.
        if (remove) messages.erase(it);
        return true;
    }
    return false;
}

bool GetPlatformMessage(QueuedMessage *out) {
    CurrentBackend().pollInput();
    // A successful wait need not have queued anything: a headless script step may post no message.
    // The queue is therefore tested again after each wait.
    while (queue().empty())
        if (!CurrentBackend().waitInput()) return false;
    if (out) *out = queue().front();
    queue().pop_front();
    return true;
}

void WaitPlatformMessage() {
    // Waits at most once and drops the result, so the caller may still find the queue empty.
    if (queue().empty()) CurrentBackend().waitInput();
}

bool TranslatePlatformMessage(const QueuedMessage &message) {
    if (message.message != WM_KEYDOWN) return false;
    uint16_t key = message.wParam;
    bool character = key == VK_RETURN || key == VK_ESCAPE || key == '\b' || key == '\t' ||
                     (key >= 0x20 && key <= 0x7E);
    // The character goes to the back of the queue, behind messages already waiting, and carries
    // the key code unchanged: key 0x41 arrives as 'A'.
    return character && PostPlatformMessage(message.window, WM_CHAR, key, 0);
}

int32_t DispatchPlatformMessage(const QueuedMessage &message) {
    // The window may have been destroyed after the message was posted.
    if (!IsPlatformWindow(message.window)) return 0;
    return SendPlatformMessage(message.window, message.message, message.wParam, message.lParam);
}

std::size_t QueuedMessageCount() { return queue().size(); }

void ClearMessageQueue() { queue().clear(); }

uint16_t RegisterWindowMessage(const char *name) {
    if (!name || !*name) return 0;
    static std::map<std::string, uint16_t> registered;
    std::string key = name;
    for (char &c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto found = registered.find(key);
    if (found != registered.end()) return found->second;
    // Entries are never removed, so the map's size gives the next number: 0xC000 for the first
    // name, 0xC001 for the second. A name differing only in ASCII case was already found above.
    uint16_t number = static_cast<uint16_t>(0xC000 + registered.size());
    registered.emplace(key, number);
    return number;
}
