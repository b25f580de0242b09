// File input and output for the hosts: reading, replacing files, writing to devices.
#include "apps/common/file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Text for the current errno, so it has to be called before another system call can change that
// value.
std::string reason() { return std::strerror(errno); }

// Reads until the end, or until out holds more than limit bytes. Only the host's own
// signal handlers interrupt a read or write (they do not restart it), so an interrupted
// call ends the transfer: the command is being stopped.
bool readAll(int fd, std::string *out, std::size_t limit) {
    // With a limit of 10 and 10 bytes already held, room is 0 and one byte is still asked for. If
    // it arrives, out holds 11 bytes and the loop ends, which is how a caller tells a larger file
    // from one of exactly 10. The default limit stays clear of overflow, because room + 1 is
    // computed only when room is below the chunk size.
    char chunk[65536];
    while (out->size() <= limit) {
        std::size_t room = limit - out->size(); // one byte more shows there is more
        ssize_t n = ::read(fd, chunk, room < sizeof chunk ? room + 1 : sizeof chunk);
        if (n == 0) return true;
        if (n < 0) return false;
        out->append(chunk, static_cast<std::size_t>(n));
    }
    return true;
}

// A write may take only part of the data, as pipes often do, so the loop drops what was accepted
// and offers the rest.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The umask can be read only by setting it, hence the second call that puts it back. A mask of 022
// gives 0644.
mode_t newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool ReadWholeFile(const std::string &path, std::string *out, std::string *error,
                   std::size_t limit) {
    out->clear();
    if (path == "-") {
        if (readAll(STDIN_FILENO, out, limit)) return true;
        *error = reason();
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = reason();
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            ::close(fd);
            *error = "is a folder";
            return false;
        }
        // The size only saves regrowing the string; readAll still reads to the real end. A file
        // over the limit reserves nothing, since it will not be read whole.
        if (S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= limit)
            out->reserve(static_cast<std::size_t>(info.st_size));
    }
    bool ok = readAll(fd, out, limit);
    // The reason is taken before the close, which could overwrite errno.
    if (!ok) *error = reason();
    ::close(fd);
    return ok;
}

// Standard input is borrowed: owned_ stays false for "-", so it remains open for the rest of the
// process.
InputFile::~InputFile() {
    if (owned_ && fd_ >= 0) ::close(fd_);
}

bool InputFile::open(const std::string &path, std::string *error) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
        return true;
    }
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        *error = reason();
        return false;
    }
    owned_ = true;
    struct stat info;
    // Without its status the file can still be read; size() then just stays 0.
    if (::fstat(fd_, &info) != 0) return true;
    if (S_ISDIR(info.st_mode)) {
        *error = "is a folder";
        return false;
    }
    if (S_ISREG(info.st_mode)) size_ = static_cast<std::size_t>(info.st_size);
    return true;
}

// One system call per request, so fewer bytes than size does not mean the end; only 0 does.
std::ptrdiff_t InputFile::read(char *buffer, std::size_t size) {
    ssize_t n = ::read(fd_, buffer, size); // interrupted: the command is being stopped
    if (n >= 0) return n;
    failure_ = reason();
    return -1;
}

bool WriteStandardOutput(std::string_view data, std::string *error) {
    if (writeAll(STDOUT_FILENO, data)) return true;
    *error = reason();
    return false;
}

ReplacementFile::ReplacementFile(std::string target) : target_(std::move(target)) {}

// A failed commit() leaves committed_ false, so the temporary file is removed then too.
ReplacementFile::~ReplacementFile() {
    closeDescriptor();
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacementFile::open(std::string *error) {
    // For "out/report.csv" the pattern is "out/.report.csv.XXXXXX". The temporary file shares the
    // target's folder because rename cannot cross file systems. mkostemp fills in the X's in
    // place, so pattern then holds the real name.
    std::string::size_type slash = target_.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = folder + "." + base + ".XXXXXX";
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        *error = reason();
        return false;
    }
    temporary_ = pattern;
    struct stat info;
    // mkostemp creates the file readable by its owner only, so the mode is set explicitly. The
    // mask 07777 keeps the permission bits and drops the file type.
    mode_t mode = ::stat(target_.c_str(), &info) == 0 ? (info.st_mode & 07777) : newFileMode();
    ::fchmod(fd_, mode);
    return true;
}

// Whole pieces of a large result go to the disk while the rest is made.
constexpr std::size_t kWritebackPiece = 1 << 20;

bool ReplacementFile::write(std::string_view data, std::string *error) {
    if (fd_ >= 0 && writeAll(fd_, data)) {
        written_ += data.size();
        if (written_ - handed_ >= kWritebackPiece) {
            // With 1,500,000 bytes written, the first 1,048,576 are handed over and the rest wait
            // until the total reaches 2,097,152.
            handed_ = written_ / kWritebackPiece * kWritebackPiece; // whole pages only
            writeback_.ahead(fd_, static_cast<off_t>(handed_));
        }
        return true;
    }
    *error = fd_ < 0 ? std::string("not open") : reason();
    return false;
}

