// Whole-file input and output for the command-line host: reading a file or standard
// input, and replacing a file only once its new contents are completely written.
#pragma once

#include <string>
#include <string_view>

// Reads all of path ("-" = standard input) into out. On failure, error says why.
bool ReadWholeFile(const std::string &path, std::string *out, std::string *error);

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
    // Closes and renames the temporary file over the target.
    bool commit(std::string *error);

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};
