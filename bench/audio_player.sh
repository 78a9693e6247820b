#!/usr/bin/env bash
# Playing a WAV file through the audio player against paplay, on a private
# test desktop (release build), run by hand:
#   bench/audio_player.sh [extra benchmark options]
# Prints the CPU seconds of playing a 60 s 48 kHz stereo file (playing
# process and sound server) and the start latency (from Play, or from
# starting paplay, to the first sound on the null sink's monitor; medians of
# five) of both, as ratios and differences.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_audio_player >&2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
scripts/desktop-session.sh build/bench/bench/bench_audio_player --benchmark_out="$out" \
  --benchmark_out_format=json "$@" >&2
python3 - "$out" <<'PY'
import json, statistics, sys

runs = json.load(open(sys.argv[1]))["benchmarks"]
def pick(name):
    return [run for run in runs if run["name"].startswith(name) and run.get("run_type") == "iteration"]
ours, peer = pick("Cpu/player:0")[0], pick("Cpu/player:1")[0]
print("60 s of playing, CPU seconds (audio player / paplay):")
for key, label in (("client_cpu", "playing process"), ("server_cpu", "sound server")):
    print(f"  {label}: {ours[key]:.3f} / {peer[key]:.3f} = {ours[key] / peer[key]:.2f}")
ours_ms = statistics.median(run["latency_ms"] for run in pick("Latency/player:0"))
peer_ms = statistics.median(run["latency_ms"] for run in pick("Latency/player:1"))
print(f"start latency, median ms: audio player {ours_ms:.1f}, paplay {peer_ms:.1f}, "
      f"difference {ours_ms - peer_ms:+.1f}")
PY