// Writeback stops before the close because it was given this descriptor's number, which a later
// open could reuse. Afterwards write() fails with "not open", while commit() can still rename by
// name.
void ReplacementFile::closeDescriptor() {
    writeback_.stop();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ReplacementFile::commit(std::string *error) {
    writeback_.stop();
    // The data is flushed before the rename, so that a crash cannot leave the target's name on
    // contents that never reached the disk. EINVAL means the descriptor does not support syncing,
    // and is tolerated.
    if (fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL) {
        *error = reason();
        return false;
    }
    if (fd_ >= 0 && ::close(fd_) != 0) {
        // The descriptor is forgotten even when its close fails, so the destructor does not close
        // that number again.
        fd_ = -1;
        *error = reason();
        return false;
    }
    fd_ = -1;
    if (temporary_.empty() || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        *error = temporary_.empty() ? std::string("not open") : reason();
        return false;
    }
    // From here the temporary name is gone, and the destructor must not unlink it.
    committed_ = true;
    // The rename itself reaches the disk with the folder.
    std::string::size_type slash = target_.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target_.substr(0, slash + 1);
    // Failing to open or flush the folder is not reported, as the target has already been
    // replaced.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

// ---- Output targets ----

namespace {

std::string folderOf(const std::string &path) {
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/b" is in "/", where cutting at the slash would leave an empty path.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path with its symbolic links followed, also to a target that does not exist yet;
// false for a loop of links.
bool followLinks(std::string path, std::string *out) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info;
        // A path that cannot be examined counts as the end of the chain, which lets a link to a
        // missing file name the file to create. The caller's own stat reports other errors.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            *out = path;
            return true;
        }
        std::string link(4096, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return false;
        link.resize(static_cast<std::size_t>(n));
        // A relative link starts from the folder of the link itself: "/a/b" pointing to "c/d"
        // becomes "/a/c/d".
        path = link.front() == '/' ? link : folderOf(path) + "/" + link;
    }
    // Set by hand because no system call failed here, and the caller builds its message from
    // errno.
    errno = ELOOP;
    return false;
}

// The descriptor that names like /dev/stdout or /proc/self/fd/1 stand for, or -1.
int namedDescriptor(const std::string &path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (const char *prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        std::string_view rest(path);
        if (rest.substr(0, std::strlen(prefix)) != prefix) continue;
        rest.remove_prefix(std::strlen(prefix));
        int fd = 0;
        // Six digits at most keep fd within an int. A name that is not a plain number gives -1 and
        // is then handled as an ordinary path.
        if (rest.empty() || rest.size() > 6) return -1;
        for (char c : rest) {
            if (c < '0' || c > '9') return -1;
            fd = fd * 10 + (c - '0');
        }
        return fd;
    }
    return -1;
}

} // namespace

OutputTarget::OutputTarget(std::string path) : path_(std::move(path)) {}

OutputTarget::~OutputTarget() {
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool OutputTarget::check(std::string *error) {
    if (path_.empty() || path_ == "-") {
        kind_ = Kind::standardOutput;
        fd_ = STDOUT_FILENO;
        return true;
    }
    // Decided before links are followed: where /dev/stdout is a link and output is redirected to a
    // file, following it would replace that file instead of writing to the open descriptor.
    if (int fd = namedDescriptor(path_); fd >= 0) {
        kind_ = Kind::stream;
        fd_ = fd;
        return true;
    }
    if (!followLinks(path_, &target_)) {
        *error = reason();
        return false;
    }
    struct stat info;
    if (::stat(target_.c_str(), &info) == 0) {
        // Only access is tested here; opening a FIFO now would already wait for its reader.
        if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
            kind_ = Kind::stream;
            if (::access(target_.c_str(), W_OK) != 0) {
                *error = reason();
                return false;
            }
            return true;
        }
        if (S_ISDIR(info.st_mode)) {
            *error = "is a folder";
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            *error = "is neither a file nor a stream to write to";
            return false;
        }
        // Renaming needs no write permission on the old file, so without this test a read-only
        // target would be replaced.
        if (::access(target_.c_str(), W_OK) != 0) {
            *error = reason();
            return false;
        }
    } else if (errno != ENOENT) {
        *error = reason();
        return false;
    }
    kind_ = Kind::replacement;
    std::string folder = folderOf(target_);
    // Creating the temporary file and renaming it both need write and search permission on the
    // folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        *error = reason();
        return false;
    }
    return true;
}

bool OutputTarget::open(std::string *error) {
    switch (kind_) {
    case Kind::standardOutput: return true;
    case Kind::stream:
        // A descriptor named by the path is already open and stays borrowed; only one opened below
        // is owned and closed.
        if (fd_ >= 0) return true;
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) {
            *error = reason();
            return false;
        }
        ownsFd_ = true;
        return true;
    case Kind::replacement:
        replacement_ = std::make_unique<ReplacementFile>(target_);
        return replacement_->open(error);
    }
    return false;
}

bool OutputTarget::write(std::string_view data, std::string *error) {
    if (kind_ == Kind::replacement) return replacement_ && replacement_->write(data, error);
    if (fd_ >= 0 && writeAll(fd_, data)) return true;
    *error = reason();
    return false;
}

bool OutputTarget::commit(std::string *error) {
    // Streams have nothing to put in place, so committing only closes an owned descriptor, whose
    // close may report a late write error. Clearing ownsFd_ keeps the destructor from closing it
    // twice.
    if (kind_ != Kind::replacement) {
        bool ok = true;
        if (ownsFd_ && ::close(fd_) != 0) {
            *error = reason();
            ok = false;
        }
        ownsFd_ = false;
        fd_ = -1;
        return ok;
    }
    // What took the target's place meanwhile, unless it is a regular file, stays.
    struct stat info;
    // lstat does not follow links, so a symbolic link put at the target since check() also counts
    // as not regular. An absent target passes.
    if (::lstat(target_.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        *error = "is no longer a regular file; it was left as it is";
        return false;
    }
    return replacement_ && replacement_->commit(error);
}
