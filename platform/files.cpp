// The file-handle table: small handles over POSIX descriptors.
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace {

// Handles are slot index + 1. A slot holds its descriptor + 1, so 0 marks a free slot.
constexpr int kFileSlots = 64;
int slots[kFileSlots];

// Gives -1 for 0, for handles above 64 and for a free slot (0 - 1), so callers need just one fd <
// 0 test.
int descriptorOf(FileHandle file) {
    if (file == 0 || file > kFileSlots) return -1;
    return slots[file - 1] - 1;
}

int openFlags(uint16_t mode) {
    int flags = O_CLOEXEC;
    switch (mode & 0x0003) {
    case FileWrite: flags |= O_WRONLY; break;
    case FileReadWrite: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    // 0x1001 creates or empties the file for writing, while 0x1000 asks for reading and leaves the
    // contents alone.
    if ((mode & FileCreate) && (mode & 0x0003) != FileRead) flags |= O_CREAT | O_TRUNC;
    return flags;
}

} // namespace

FileHandle OpenFileHandle(const char *path, uint16_t mode) {
    if (!path || !path[0]) return 0;
    int slot = 0;
    while (slot < kFileSlots && slots[slot] != 0) ++slot;
    // A full table is refused before the open, so no file is created or emptied without a handle
    // to return.
    if (slot == kFileSlots) return 0;
    int fd;
    do {
        fd = ::open(path, openFlags(mode), 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return 0;
    // Descriptor 0 is valid and is stored as 1, which keeps it apart from a free slot.
    slots[slot] = fd + 1;
    return static_cast<FileHandle>(slot + 1);
}

int32_t ReadFileHandle(FileHandle file, void *buffer, uint32_t count) {
    int fd = descriptorOf(file);
    if (fd < 0 || (!buffer && count > 0)) return -1;
    // The count comes back as int32_t with -1 kept for errors, so a larger request is cut to what
    // the result can hold.
    if (count > INT32_MAX) count = INT32_MAX;
    char *out = static_cast<char *>(buffer);
    uint32_t done = 0;
    // One read may deliver less than asked, so reading goes on until the count is met or the file
    // ends.
    while (done < count) {
        ssize_t n = ::read(fd, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

int32_t WriteFileHandle(FileHandle file, const void *data, uint32_t count) {
    int fd = descriptorOf(file);
    if (fd < 0 || (!data && count > 0)) return -1;
    if (count > INT32_MAX) count = INT32_MAX;
    const char *in = static_cast<const char *>(data);
    uint32_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero progress counts as failure too; retrying it could loop forever.
        if (n <= 0) return -1;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

int32_t SeekFileHandle(FileHandle file, int32_t offset, uint16_t origin) {
    int fd = descriptorOf(file);
    if (fd < 0) return -1;
    if (origin > SeekEnd) return -1;
    int whence = origin == SeekCurrent ? SEEK_CUR : origin == SeekEnd ? SEEK_END : SEEK_SET;
    off_t position = ::lseek(fd, offset, whence);
    // The result is 32 bits wide, so a position past INT32_MAX is reported as -1.
    if (position < 0 || position > INT32_MAX) return -1;
    return static_cast<int32_t>(position);
}

bool CloseFileHandle(FileHandle file) {
    int fd = descriptorOf(file);
    if (fd < 0) return false;
    // The slot is freed whatever close returns. Opening takes the lowest free slot, so the same
    // handle value may soon name another file.
    slots[file - 1] = 0;
    ::close(fd);
    return true;
}
