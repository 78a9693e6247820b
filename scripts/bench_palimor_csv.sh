#!/usr/bin/env bash
# CSV from a script against Python's csv module, side by side: bench_palimor_csv
# (release build, both allocators, medians of five) and bench/palimor_csv_peer.py
# on the same 10 MB text; prints both, the field units each counted, and the
# ratio ours ÷ Python for each allocator, with the load average.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_palimor_csv -- -j4 >&2
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
ours=$(build/bench/bench/bench_palimor_csv --benchmark_format=json 2>/dev/null)
peer_line=$(python3 bench/palimor_csv_peer.py)
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$peer_line"
peer=$(echo "$peer_line" | awk '{print $(NF-1)}')
python3 - "$peer" <<PY
import json, sys
peer = float(sys.argv[1])
runs = json.loads('''$ours''')["benchmarks"]
print("Python csv.reader: %.3f ms" % peer)
for run in runs:
    if run.get("aggregate_name") == "median":
        heap = "engine heap" if run["name"].split("/")[1].startswith("1") else "standard allocator"
        print("%s: %.3f ms (field units %d), ratio %.2f" % (heap, run["real_time"], run.get("field_units", 0),
                                                            run["real_time"] / peer))
PY
