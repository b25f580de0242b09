#!/usr/bin/env python3
"""The Python side of bench/compare-peers.

  peers.py engines                       numexpr (one thread) and numpy on the five formulas
  peers.py process XFRM WORKDIR          whole runs: xfrm run, mawk and pandas on one CSV,
                                         and the peak memory of xfrm run on 32767 x 10
  peers.py table BENCH.json... -- PEERS...
                                         the table with the ratios ours / theirs: the
                                         median of the rounds (one file per round) and
                                         their spread

The data is the same as in transforms_bench.cpp and peers.cpp:
x(i) = 1 + ((i * 7919) mod 32768) / 327.68 for i = 0 .. 32766.
Every measurement line reads "engine formula value".
"""
import os
import statistics
import subprocess
import sys
import time

ROWS = 32767
FORMULAS = [
    ("a", "col(2) = sqrt(col(1)) * 2"),
    ("b", "col(2) = (col(1) - 3) / (col(1) + 1) + col(1)^2"),
    ("c", "col(2) = sin(col(1)) * cos(col(1))"),
    ("d", "col(2) = runavg(col(1), 5)"),
    ("e", "cell(3,1) = mean(col(1))  cell(4,1) = stddev(col(1))"),
]
# (f): fifty operators over one column, as in peers.cpp and transforms_bench.cpp.
FIFTY = ("((((x + 1) * 2 - 3) / 4 + ((x - 5) * 6 + 7) / 8 - ((x * 9 - 1) / 2 + 3) * 4) * "
         "(((x + 2) / 3 - 4) * 5 + ((x * 6 + 7) - 8) / 9) + (((x - 1) * (x + 1) - 2) / 3 + "
         "((x + 4) * 5 - 6) / (x + 7)) * ((x * 8 - 9) / 10 + (x + 11) * 12 - 13) + "
         "(x - 1) * (x + 2) - x)")
BIG_ROWS = 1000000


def sample(i):
    return 1.0 + ((i * 7919) % 32768) / 327.68


def median_ns_per_element(run, elements, minimum=9, budget=0.3):
    run()
    times = []
    started = time.perf_counter()
    while len(times) < minimum or (time.perf_counter() - started < budget and len(times) < 1001):
        t0 = time.perf_counter()
        run()
        times.append(time.perf_counter() - t0)
    return statistics.median(times) * 1e9 / elements


def engines():
    import numpy as np
    import numexpr as ne

    ne.set_num_threads(1)
    x = np.array([sample(i) for i in range(ROWS)])
    # The window of five as five shifted views of the data with its ends repeated, made
    # once: the layout a vector engine wants, not part of its arithmetic.
    padded = np.concatenate((x[:1], x[:1], x, x[-1:], x[-1:]))
    views = {k: padded[j:j + ROWS] for j, k in enumerate("abcde")}

    def ne_window():
        return ne.evaluate("(a + b + c + d + e) / 5", views)

    def ne_stats():
        s1 = ne.evaluate("sum(x)", {"x": x})
        s2 = ne.evaluate("sum(x * x)", {"x": x})
        m = s1 / ROWS
        return m, np.sqrt(abs(s2 - ROWS * m * m) / (ROWS - 1))

    def np_window():
        return (views["a"] + views["b"] + views["c"] + views["d"] + views["e"]) / 5

    cases = {
        "numexpr": {
            "a": lambda: ne.evaluate("sqrt(x) * 2", {"x": x}),
            "b": lambda: ne.evaluate("(x - 3) / (x + 1) + x**2", {"x": x}),
            "c": lambda: ne.evaluate("sin(x) * cos(x)", {"x": x}),
            "d": ne_window,
            "e": ne_stats,
            "f": lambda: ne.evaluate(FIFTY, {"x": x}),
        },
        "numpy": {
            "a": lambda: np.sqrt(x) * 2,
            "b": lambda: (x - 3) / (x + 1) + x ** 2,
            "c": lambda: np.sin(x) * np.cos(x),
            "d": np_window,
            "e": lambda: (x.mean(), x.std(ddof=1)),
            "f": lambda: eval(FIFTY, {"x": x}),
        },
    }
    for engine, runs in cases.items():
        for name, run in runs.items():
            print(f"{engine} {name} {median_ns_per_element(run, ROWS):.3f}", flush=True)


def write_csv(path, rows, columns):
    with open(path, "w") as f:
        f.write(",".join(f"x{c + 1}" for c in range(columns)) + "\n")
        for i in range(rows):
            f.write(",".join(repr(sample(i + 1000 * c)) for c in range(columns)) + "\n")


def peak_kib(command):
    # GNU time reports its own small child: a child of this Python process would count
    # the interpreter's memory it was forked with.
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, check=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(done.stderr.strip().splitlines()[-1])


def timed_turns(runs, turns, limits=None):
    """Median seconds of each command, the commands taking turns; a command that fails
    gives its error text instead."""
    times = {engine: [] for engine in runs}
    failed = {}
    for turn in range(turns):
        for engine, command in runs.items():
            if engine in failed or (limits and turn >= limits.get(engine, turns)):
                continue
            t0 = time.perf_counter()
            done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  text=True)
            if done.returncode != 0:
                failed[engine] = (done.stderr.strip().splitlines() or ["failed"])[-1]
                continue
            times[engine].append(time.perf_counter() - t0)
    return times, failed


