#!/usr/bin/env bash
# Script memory against Python's struct module, side by side: bench_palimor_structures
# (release build, both allocators, medians of five) and
# bench/palimor_structures_struct.py on the same loop; prints both and the
# ratio ours ÷ Python for each allocator, with the load average.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_palimor_structures -- -j4 >&2
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
ours=$(build/bench/bench/bench_palimor_structures --benchmark_format=json 2>/dev/null)
peer=$(python3 bench/palimor_structures_struct.py | awk '{print $(NF-1)}')
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$peer" <<PY
import json, sys
peer = float(sys.argv[1])
runs = json.loads('''$ours''')["benchmarks"]
print("Python struct: %.3f ms" % peer)
for run in runs:
    if run.get("aggregate_name") == "median":
        heap = "engine heap" if run["name"].split("/")[1].startswith("1") else "standard allocator"
        print("%s: %.3f ms, ratio %.2f" % (heap, run["real_time"], run["real_time"] / peer))
PY
