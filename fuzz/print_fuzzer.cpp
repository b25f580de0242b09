// Fuzz target: arbitrary bytes parsed as transform text, then every tree of the symbol
// table printed back as source text with buffers from one character to many (EVBUILDEXPRSTR)
// and as its shape dump (EVPRINTEXPR), before and after analysis changes the trees.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/files.h"
#include "state/globals.h"
#include "xfrm.h"

namespace {

bool openContext() {
    fuzzing::ScratchFolder();
    fuzzing::SilenceMessageBoxes();
    uint16_t id = 0;
    if (EVOPENTFCONTEXT(&id, 0x4656, 0) != 0) return false;
    return EVSETTFCONTEXT(0, id) == 0;
}

// Prints tree with every buffer size of interest; a text never passes its buffer.
void printTree(ExprNode *tree, FileHandle dump) {
    static char out[8192];
    for (uint16_t size : {1, 2, 7, 100, 8192}) {
        std::memset(out, 'x', sizeof out);
        EVBUILDEXPRSTR(tree, out, size);
        if (std::memchr(out, '\0', size) == nullptr) __builtin_trap();
        if (size < sizeof out && out[size] != 'x') __builtin_trap();
    }
    EVPRINTEXPR(tree, dump);
}

void printTable(FileHandle dump) {
    for (SymbolEntry *s = currentContext->symbolHead; s; s = s->next) {
        printTree(s->expr, dump);
        printTree(s->lval, dump); // a function's formal parameters share the field
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = openContext();
    static const FileHandle dump =
        OpenFileHandle((fuzzing::ScratchFolder() + "/dump").c_str(), FileWrite | FileCreate);
    if (!ready) return 0;
    EVSETUPFORSCALARS();
    std::string text(reinterpret_cast<const char *>(data), size);
    if (EVPARSEMULTILINESTRING(text.c_str()) == 0) {
        printTable(dump);
        EVANALYSETABLE();
        printTable(dump);
    }
    SeekFileHandle(dump, 0, SeekStart); // the dump never grows beyond one input's
    EVKILLSYMBOLTABLE();
    return 0;
}
