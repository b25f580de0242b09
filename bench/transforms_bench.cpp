// Whole transforms over a worksheet of 32767 rows, run through the library's exports as a
// host runs them; each benchmark reports nanoseconds per element in "ns_per_element".
//
// Column 1 holds x(i) = 1 + ((i * 7919) mod 32768) / 327.68 for rows i = 0, 1, ...: the
// same data that bench/peers.cpp and bench/peers.py compute for the other engines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dw.h"
#include "xfrm.h"

namespace {

constexpr uint16_t kRows = 32767;
constexpr uint16_t kColumns = 8;

double sample(uint32_t row) { return 1.0 + double((row * 7919u) % 32768u) / 327.68; }

// One open context and two worksheets (dense, and with every hundredth cell empty) for
// the whole program.
struct Library {
    uint16_t contextId = 0;
    DwHandle dense = 0;
    DwHandle gappy = 0;
    bool ready = false;

    Library() {
        if (EVOPENTFCONTEXT(&contextId, 0xBE4C, 0) != 0 || EVSETTFCONTEXT(0, contextId) != 0)
            return;
        dense = DwCreateWorksheet();
        gappy = DwCreateWorksheet();
        if (!dense || !gappy) return;
        for (uint16_t row = 0; row < kRows; ++row) {
            DwPutNumber(dense, 0, row, sample(row));
            if (row % 100 != 99) DwPutNumber(gappy, 0, row, sample(row));
        }
        ready = true;
    }
    ~Library() {
        if (contextId) {
            EVCLEANUP();
            EVCLOSETFCONTEXT(contextId, 0);
        }
        if (dense) DwFreeWorksheet(dense);
        if (gappy) DwFreeWorksheet(gappy);
    }
};

Library &library() {
    static Library instance;
    return instance;
}

int16_t ignoreTrace(void *, int16_t) { return 0; }

// Transform text as the library takes it: an array of lines ended by a null entry.
struct Lines {
    std::vector<std::string> text;
    std::vector<char *> pointers;
    explicit Lines(std::vector<std::string> lines) : text(std::move(lines)) {
        for (std::string &line : text) pointers.push_back(line.data());
        pointers.push_back(nullptr);
    }
};

std::string lastError() {
    const char *classText = nullptr;
    const char *message = nullptr;
    const char *argument = nullptr;
    EVERRORMESSAGE(&classText, &message, &argument);
    std::string text = message ? message : "failed";
    if (argument && *argument) text += std::string(" [") + argument + "]";
    return text;
}

enum class Data { dense, gappy };
enum class Trace { off, paced };

// Runs the transform once per iteration: set-up for the worksheet (a fresh symbol table
// and scratch store), the angle unit, the run.
void runTransform(benchmark::State &state, std::vector<std::string> text, double elements,
                  Data data = Data::dense, Trace trace = Trace::off) {
    Library &lib = library();
    if (!lib.ready) {
        state.SkipWithError("the library cannot be set up");
        return;
    }
    DwHandle worksheet = data == Data::dense ? lib.dense : lib.gappy;
    Lines lines(std::move(text));
    for (auto _ : state) {
        EVSETUPFORDW(kColumns, kRows, worksheet);
        EVSETTRIGUNITS(TRIG_RADIANS);
        if (trace == Trace::paced) {
            EVSETTRACEFUNC(ignoreTrace);
            EVSETTRACEFREQ(30);
        }
        if (ExecuteTransformText(lines.pointers.data()) != 0) {
            state.SkipWithError(lastError().c_str());
            break;
        }
    }
    EVSETTRACEFUNC(nullptr);
    EVCLEANUP();
    state.counters["ns_per_element"] = benchmark::Counter(
        elements * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                             benchmark::Counter::kInvert);
}

void sqrtTimesTwo(benchmark::State &state) {
    runTransform(state, {"col(2) = sqrt(col(1)) * 2"}, kRows);
}
void rational(benchmark::State &state) {
    runTransform(state, {"col(2) = (col(1) - 3) / (col(1) + 1) + col(1)^2"}, kRows);
}
void sinCos(benchmark::State &state) {
    runTransform(state, {"col(2) = sin(col(1)) * cos(col(1))"}, kRows);
}
void runningAverage(benchmark::State &state) {
    runTransform(state, {"col(2) = runavg(col(1), 5)"}, kRows);
}
// The statistics go into other columns: column 1 stays the input of both.
void meanStddev(benchmark::State &state) {
    runTransform(state, {"cell(3,1) = mean(col(1))  cell(4,1) = stddev(col(1))"}, kRows);
}
void meanStddevGaps(benchmark::State &state) {
    runTransform(state, {"cell(3,1) = mean(col(1))  cell(4,1) = stddev(col(1))"}, kRows,
                 Data::gappy);
}
// Fifty operators over one column: the formula (f) of bench/peers.cpp with col(1) for x.
void fiftyOperators(benchmark::State &state) {
    std::string text = "col(2) = ((((x + 1) * 2 - 3) / 4 + ((x - 5) * 6 + 7) / 8 - ((x * 9 - 1) / 2 "
                       "+ 3) * 4) * (((x + 2) / 3 - 4) * 5 + ((x * 6 + 7) - 8) / 9) + (((x - 1) * "
                       "(x + 1) - 2) / 3 + ((x + 4) * 5 - 6) / (x + 7)) * ((x * 8 - 9) / 10 + (x "
                       "+ 11) * 12 - 13) + (x - 1) * (x + 2) - x)";
    for (size_t at = text.find('x'); at != std::string::npos; at = text.find('x', at))
        text.replace(at, 1, "col(1)");
    runTransform(state, {text}, kRows);
}
void sqrtTraced(benchmark::State &state) {
    runTransform(state, {"col(2) = sqrt(col(1)) * 2"}, kRows, Data::dense, Trace::paced);
}
// Two columns in, two out: 2 x 32767 elements.
void blockScale(benchmark::State &state) {
    runTransform(state, {"block(3, 1, 4, 32767) = block(1, 1, 2, 32767) * 2 + 1"}, 2.0 * kRows);
}
// Column 1 sorted is a strictly ascending table; its points, column 1 itself, jump up and
// down. Over one-column blocks the same data take the walk from the first entry.
void interpolateColumns(benchmark::State &state) {
    runTransform(state, {"col(2) = interpolate(sort(col(1)), sort(col(1)) * 2, col(1))"}, kRows);
}
void interpolateBlocks(benchmark::State &state) {
    runTransform(state,
                 {"col(2) = interpolate(sort(block(1, 1, 1, 32767)), "
                  "sort(block(1, 1, 1, 32767)) * 2, col(1))"},
                 kRows);
}
void rowLoop(benchmark::State &state) {
    runTransform(state,
                 {"for i = 1 to 32767 do", "  cell(2, i) = cell(1, i) * 2", "end for"}, kRows);
}

} // namespace

