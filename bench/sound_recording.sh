#!/usr/bin/env bash
# Recording against parec and the sound stream's bytes per second per preset,
# on a private test desktop (release build), run by hand:
#   bench/sound_recording.sh [extra benchmark options]
# Prints the CPU time of 30 s of recording the null sink's monitor (48 kHz
# stereo, converted to 22050 Hz stereo 16-bit) by the recorder and by parec,
# for the recording process and for the sound server, as ratios; then the
# stream's bytes per second for each preset on a music clip.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_sound_recording >&2
out=$(mktemp)
trap 'rm -f "$out"' EXIT
scripts/desktop-session.sh build/bench/bench/bench_sound_recording --benchmark_out="$out" \
  --benchmark_out_format=json "$@" >&2
python3 - "$out" <<'PY'
import json, sys

runs = {run["name"].split("/iterations")[0]: run for run in json.load(open(sys.argv[1]))["benchmarks"]}
ours, peer = runs["Recorder/ms:20"], runs["Parec"]
print("30 s of recording, CPU seconds (recorder / parec, both 20 ms fragments):")
for key, label in (("client_cpu", "recording process"), ("server_cpu", "sound server")):
    print(f"  {label}: {ours[key]:.3f} / {peer[key]:.3f} = {ours[key] / peer[key]:.2f}")
both = ours["client_cpu"] + ours["server_cpu"], peer["client_cpu"] + peer["server_cpu"]
print(f"  both: {both[0]:.3f} / {both[1]:.3f} = {both[0] / both[1]:.2f}")
for ms in (1000, 5):
    run = runs[f"Recorder/ms:{ms}"]
    print(f"  recorder read every {ms} ms: process {run['client_cpu']:.3f} "
          f"({run['client_cpu'] / peer['client_cpu']:.2f} x parec), server {run['server_cpu']:.3f}")
print("sound stream, 22050 Hz stereo music, bytes per second:")
for preset in range(9):
    run = runs.get(f"Stream/preset:{preset}")
    if run:
        print(f"  preset {preset}: {run['bytes_per_s']:.0f}")
PY
