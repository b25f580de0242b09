// Fuzz target: `xfrm check` on arbitrary bytes, as a plain transform text or, when the
// first byte is odd, as a transform file (.xfm); the command must report and return an
// exit status, never crash, hang or leak.
#include <unistd.h>

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "xfrm/cli.h"
#include "xfrm/commands.h"

namespace {

// The command's reports go nowhere: the target looks only at what it survives.
bool quieten() {
    fuzzing::ScratchFolder();
    int null = open("/dev/null", O_WRONLY);
    if (null < 0) return false;
    dup2(null, STDERR_FILENO);
    close(null);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = quieten();
    if (!ready || size == 0) return 0;
    const bool transformFile = data[0] & 1;
    const std::string path =
        fuzzing::ScratchFolder() + (transformFile ? "/input.xfm" : "/input.txt");
    if (!fuzzing::WriteBytes(path, data + 1, size - 1)) return 0;
    CommandLine line;
    line.command = Command::check;
    line.transformPath = path;
    int status = CheckCommand(line);
    if (status != kExitSuccess && status != kExitTransformError && status != kExitFileError)
        __builtin_trap();
    return 0;
}
