// Starting a file's pages on their way to the disk from a helper thread while more of the
// file is written, so that flushing it at the end waits for little, and the writer is not
// held up by a large amount of unwritten data.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/types.h>

class Writeback {
public:
    Writeback() = default;
    ~Writeback() { stop(); }
    Writeback(const Writeback &) = delete;
    Writeback &operator=(const Writeback &) = delete;

    // Starts the bytes of fd before offset on their way to the disk, without waiting.
    // Nothing is promised: a later fsync still decides. Without a helper thread (none
    // could be started), nothing happens.
    void ahead(int fd, off_t offset);
    // Ends the helper; what it had started goes on in the disk's own time.
    void stop();

private:
    void run();

    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable wake_;
    int fd_ = -1;
    off_t asked_ = 0;   // bytes before this offset are to be started
    off_t started_ = 0; // ... and before this one have been
    bool stopping_ = false;
    bool failed_ = false; // no helper thread could be started
};
