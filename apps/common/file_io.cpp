// Whole-file input and output for the command-line host.
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string reason() { return std::strerror(errno); }

bool readAll(int fd, std::string *out) {
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out->append(chunk, static_cast<std::size_t>(n));
    }
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

mode_t newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool ReadWholeFile(const std::string &path, std::string *out, std::string *error) {
    out->clear();
    if (path == "-") {
        if (readAll(STDIN_FILENO, out)) return true;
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
        if (S_ISREG(info.st_mode)) out->reserve(static_cast<std::size_t>(info.st_size));
    }
    bool ok = readAll(fd, out);
    if (!ok) *error = reason();
    ::close(fd);
    return ok;
}

bool WriteStandardOutput(std::string_view data, std::string *error) {
    if (writeAll(STDOUT_FILENO, data)) return true;
    *error = reason();
    return false;
}

ReplacementFile::ReplacementFile(std::string target) : target_(std::move(target)) {}

ReplacementFile::~ReplacementFile() {
    closeDescriptor();
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

bool ReplacementFile::open(std::string *error) {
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
    mode_t mode = ::stat(target_.c_str(), &info) == 0 ? (info.st_mode & 07777) : newFileMode();
    ::fchmod(fd_, mode);
    return true;
}

bool ReplacementFile::write(std::string_view data, std::string *error) {
    if (fd_ >= 0 && writeAll(fd_, data)) return true;
    *error = fd_ < 0 ? std::string("not open") : reason();
    return false;
}

void ReplacementFile::closeDescriptor() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ReplacementFile::commit(std::string *error) {
    if (fd_ >= 0 && ::close(fd_) != 0) {
        fd_ = -1;
        *error = reason();
        return false;
    }
    fd_ = -1;
    if (temporary_.empty() || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        *error = temporary_.empty() ? std::string("not open") : reason();
        return false;
    }
    committed_ = true;
    return true;
}
