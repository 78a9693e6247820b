#!/usr/bin/env bash
# The scripts' checksum classes side by side with their peers: bench_palimor_digests
# (release build, both allocators, medians of five: a script feeding 64 MiB in
# 1 MiB blocks to CRC32Context and MD5DigestContext, and zlib's crc32 over the
# same blocks) and bench/palimor_digests_md5.py (hashlib.md5 of the same
# bytes); prints each time and the ratios ours ÷ peer, with the load average.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_palimor_digests -- -j4 >&2
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
ours=$(build/bench/bench/bench_palimor_digests --benchmark_format=json 2>/dev/null)
peer=$(python3 bench/palimor_digests_md5.py | awk '{print $(NF-1)}')
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$peer" <<PY
import json, sys
md5_peer = float(sys.argv[1])
medians = {run["name"]: run["real_time"] for run in json.loads('''$ours''')["benchmarks"]
           if run.get("aggregate_name") == "median"}
zlib = medians["CaseZlibCrc32/repeats:5_median"]
print("zlib crc32: %.3f ms; Python hashlib.md5: %.3f ms" % (zlib, md5_peer))
for heap, arg in (("standard allocator", "0"), ("engine heap", "1")):
    crc = medians["CaseScriptCrc32/%s/repeats:5_median" % arg]
    md5 = medians["CaseScriptMd5/%s/repeats:5_median" % arg]
    print("%s: CRC-32 %.3f ms, ratio %.2f; MD5 %.3f ms, ratio %.2f" % (heap, crc, crc / zlib, md5, md5 / md5_peer))
PY
