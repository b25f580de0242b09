// A helper thread that hands written pages of a file to the disk ahead of its flush.
#include "apps/common/writeback.h"

#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>

void Writeback::ahead(int fd, off_t offset) {
#ifdef SYNC_FILE_RANGE_WRITE
    if (failed_) return;
    if (!worker_.joinable()) {
        fd_ = fd;
        // The command's signals go to the thread that does the work, never to the helper.
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            worker_ = std::thread(&Writeback::run, this);
        } catch (const std::system_error &) {
            failed_ = true;
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (failed_) return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (offset <= asked_) return;
        asked_ = offset;
    }
    wake_.notify_one();
#else
    (void)fd;
    (void)offset;
#endif
}

void Writeback::stop() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

void Writeback::run() {
#ifdef SYNC_FILE_RANGE_WRITE
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || asked_ > started_; });
        if (stopping_) return; // the flush that follows does the rest
        const off_t from = started_, to = asked_;
        started_ = to;
        lock.unlock();
        ::sync_file_range(fd_, from, to - from, SYNC_FILE_RANGE_WRITE);
        lock.lock();
    }
#endif
}
