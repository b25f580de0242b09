// The compiled peers of the transform benchmarks: muparser (one Eval() per row with a bound
// variable, and its bulk mode) and a hand-written loop over long double, on the same five
// formulas and the same data as bench/transforms_bench.cpp. Built and run by
// bench/compare-peers; prints "engine formula ns_per_element" lines.
#include <muParser.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 32767;

double sample(uint32_t row) { return 1.0 + double((row * 7919u) % 32768u) / 327.68; }

// Median time of one pass, in nanoseconds per element.
double nsPerElement(const std::function<void()> &pass, double elements) {
    using Clock = std::chrono::steady_clock;
    pass(); // warm up
    std::vector<double> times;
    Clock::time_point started = Clock::now();
    while (times.size() < 9 || (Clock::now() - started < std::chrono::milliseconds(300) &&
                                times.size() < 1001)) {
        Clock::time_point t0 = Clock::now();
        pass();
        times.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2] / elements;
}

void report(const char *engine, const char *formula, double ns) {
    std::printf("%s %s %.3f\n", engine, formula, ns);
}

volatile double sinkDouble;
volatile long double sinkLong;

// ---- muparser ----

// (f) is the formula of fifty operators of transforms_bench.cpp, with x for col(1).
#define FIFTY_OPERATORS(x) \
    ((((x + 1) * 2 - 3) / 4 + ((x - 5) * 6 + 7) / 8 - ((x * 9 - 1) / 2 + 3) * 4) * \
         (((x + 2) / 3 - 4) * 5 + ((x * 6 + 7) - 8) / 9) + \
     (((x - 1) * (x + 1) - 2) / 3 + ((x + 4) * 5 - 6) / (x + 7)) * \
         ((x * 8 - 9) / 10 + (x + 11) * 12 - 13) + (x - 1) * (x + 2) - x)
#define STRINGIFY(...) #__VA_ARGS__
#define TEXT_OF(...) STRINGIFY(__VA_ARGS__)

long double kFiftyOperators(long double x) { return FIFTY_OPERATORS(x); }

const char *const kFormulas[] = {"sqrt(x) * 2", "(x - 3) / (x + 1) + x^2", "sin(x) * cos(x)",
                                 TEXT_OF(FIFTY_OPERATORS(x))};
const char *const kNames[] = {"a", "b", "c", "f"};

void muparserPerRow(const std::vector<double> &data) {
    std::vector<double> out(kRows);
    double x = 0;
    for (int f = 0; f < 4; ++f) {
        mu::Parser p;
        p.DefineVar("x", &x);
        p.SetExpr(kFormulas[f]);
        report("muparser", kNames[f], nsPerElement([&] {
                   for (int i = 0; i < kRows; ++i) {
                       x = data[i];
                       out[i] = p.Eval();
                   }
                   sinkDouble = out[kRows / 2];
               }, kRows));
    }
    // d: the centred window of five with the ends repeated, bound as five variables.
    {
        double w[5] = {};
        mu::Parser p;
        for (int j = 0; j < 5; ++j) p.DefineVar("x" + std::to_string(j), &w[j]);
        p.SetExpr("(x0 + x1 + x2 + x3 + x4) / 5");
        report("muparser", "d", nsPerElement([&] {
                   for (int i = 0; i < kRows; ++i) {
                       for (int j = 0; j < 5; ++j) w[j] = data[std::clamp(i + j - 2, 0, kRows - 1)];
                       out[i] = p.Eval();
                   }
                   sinkDouble = out[kRows / 2];
               }, kRows));
    }
    // e: the sums of x and x^2 evaluated per row, mean and standard deviation from them.
    {
        mu::Parser p;
        p.DefineVar("x", &x);
        p.SetExpr("x, x * x");
        report("muparser", "e", nsPerElement([&] {
                   double s1 = 0, s2 = 0;
                   int n = 0;
                   for (int i = 0; i < kRows; ++i) {
                       x = data[i];
                       int count = 0;
                       const double *r = p.Eval(count);
                       s1 += r[0];
                       s2 += r[1];
                       ++n;
                   }
                   double m = s1 / n;
                   sinkDouble = m + std::sqrt(std::fabs(s2 - n * m * m) / (n - 1));
               }, kRows));
    }
}