// Names are what bench/compare-peers looks up.
BENCHMARK(sqrtTimesTwo)->Name("a_sqrt")->Unit(benchmark::kMillisecond);
BENCHMARK(rational)->Name("b_rational")->Unit(benchmark::kMillisecond);
BENCHMARK(sinCos)->Name("c_sincos")->Unit(benchmark::kMillisecond);
BENCHMARK(runningAverage)->Name("d_runavg")->Unit(benchmark::kMillisecond);
BENCHMARK(meanStddev)->Name("e_mean_stddev")->Unit(benchmark::kMillisecond);
BENCHMARK(meanStddevGaps)->Name("e_mean_stddev_gaps")->Unit(benchmark::kMillisecond);
BENCHMARK(fiftyOperators)->Name("f_fifty")->Unit(benchmark::kMillisecond);
BENCHMARK(sqrtTraced)->Name("a_sqrt_traced")->Unit(benchmark::kMillisecond);
BENCHMARK(blockScale)->Name("block_scale")->Unit(benchmark::kMillisecond);
BENCHMARK(interpolateColumns)->Name("interpolate_columns")->Unit(benchmark::kMillisecond);
BENCHMARK(interpolateBlocks)->Name("interpolate_blocks")->Unit(benchmark::kMillisecond);
BENCHMARK(rowLoop)->Name("for_rows")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
