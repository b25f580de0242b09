// File input and output for the hosts: reading a file or standard input whole or in
// pieces, replacing a file only once its new contents are completely written and on the
// disk, and writing a result wherever a path points without ever replacing a device.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "apps/common/writeback.h"

// Reads all of path ("-" = standard input) into out, or stops once out holds more than
// limit bytes (so out->size() > limit says the file is larger). On failure, error says
// why; an interrupting signal is a failure.
bool ReadWholeFile(const std::string &path, std::string *out, std::string *error,
                   std::size_t limit = SIZE_MAX);

// A file ("-" = standard input) read a piece at a time.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // Opens path; a folder is refused. On failure, error says why.
    bool open(const std::string &path, std::string *error);
    // Fills buffer with up to size bytes: how many, 0 at the end, -1 on a failure (then
    // failure() says why).
    std::ptrdiff_t read(char *buffer, std::size_t size);
    const std::string &failure() const { return failure_; }
    // The size of a regular file, else 0.
    std::size_t size() const { return size_; }

private:
    int fd_ = -1;
    bool owned_ = false;
    std::size_t size_ = 0;
    std::string failure_;
};

// Writes all of data to standard output.
bool WriteStandardOutput(std::string_view data, std::string *error);

// A file written under a temporary name in its target's folder and renamed over the
// target only when complete, so the target is never half-written; dropped (the temporary
// removed) unless committed.
class ReplacementFile {
public:
    explicit ReplacementFile(std::string target);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // Creates the temporary file, with the target's permissions when it exists.
    bool open(std::string *error);
    const std::string &temporaryPath() const { return temporary_; }
    // Appends data (open() first).
    bool write(std::string_view data, std::string *error);
    // Closes the temporary file without committing, for writers that reopen it by name.
    void closeDescriptor();
    // Flushes the temporary file to the disk, closes it, renames it over the target and
    // flushes the folder.
    bool commit(std::string *error);

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
    std::size_t written_ = 0; // bytes written
    std::size_t handed_ = 0;  // ... of them handed to the writeback
    Writeback writeback_;
};

// Where a result is written. A FIFO, a character device, /dev/stdout or /dev/stderr is
// written in place as a stream; a regular file, a new one, or whatever a symbolic link
// leads to is replaced as a ReplacementFile; anything else (a folder, a block device, a
// socket) is refused. "" and "-" are standard output.
class OutputTarget {
public:
    explicit OutputTarget(std::string path);
    ~OutputTarget();
    OutputTarget(const OutputTarget &) = delete;
    OutputTarget &operator=(const OutputTarget &) = delete;

    // Before any work: decides how the path is written and whether it can be (a file's
    // folder must be writable). On failure, error says why.
    bool check(std::string *error);
    // Starts writing (a FIFO waits here for its reader).
    bool open(std::string *error);
    bool write(std::string_view data, std::string *error);
    // Ends the writing; a replacement takes the target's place only now, and only while
    // the target is still a regular file or absent.
    bool commit(std::string *error);

private:
    enum class Kind { standardOutput, stream, replacement };
    std::string path_;
    std::string target_; // the path with its symbolic links followed
    Kind kind_ = Kind::standardOutput;
    int fd_ = -1;        // a stream's descriptor
    bool ownsFd_ = false;
    std::unique_ptr<ReplacementFile> replacement_;
};