void muparserBulk(const std::vector<double> &data) {
    std::vector<double> x(data);
    std::vector<double> out(kRows);
    for (int f = 0; f < 4; ++f) {
        mu::Parser p;
        p.DefineVar("x", x.data());
        p.SetExpr(kFormulas[f]);
        report("muparser_bulk", kNames[f], nsPerElement([&] {
                   p.Eval(out.data(), kRows);
                   sinkDouble = out[kRows / 2];
               }, kRows));
    }
    {
        std::vector<std::vector<double>> w(5, std::vector<double>(kRows));
        mu::Parser p;
        for (int j = 0; j < 5; ++j) p.DefineVar("x" + std::to_string(j), w[j].data());
        p.SetExpr("(x0 + x1 + x2 + x3 + x4) / 5");
        report("muparser_bulk", "d", nsPerElement([&] {
                   for (int j = 0; j < 5; ++j)
                       for (int i = 0; i < kRows; ++i)
                           w[j][i] = data[std::clamp(i + j - 2, 0, kRows - 1)];
                   p.Eval(out.data(), kRows);
                   sinkDouble = out[kRows / 2];
               }, kRows));
    }
    {
        mu::Parser p;
        p.DefineVar("x", x.data());
        p.SetExpr("x * x");
        report("muparser_bulk", "e", nsPerElement([&] {
                   p.Eval(out.data(), kRows);
                   double s1 = 0, s2 = 0;
                   for (int i = 0; i < kRows; ++i) {
                       s1 += x[i];
                       s2 += out[i];
                   }
                   double m = s1 / kRows;
                   sinkDouble = m + std::sqrt(std::fabs(s2 - kRows * m * m) / (kRows - 1));
               }, kRows));
    }
}

// ---- The long double loop: what an 80-bit streaming evaluator could reach at best ----

// Each formula's loop is written out, so that the compiler inlines the arithmetic (no call
// through a pointer per element). (c) uses sinl and cosl: 80-bit functions, as ours.
template <typename F>
void eachElement(const char *name, const std::vector<long double> &x, std::vector<long double> &out,
                 F f) {
    report("long_double", name, nsPerElement([&] {
               const long double *in = x.data();
               long double *to = out.data();
               for (int i = 0; i < kRows; ++i) to[i] = f(in[i]);
               sinkLong = out[kRows / 2];
           }, kRows));
}

void longDoubleLoop(const std::vector<double> &data) {
    std::vector<long double> x(data.begin(), data.end());
    std::vector<long double> out(kRows);
    eachElement("a", x, out, [](long double v) { return sqrtl(v) * 2; });
    eachElement("b", x, out, [](long double v) { return (v - 3) / (v + 1) + v * v; });
    eachElement("c", x, out, [](long double v) { return sinl(v) * cosl(v); });
    eachElement("f", x, out, [](long double v) { return kFiftyOperators(v); });
    // d: the window of five with the ends repeated; the two rows at each end apart, so
    // that the loop over the rest needs no clamping.
    auto window = [&](int i) {
        long double sum = 0;
        int count = 0;
        for (int j = i - 2; j <= i + 2; ++j) {
            long double v = x[std::clamp(j, 0, kRows - 1)];
            if (v == v) sum += v, ++count;
        }
        return sum / count;
    };
    report("long_double", "d", nsPerElement([&] {
               out[0] = window(0);
               out[1] = window(1);
               for (int i = 2; i < kRows - 2; ++i) {
                   long double sum = 0;
                   int count = 0;
                   for (int j = i - 2; j <= i + 2; ++j) {
                       long double v = x[j];
                       if (v == v) sum += v, ++count;
                   }
                   out[i] = sum / count;
               }
               out[kRows - 2] = window(kRows - 2);
               out[kRows - 1] = window(kRows - 1);
               sinkLong = out[kRows / 2];
           }, kRows));
    report("long_double", "e", nsPerElement([&] {
               long double s1 = 0, s2 = 0;
               int n = 0;
               for (int i = 0; i < kRows; ++i) {
                   long double v = x[i];
                   if (v != v) continue;
                   s1 += v;
                   s2 += v * v;
                   ++n;
               }
               long double m = s1 / n;
               sinkLong = m + sqrtl(fabsl(s2 - n * m * m) / (n - 1));
           }, kRows));
}

} // namespace

int main() {
    std::vector<double> data(kRows);
    for (int i = 0; i < kRows; ++i) data[i] = sample(static_cast<uint32_t>(i));
    try {
        muparserPerRow(data);
        muparserBulk(data);
    } catch (const mu::Parser::exception_type &e) {
        std::fprintf(stderr, "muparser: %s\n", e.GetMsg().c_str());
        return 1;
    }
    longDoubleLoop(data);
    return 0;
}
