// Fuzz target: arbitrary bytes as a whole transform, run with ExecuteTransformText against
// a small worksheet. The worksheet is 8 x 16, so columns stay short, and a trace callback
// stops any run after a fixed amount of work, as a user would cancel it: loops of any
// length end, and every input must run or fail cleanly and free what it made.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "support/heap.h"
#include "xfrm.h"

namespace {

constexpr uint16_t kColumns = 8;
constexpr uint16_t kRows = 16;
constexpr long kWorkLimit = 200000; // node entries, exits and stored values per input

long work = 0;

int16_t stopWhenTired(void *, int16_t) { return ++work > kWorkLimit ? 1 : 0; }

bool openContext() {
    fuzzing::ScratchFolder();
    fuzzing::SilenceMessageBoxes();
    uint16_t id = 0;
    if (EVOPENTFCONTEXT(&id, 0x4654, 0) != 0) return false;
    return EVSETTFCONTEXT(0, id) == 0;
}

// Numbers, a text, a gap and the missing value, as a user's data would have.
DwHandle makeWorksheet() {
    DwHandle worksheet = DwCreateWorksheet();
    for (uint16_t column = 0; column < 3; ++column)
        for (uint16_t row = 0; row < 10; ++row)
            if (row != 4) DwPutNumber(worksheet, column, row, row * (column + 1.5L) - 3);
    DwPutText(worksheet, 1, 4, "note", 4);
    DwSetTitle(worksheet, 0, "time");
    DwSetTitle(worksheet, 1, "level");
    return worksheet;
}

// The host's form of a text: lines split at CR LF, LF or CR, each NUL-terminated.
std::vector<char *> splitLines(std::string &text) {
    std::vector<char *> lines{text.data()};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') text[i++] = '\0';
        text[i] = '\0';
        lines.push_back(text.data() + i + 1);
    }
    lines.push_back(nullptr);
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const bool ready = openContext();
    if (!ready) return 0;
    DwHandle worksheet = makeWorksheet();
    if (!worksheet) return 0;
    EVSETUPFORDW(kColumns, kRows, worksheet);
    work = 0;
    EVSETTRACEFUNC(stopWhenTired);
    EVSETTRACEFREQ(1);

    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<char *> lines = splitLines(text);
    ExecuteTransformText(lines.data());

    EVSETTRACEFUNC(nullptr);
    EVCLEANUP();
    DwFreeWorksheet(worksheet);
    return 0;
}
