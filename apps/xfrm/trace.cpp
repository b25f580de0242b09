// The host's trace callback and its Ctrl-C flag.
#include "trace.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "dw.h"
#include "xfrm.h"

namespace {

volatile std::sig_atomic_t interruptRequested = 0; // the signal that asked to stop, or 0

void onInterrupt(int signal) { interruptRequested = signal; }

using Clock = std::chrono::steady_clock;

struct TraceState {
    bool watch = false;
    bool progress = false;
    bool progressShown = false;
    unsigned sinceClockCheck = 0;
    Clock::time_point started;
    Clock::time_point lastShown;
    unsigned row = 0; // the last position a node stored at, counted from 1
    ProgressPlan plan;
};
TraceState state;

// The progress line appears after a short while and is redrawn a few times a second;
// the clock is read only every so many callbacks.
constexpr unsigned kCallbacksPerClockCheck = 64;
constexpr auto kProgressDelay = std::chrono::milliseconds(500);
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

void noteStorePosition(const RangeRef *value) {
    switch (value->valueKind) {
    case VALUE_WORKSHEET_COLUMN:
    case VALUE_SCRATCH_COLUMN: state.row = value->payload.column.endRow + 1u; break;
    case VALUE_WORKSHEET_BLOCK:
    case VALUE_SCRATCH_BLOCK: state.row = value->payload.block.writeRow + 1u; break;
    default: break;
    }
}

void showProgress() {
    if (++state.sinceClockCheck < kCallbacksPerClockCheck) return;
    state.sinceClockCheck = 0;
    Clock::time_point now = Clock::now();
    if (now - state.started < kProgressDelay) return;
    if (state.progressShown && now - state.lastShown < kProgressInterval) return;
    state.lastShown = now;
    state.progressShown = true;
    double seconds = std::chrono::duration<double>(now - state.started).count();
    std::string where = DescribeProgress(state.plan, state.row);
    std::fprintf(stderr, "\rxfrm: running, %.0f s%s%s \033[K", seconds, where.empty() ? "" : ", ",
                 where.c_str());
    std::fflush(stderr);
}

void describeValue(const RangeRef *value) {
    const RangePayload &p = value->payload;
    switch (value->valueKind) {
    case VALUE_SCALAR: {
        switch (DwCellKindOf(&p.cell)) {
        case DW_CELL_NUMBER: {
            long double x;
            DwCellToNumber(&p.cell, &x);
            if (x != x) std::fputs("missing", stderr);
            else std::fprintf(stderr, "%.10Lg", x);
            break;
        }
        case DW_CELL_TEXT: {
            std::size_t length = 0;
            const char *text = DwCellTextPointer(&p.cell, &length);
            std::fprintf(stderr, "\"%.*s\"", static_cast<int>(length), text ? text : "");
            break;
        }
        default: std::fputs("empty", stderr); break;
        }
        break;
    }
    case VALUE_WORKSHEET_COLUMN:
    case VALUE_SCRATCH_COLUMN:
        std::fprintf(stderr, "a range of %u values", p.column.endRow - p.column.firstRow);
        break;
    case VALUE_WORKSHEET_BLOCK:
    case VALUE_SCRATCH_BLOCK:
        std::fprintf(stderr, "a block of %u columns by %u rows",
                     p.block.endColumn - p.block.firstColumn, p.block.endRow - p.block.firstRow);
        break;
    default: std::fputs("nothing", stderr); break;
    }
}

constexpr int kDeepestIndent = 32;

// One line per node entry, and one with the value per node exit, indented by depth.
void watchNode(void *traced, int16_t code) {
    if (code == 0) return; // values being stored: the exit line says how many
    int depth = code > 0 ? code : -code;
    char text[100];
    text[0] = '\0';
    EVBUILDEXPRSTR(static_cast<ExprNode *>(traced), text, sizeof text);
    // Past a few dozen levels the depth is written as a number instead of as room.
    const int level = depth > 0 ? depth - 1 : 0;
    if (level <= kDeepestIndent) std::fprintf(stderr, "%*s%s", 2 * level, "", text);
    else std::fprintf(stderr, "%*s[%d] %s", 2 * kDeepestIndent, "", depth, text);
    if (code < 0) {
        std::fputs(" -> ", stderr);
        describeValue(static_cast<const RangeRef *>(traced));
    }
    std::fputc('\n', stderr);
}

} // namespace

void InstallInterruptHandler() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    // Not restarted: a blocking read or write returns, and the command stops. A second
    // signal of the same kind is not caught and ends the program at once.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool Interrupted() { return interruptRequested != 0; }

int FinishInterrupted() {
    if (interruptRequested == SIGTERM) {
        std::signal(SIGTERM, SIG_DFL);
        std::raise(SIGTERM);
    }
    return 130;
}

void StartTrace(bool watch, bool progress, const ProgressPlan &plan) {
    state = TraceState{};
    state.plan = plan;
    state.watch = watch;
    state.progress = progress && !watch;
    state.started = Clock::now();
}

int16_t HostTrace(void *traced, int16_t code) {
    if (interruptRequested) return 1;
    if (!traced) return 0;
    if (code == 0) noteStorePosition(static_cast<const RangeRef *>(traced));
    if (state.watch) watchNode(traced, code);
    else if (state.progress) showProgress();
    return 0;
}

void EndTrace() {
    if (state.progressShown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }
    state.progressShown = false;
}
