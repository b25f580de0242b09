// The library-wide state: the context table, the current selection, the worksheet limits,
// and the load and unload entries.
#include <dlfcn.h>

#include "eval/constant_text.h"
#include "state/globals.h"
#include "platform/platform.h"
#include "resources/messages.h"

EvalGlobals contextTable[kContextSlots];
EvalGlobals *currentContext = nullptr;
uint16_t columnLimit = 0;
uint32_t rowLimit = 0;
uint32_t nextScratchColumn = 0;
uint16_t ownInstance = 0;
uint16_t stringModule = 0;

namespace {
// The library's own file, as the loader knows it.
const char *libraryFileName() {
    static Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&libraryFileName), &info) && info.dli_fname)
        return info.dli_fname;
    return "libxfrm.so";
}

// Loading the library records its own module as the source of message texts and gives
// expression printing its writer of constants; nothing else is done.
struct LibraryLoad {
    LibraryLoad() {
        ownInstance = RegisterModule(libraryFileName(), LibraryMessage);
        stringModule = ownInstance;
        SetConstantPrinter(PrintConstant);
    }
} libraryLoad;
} // namespace

// The unload entry: open contexts are not closed by it.
extern "C" XFRM_API int16_t WEP(int16_t) { return 1; }