def process(xfrm, workdir):
    data = os.path.join(workdir, "column.csv")
    big = os.path.join(workdir, "million.csv")
    wide = os.path.join(workdir, "wide.csv")
    tiny = os.path.join(workdir, "tiny.csv")
    out = os.path.join(workdir, "out.csv")
    write_csv(data, ROWS, 1)
    write_csv(big, BIG_ROWS, 1)
    write_csv(wide, ROWS, 10)
    write_csv(tiny, 1, 10)
    script = os.path.join(workdir, "pandas_sqrt.py")
    with open(script, "w") as f:
        f.write("import sys\nimport numpy as np\nimport pandas as pd\n"
                "df = pd.read_csv(sys.argv[1])\n"
                "df['y'] = np.sqrt(df['x1']) * 2\n"
                "df.to_csv(sys.argv[2], index=False)\n")
    awk = _quote('NR == 1 { print $0 ",y"; next } { printf "%s,%.17g\\n", $1, sqrt($1) * 2 }')

    def commands(path):
        return {
            "xfrm": [xfrm, "run", "-d", path, "-o", out, "-e", "col(2) = sqrt(col(1)) * 2"],
            "mawk": ["sh", "-c", "mawk -F, " + awk + " " + _quote(path) + " > " + _quote(out)],
            "pandas": [sys.executable, script, path, out],
        }

    # The runs take turns, so that a busy moment of the machine falls on all of them.
    for label, path, turns in (("process", data, 21), ("process_big", big, 5)):
        times, failed = timed_turns(commands(path), turns, {"pandas": 5 if turns > 5 else 2})
        for engine, spent in times.items():
            if engine in failed:
                print(f"{engine} {label} failed:{failed[engine].replace(' ', '_')}", flush=True)
            elif spent:
                print(f"{engine} {label} {statistics.median(spent) * 1000:.3f}", flush=True)
    run_wide = [xfrm, "run", "-d", wide, "-o", out, "-e", "col(10) = col(1) * 2"]
    run_tiny = [xfrm, "run", "-d", tiny, "-o", out, "-e", "cell(1, 1) = 1"]
    print(f"xfrm peak_kib {max(peak_kib(run_wide) for _ in range(3))}")
    print(f"xfrm base_kib {max(peak_kib(run_tiny) for _ in range(3))}")


def _quote(text):
    return "'" + text.replace("'", "'\\''") + "'"


# ---- The table ----

def read_measurements(paths):
    """Every "engine formula value" line: numbers as lists over the files (rounds), a
    failure text as a text."""
    values = {}
    for path in paths:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if len(parts) != 3:
                    continue
                key = (parts[0], parts[1])
                try:
                    values.setdefault(key, []).append(float(parts[2]))
                except ValueError:
                    values[key] = parts[2].replace("_", " ")
    return values


def read_bench(paths):
    context = {}
    values = {}
    for path in paths:
        import json
        with open(path) as f:
            report = json.load(f)
        context = report.get("context", context)
        for b in report.get("benchmarks", []):
            name = b.get("run_name", b["name"])
            if "ns_per_element" in b:
                values.setdefault(name, []).append(b["ns_per_element"])
            elif b.get("error_occurred"):
                values[name] = b.get("error_message", "failed")
    return context, values


def median(v):
    return statistics.median(v) if isinstance(v, list) and v else None


def spread(v):
    """The range of the rounds as a share of their median."""
    m = median(v)
    return (max(v) - min(v)) / m if m else None


