#!/usr/bin/env bash
# Playing a 60 s mp3 file through the media sound player against ffplay, on a
# private test desktop (release build), run by hand:
#   bench/media_audio_player.sh [extra benchmark options]
# Prints the CPU seconds and CPU percentages of both (playing process and
# sound server) and their ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_media_audio_player >&2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
scripts/desktop-session.sh build/bench/bench/bench_media_audio_player --benchmark_out="$out" \
  --benchmark_out_format=json "$@" >&2
python3 - "$out" <<'PY'
import json, sys

runs = [run for run in json.load(open(sys.argv[1]))["benchmarks"] if run.get("run_type") == "iteration"]
ours = next(run for run in runs if run["name"].startswith("Cpu/player:0"))
peer = next(run for run in runs if run["name"].startswith("Cpu/player:1"))
print("60 s mp3 played to its end, CPU seconds and % of the wall time (media sound player / ffplay):")
for key, label in (("client_cpu", "playing process"), ("server_cpu", "sound server")):
    print(f"  {label}: {ours[key]:.3f} s ({100 * ours[key] / ours['wall']:.2f} %) / "
          f"{peer[key]:.3f} s ({100 * peer[key] / peer['wall']:.2f} %) = {ours[key] / peer[key]:.2f}")
PY
