// Fuzz target: `xfrm check` on arbitrary bytes, as a plain transform text or, when the
// first byte is odd, as a transform file (.xfm); the command must report and return an
// exit status, never crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "xfrm/cli.h"
#include "xfrm/commands.h"

// The command's reports go nowhere, the fuzzer's own and the sanitizers' to the real
// standard error: libFuzzer keeps a copy of it and closes the target's (-close_fd_mask=2).
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static std::vector<char *> args;
    args.assign(*argv, *argv + *argc);
    static char quiet[] = "-close_fd_mask=2";
    args.insert(args.begin() + 1, quiet);
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
    fuzzing::ScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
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
