#!/usr/bin/env bash
# The server's capture step against ffmpeg's x11grab, by hand (not part of CI):
#   bench/capture_x11grab.sh [RUNS]
# On one private 1920x1080 desktop (scripts/desktop-session.sh): frames per
# second of the capture step for the whole desktop and for a covered
# screen-sized window (bench_screen_capture, optimised build), and of
# `ffmpeg -f x11grab … -f null -` grabbing the desktop as fast as it can. Each
# figure is the median of RUNS runs (default 3); ffmpeg's start-up is taken
# out by timing a short and a long grab and dividing the extra frames by the
# extra time.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}

if [[ "${CAPTURE_BENCH_INSIDE:-}" != 1 ]]; then
  scripts/install-deps.sh
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
  cmake --build build/bench --target bench_screen_capture
  CAPTURE_BENCH_INSIDE=1 exec scripts/desktop-session.sh "$PWD/bench/capture_x11grab.sh" "$runs"
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# What the screen shows does not change what reading it costs.
xsetroot -solid '#336699'

ours() {  # ours BENCHMARK: its frames per second
  build/bench/bench/bench_screen_capture --benchmark_filter="^$1/" --benchmark_format=csv 2>/dev/null |
    tr -d '"' | awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) h[$i] = i; next } { printf "%.1f\n", $h["fps"] }'
}

grab_seconds() {  # grab_seconds FRAMES: wall time of an x11grab of FRAMES frames
  local start=$EPOCHREALTIME
  ffmpeg -hide_banner -loglevel error -f x11grab -framerate 100000 -video_size 1920x1080 -i "$DISPLAY" \
    -frames:v "$1" -f null - </dev/null
  awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { print e - s }'
}

x11grab() {
  local short long
  short=$(grab_seconds 200)
  long=$(grab_seconds 2200)
  awk -v s="$short" -v l="$long" 'BEGIN { printf "%.1f\n", 2000 / (l - s) }'
}

report() {  # report NAME COMMAND...
  local name=$1 values=()
  shift
  for _ in $(seq "$runs"); do
    values+=("$("$@")")
  done
  printf '%-34s %8.1f frames/s   (runs: %s)\n' "$name" "$(printf '%s\n' "${values[@]}" | median)" "${values[*]}"
}

report "capture step, desktop" ours BM_CaptureDesktop
report "capture step, covered window" ours BM_CaptureCoveredWindow
report "desktop through a copy" ours BM_CaptureDesktopThroughACopy
report "ffmpeg x11grab, desktop" x11grab
