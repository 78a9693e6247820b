#!/usr/bin/env bash
# Runs the sound codec benchmark once (release build) and prints its figures as
# the README's tables: per preset, WVZ's bit rate, its segmental SNR less each
# peer's at the nearest rate, and encode times as WVZ time / peer time; then
# the lossless sizes against FLAC.
#   scripts/bench_sound.sh [extra benchmark options]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_sound_codec >&2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
build/bench/bench/bench_sound_codec --benchmark_out="$out" --benchmark_out_format=json "$@" >&2
python3 - "$out" <<'PY'
import json, re, sys
from collections import defaultdict

runs = json.load(open(sys.argv[1]))["benchmarks"]
clips = ["speech", "pluck", "music"]
cell = {}
for run in runs:
    if run.get("error_occurred"):
        continue
    m = re.match(r"(\w+)/clip:(\d)(?:/(?:preset|level):(\d))?", run["name"])
    cell[(m.group(1), int(m.group(2)), int(m.group(3) or 0))] = run

def mean(values):
    values = list(values)
    return sum(values) / len(values) if values else float("nan")

print("| preset | WVZ kbit/s | WVZ segSNR | − Opus | − Vorbis | encode time ÷ Opus | ÷ Vorbis | WVZ encode / decode × real time |")
print("|---|---|---|---|---|---|---|---|")
for preset in range(9):
    keys = [(c, preset) for c in range(3)]
    wvz = [cell[("WvzEncode",) + k] for k in keys]
    dec = [cell[("WvzDecode",) + k] for k in keys]
    row = [str(preset), "%.0f" % mean(r["kbps"] for r in wvz), "%.1f" % mean(r["segsnr"] for r in wvz)]
    for peer in ("OpusEncode", "VorbisEncode"):
        peers = [cell.get((peer,) + k) for k in keys]
        row.append("%+.1f dB" % mean(w["segsnr"] - p["segsnr"] for w, p in zip(wvz, peers) if p))
    for peer in ("OpusEncode", "VorbisEncode"):
        peers = [cell.get((peer,) + k) for k in keys]
        row.append("%.2f" % mean(w["cpu_time"] / p["cpu_time"] for w, p in zip(wvz, peers) if p))
    row.append("%.0f / %.0f" % (mean(r["rtf"] for r in wvz), mean(r["rtf"] for r in dec)))
    print("| " + " | ".join(row) + " |")
print()
print("| clip | WVZ lossless | FLAC -5 | FLAC -8 | WVZ ÷ FLAC -8 | WVZ / FLAC -5 encode × real time |")
print("|---|---|---|---|---|---|")
for c, name in enumerate(clips):
    w = cell[("WvzLossless", c, 0)]
    f5 = cell[("FlacEncode", c, 5)]
    f8 = cell[("FlacEncode", c, 8)]
    print("| %s | %.3f | %.3f | %.3f | %.2f | %.0f / %.0f |" % (name, w["ratio"], f5["ratio"], f8["ratio"],
          w["ratio"] / f8["ratio"], w["rtf"], f5["rtf"]))
PY
