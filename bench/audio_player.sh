#!/usr/bin/env bash
# Playing a WAV file through the audio player against paplay, on a private
# test desktop (release build), run by hand:
#   bench/audio_player.sh [rounds]
# Prints the CPU seconds of playing a 60 s 48 kHz stereo file (playing
# process and sound server) in rounds of ours then paplay's (five by
# default): each round's ratios with the load average, then the medians
# and ranges. Then the start latency (from Play, or from starting paplay,
# to the first sound on the null sink's monitor; medians of five) of both.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_audio_player >&2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for ((round = 1; round <= rounds; round++)); do
  cut -d' ' -f1 /proc/loadavg >"$out/load-$round"
  scripts/desktop-session.sh build/bench/bench/bench_audio_player --benchmark_filter=Cpu \
    --benchmark_out="$out/cpu-$round.json" --benchmark_out_format=json >&2
done
scripts/desktop-session.sh build/bench/bench/bench_audio_player --benchmark_filter=Latency \
  --benchmark_out="$out/latency.json" --benchmark_out_format=json >&2
python3 - "$out" "$rounds" <<'PY'
import json, statistics, sys

folder, rounds = sys.argv[1], int(sys.argv[2])
def pick(runs, name):
    return [run for run in runs if run["name"].startswith(name) and run.get("run_type") == "iteration"]
ratios = {"client_cpu": [], "server_cpu": []}
seconds = {key: ([], []) for key in ratios}
print("60 s of playing, CPU seconds (audio player / paplay), round by round:")
for round in range(1, rounds + 1):
    runs = json.load(open(f"{folder}/cpu-{round}.json"))["benchmarks"]
    ours, peer = pick(runs, "Cpu/player:0")[0], pick(runs, "Cpu/player:1")[0]
    load = open(f"{folder}/load-{round}").read().strip()
    cells = []
    for key, label in (("client_cpu", "playing process"), ("server_cpu", "sound server")):
        ratios[key].append(ours[key] / peer[key])
        seconds[key][0].append(ours[key])
        seconds[key][1].append(peer[key])
        cells.append(f"{label} {ours[key]:.4f} / {peer[key]:.4f} = {ours[key] / peer[key]:.2f}")
    print(f"  round {round} (load {load}): " + "; ".join(cells))
for key, label in (("client_cpu", "playing process"), ("server_cpu", "sound server")):
    values = ratios[key]
    print(f"{label}: median {statistics.median(seconds[key][0]):.4f} / {statistics.median(seconds[key][1]):.4f} s, "
          f"ratio median {statistics.median(values):.2f} ({min(values):.2f} to {max(values):.2f})")
runs = json.load(open(f"{folder}/latency.json"))["benchmarks"]
ours_ms = statistics.median(run["latency_ms"] for run in pick(runs, "Latency/player:0"))
peer_ms = statistics.median(run["latency_ms"] for run in pick(runs, "Latency/player:1"))
print(f"start latency, median ms: audio player {ours_ms:.1f}, paplay {peer_ms:.1f}, "
      f"difference {ours_ms - peer_ms:+.1f}")
PY
