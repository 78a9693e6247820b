#!/usr/bin/env bash
# Runs one benchmark of bench/ (release build) with its cases interleaved at
# random and repeated, and prints the medians as a table: one row per case,
# one column per subject (the name inside <...>: Engine, Glibc, Pugixml, ...),
# and the first subject's time divided by each other's. The machine's load
# average is printed before and after, since the figures mean little without it.
#   scripts/bench_compare.sh heap [repetitions [extra benchmark options]]
#   scripts/bench_compare.sh xml 7 --benchmark_filter=Read
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?benchmark name, e.g. heap or xml}
repetitions=${2:-7}
shift $(($# < 2 ? $# : 2))
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target "bench_$name" >&2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
echo "processors: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
"build/bench/bench/bench_$name" --benchmark_repetitions="$repetitions" --benchmark_min_time=0.2 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$out" "$repetitions" <<'PY'
import json, re, sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
subject_order, rows, cells = {}, {}, {}

def add(row, subject, value, unit, order):
    subject_order[subject] = min(subject_order.get(subject, order), order)
    rows[row] = min(rows.get(row, order), order)
    cells[(row, subject)] = (value, unit)

for run in runs:
    if run.get("aggregate_name") != "median" or run.get("error_occurred"):
        continue
    m = re.match(r"(\w+)<(\w+)>(.*)_median$", run["name"]) or re.match(r"(\w+)<(\w+)>(.*)$", run["run_name"])
    if not m:
        continue
    case = m.group(1) + m.group(3)
    # Multi-threaded and manually timed cases count wall time; the others
    # processor time, which the load disturbs less.
    wall = "real_time" in case or "manual_time" in case
    time = run["real_time"] if wall else run["cpu_time"]
    order = (run.get("family_index", 0), run.get("per_family_instance_index", 0))
    add(case, m.group(2), time, run["time_unit"], order + (0,))
    for counter, value in run.items():
        if counter.endswith("_ms"):
            add("%s %s" % (case, counter), m.group(2), value, "ms", order + (1, counter))

if not subject_order:
    sys.exit("no results")
# Subjects and rows in the order the cases were registered (runs come interleaved).
subjects = sorted(subject_order, key=subject_order.get)
first = subjects[0]
print("medians of %s runs, interleaved; time ratios are %s / each other" % (sys.argv[2], first))
print()
print("| case | " + " | ".join(subjects) + " | " + " | ".join("%s / %s" % (first, s) for s in subjects[1:]) + " |")
print("|---" * (1 + 2 * len(subjects) - 1) + "|")
for row in sorted(rows, key=rows.get):
    line = [row]
    for s in subjects:
        cell = cells.get((row, s))
        line.append("%.4g %s" % cell if cell else "-")
    mine = cells.get((row, first))
    for s in subjects[1:]:
        other = cells.get((row, s))
        line.append("%.2f" % (mine[0] / other[0]) if mine and other and other[0] else "-")
    print("| " + " | ".join(line) + " |")
PY
