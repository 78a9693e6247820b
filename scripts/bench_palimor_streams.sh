#!/usr/bin/env bash
# The script streams side by side with Python's buffered io: bench_palimor_streams
# (release build, both allocators, medians of five: a script copying 100 MiB in
# 64 KiB ArrayBuffer chunks, and a script reading 1 M ints with readInt) and
# bench/palimor_streams_io.py (the same with open(), readinto and read(4));
# prints each CPU time and the ratios ours ÷ peer, with the load average, and
# the readInt loop's parts (the loop alone, the loop with a native call that
# reads nothing) against Python's readInt.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_palimor_streams -- -j4 >&2
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
ours=$(build/bench/bench/bench_palimor_streams --benchmark_format=json 2>/dev/null)
peer=$(python3 bench/palimor_streams_io.py)
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$peer" <<PY
import json, sys
peer = dict((line.split()[0], float(line.split()[1])) for line in sys.argv[1].splitlines())
medians = {run["name"]: run["cpu_time"] for run in json.loads('''$ours''')["benchmarks"]
           if run.get("aggregate_name") == "median"}
print("Python: copy %.3f ms, readInt %.3f ms" % (peer["copy"], peer["readInt"]))
for heap, arg in (("standard allocator", "0"), ("engine heap", "1")):
    copy = medians["CaseScriptCopy/%s/repeats:5_median" % arg]
    ints = medians["CaseScriptReadInt/%s/repeats:5_median" % arg]
    print("%s: copy %.3f ms, ratio %.2f; readInt %.3f ms, ratio %.2f"
          % (heap, copy, copy / peer["copy"], ints, ints / peer["readInt"]))
for part in ("LoopOnly", "CallOnly"):
    ms = medians["CaseScript%s/0/repeats:5_median" % part]
    print("readInt loop, %s (standard allocator): %.3f ms, %.2f of Python's readInt" % (part, ms, ms / peer["readInt"]))
PY
