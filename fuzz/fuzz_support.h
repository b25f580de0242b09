// Shared by the fuzz targets: a private temporary folder for the files a target writes,
// and a message box presenter that answers every box silently.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace fuzzing {

// A folder of our own under $TMPDIR (or /tmp), made once per process; also the settings
// folder, so that no target reads or writes the user's settings.
inline const std::string &ScratchFolder() {
    static const std::string folder = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/xfrm-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        setenv("XFRM_SETTINGS_DIR", pattern.c_str(), 1);
        return pattern;
    }();
    return folder;
}

// Replaces a file with the bytes given; false when it cannot be written.
inline bool WriteBytes(const std::string &path, const void *data, std::size_t size) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline int answerDefault(const MessageBoxRequest &request, void *) {
    return DefaultAnswer(request.style);
}
inline void SilenceMessageBoxes() { SetMessageBoxPresenter(answerDefault, nullptr); }

} // namespace fuzzing