def table(bench_jsons, peer_files):
    context, ours_all = read_bench(bench_jsons)
    peers_all = read_measurements(peer_files)
    ours = {k: median(v) if isinstance(v, list) else v for k, v in ours_all.items()}
    peers = {k: median(v) if isinstance(v, list) else v for k, v in peers_all.items()}
    rounds = max([len(v) for v in ours_all.values() if isinstance(v, list)] or [0])
    bench_of = {"a": "a_sqrt", "b": "b_rational", "c": "c_sincos", "d": "d_runavg",
                "e": "e_mean_stddev", "f": "f_fifty"}
    engines = [("muparser", "muparser"), ("muparser_bulk", "mu bulk"), ("numexpr", "numexpr"),
               ("numpy", "numpy"), ("long_double", "long dbl")]
    formulas = FORMULAS + [("f", "col(2) = the 50 operators of bench/peers.cpp")]

    def num(v):
        return f"{v:.1f}" if isinstance(v, float) else "-"

    def ratio(a, b):
        return f"{a / b:.2f}" if isinstance(a, float) and isinstance(b, float) and b else "-"

    def pct(v):
        s = spread(v)
        return f"{100 * s:.0f}%" if s is not None else "-"

    print(f"Nanoseconds per element, 32767 rows, one thread; medians of {rounds} rounds, each "
          "running xfrm and every peer in turn;\n'spread' is the range of xfrm's rounds "
          "over their median. Ratios are xfrm / peer.\n")
    head = f"{'formula':<58} {'xfrm':>7} {'spread':>6}" + "".join(f" {label:>8}" for _, label in engines)
    head += f" {'/mup':>6} {'/ne':>6} {'/ldbl':>6}"
    print(head)
    print("-" * len(head))
    for key, text in formulas:
        x = ours.get(bench_of[key])
        row = f"({key}) {text:<54} {num(x):>7} {pct(ours_all.get(bench_of[key])):>6}"
        row += "".join(f" {num(peers.get((e, key))):>8}" for e, _ in engines)
        row += f" {ratio(x, peers.get(('muparser', key))):>6}"
        row += f" {ratio(x, peers.get(('numexpr', key))):>6}"
        row += f" {ratio(x, peers.get(('long_double', key))):>6}"
        print(row)
    print()
    for name, text in [("e_mean_stddev_gaps", "(e) with 1% empty cells"),
                       ("block_scale", "block(3,1,4,32767) = block(1,1,2,32767) * 2 + 1"),
                       ("for_rows", "for i = 1 to 32767 do cell(2,i) = cell(1,i) * 2 end for"),
                       ("a_sqrt_traced", "(a) with a trace callback paced every 30 values")]:
        v = ours.get(name)
        shown = num(v) if isinstance(v, float) else f"failed: {v}" if v else "-"
        print(f"{text:<58} {shown:>7} {pct(ours_all.get(name)):>6}")

    for label, rows in (("process", ROWS), ("process_big", BIG_ROWS)):
        print(f"\nWhole process, {rows}-row CSV, (a) read, computed, written (median, ms):\n")
        xp = peers.get(("xfrm", label))
        for engine in ("xfrm", "mawk", "pandas"):
            v = peers.get((engine, label))
            if isinstance(v, str):
                print(f"  {engine:<8} {v}")
                continue
            r = "" if engine == "xfrm" else f"   xfrm / {engine} = {ratio(xp, v)}"
            print(f"  {engine:<8} {num(v):>8}{r}")
    peak = peers.get(("xfrm", "peak_kib"))
    base = peers.get(("xfrm", "base_kib"))
    cells_kib = ROWS * 10 * 16 / 1024
    if isinstance(peak, float):
        print(f"\nPeak memory of xfrm run on 32767 x 10: {peak / 1024:.1f} MiB "
              f"= {peak / cells_kib:.2f} x its cells ({cells_kib / 1024:.1f} MiB); "
              f"{(peak - base) / 1024:.1f} MiB above a one-row run "
              f"= {(peak - base) / cells_kib:.2f} x")

    print("\nTargets:")
    def check(label, ok):
        print(f"  [{'met' if ok else 'not met':>7}] {label}")
    def val(key, engine):
        v = peers.get((engine, key))
        return v if isinstance(v, float) else None
    for key, limit in (("a", 0.5), ("b", 0.5), ("c", 1.0), ("d", 0.5)):
        x, m = ours.get(bench_of[key]), val(key, "muparser")
        if isinstance(x, float) and m:
            check(f"({key}) at or below {limit} x muparser per row: {x / m:.2f}", x <= limit * m)
    for key in "abde":
        x, l = ours.get(bench_of[key]), val(key, "long_double")
        if isinstance(x, float) and l:
            check(f"({key}) within 2.5 x the long double loop: {x / l:.2f}", x <= 2.5 * l)
    loop = ours.get("for_rows")
    if isinstance(loop, float):
        check(f"for loop at or below 300 ns per iteration: {loop:.0f}", loop <= 300)
    for label, rows in (("process", ROWS), ("process_big", BIG_ROWS)):
        xp, mp = val(label, "xfrm"), val(label, "mawk")
        if xp and mp:
            check(f"whole process at {rows} rows at or below 0.35 x mawk: {xp / mp:.2f}",
                  xp <= 0.35 * mp)
        elif mp:
            check(f"whole process at {rows} rows at or below 0.35 x mawk: xfrm failed", False)
    if isinstance(peak, float):
        check(f"peak memory at most 3 x the cells: {peak / cells_kib:.2f}", peak <= 3 * cells_kib)
    moon = []
    for key in "abd":
        x, n = ours.get(bench_of[key]), val(key, "numexpr")
        if isinstance(x, float) and n:
            moon.append(f"({key}) {x / n:.1f} x")
    if moon:
        print("  moonshot, 2 x numexpr on (a), (b), (d): now " + ", ".join(moon))

    host = context.get("host_name", "")
    cpus = context.get("num_cpus", "")
    mhz = context.get("mhz_per_cpu", "")
    print(f"\nMachine: {_cpu_model()}, {cpus} CPUs at {mhz} MHz{', ' + host if host else ''}")


def _cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "engines":
        engines()
    elif command == "process" and len(sys.argv) == 4:
        process(sys.argv[2], sys.argv[3])
    elif command == "table" and "--" in sys.argv[2:]:
        split = sys.argv.index("--")
        table(sys.argv[2:split], sys.argv[split + 1:])
    else:
        sys.exit(__doc__)
