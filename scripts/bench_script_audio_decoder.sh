#!/usr/bin/env bash
# A module decoding a 60 s WAV through the script host's AudioDecoder beside
# ffmpeg decoding the same file to 16-bit PCM on a pipe:
# bench_script_audio_decoder (release build, both allocators, medians of
# five) and `ffmpeg -i file -f s16le -` (median of five runs, its output
# read and dropped); prints each time and the ratios ours ÷ ffmpeg, with the
# load average.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_script_audio_decoder -- -j3 >&2
folder=$(mktemp -d /tmp/zorvik-bench-decoder-XXXXXX)
trap 'rm -rf "$folder"' EXIT
wav=$folder/tone.wav
ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=440:duration=60:sample_rate=44100" -ac 2 -c:a pcm_s16le "$wav"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
standard=$(ZORVIK_BENCH_MEDIA_WAV=$wav build/bench/bench/bench_script_audio_decoder --benchmark_format=json 2>/dev/null)
engine=$(ZORVIK_ENGINE_HEAP=1 ZORVIK_BENCH_MEDIA_WAV=$wav build/bench/bench/bench_script_audio_decoder \
  --benchmark_format=json 2>/dev/null)
peer=$(python3 - "$wav" <<'PY'
import statistics, subprocess, sys, time
times = []
for _ in range(5):
    start = time.perf_counter()
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-i", sys.argv[1], "-f", "s16le", "-"],
                   stdout=subprocess.PIPE, check=True)
    times.append((time.perf_counter() - start) * 1000)
print(statistics.median(times))
PY
)
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
python3 - "$peer" <<PY
import json, sys
peer = float(sys.argv[1])
print("ffmpeg: %.3f ms" % peer)
for heap, text in (("standard allocator", '''$standard'''), ("engine heap", '''$engine''')):
    ours = [run["real_time"] for run in json.loads(text)["benchmarks"] if run.get("aggregate_name") == "median"][0]
    print("%s: %.3f ms, ratio %.2f" % (heap, ours, ours / peer))
PY
