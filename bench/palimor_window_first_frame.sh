#!/usr/bin/env bash
# A script's first window frame against an SDL2 program's, by hand (not part
# of CI):
#   bench/palimor_window_first_frame.sh [RUNS]
# On one private desktop (scripts/desktop-session.sh, Xvfb) with Mesa's
# software renderer: the milliseconds from "createWindow" in a Palimor script
# to the end of the window's first render pass (bench_palimor_window_first_frame,
# optimised build, one process a run) and from SDL_Init to the end of an SDL2
# program's first swap of a 320 x 240 OpenGL window
# (bench/palimor_window_first_frame_sdl.c). Each figure is the median of RUNS
# runs (default 10), the two programs taking turns. The goal: at most twice
# SDL2's time. Mesa keeps the shaders it compiled in the desktop session's
# cache folder: the first run of the engine compiles the window renderer's
# programs, the later ones find them there (the runs list shows both).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}

if [[ "${FIRST_FRAME_BENCH_INSIDE:-}" != 1 ]]; then
  scripts/install-deps.sh
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
  cmake --build build/bench --target bench_palimor_window_first_frame
  # shellcheck disable=SC2046
  cc -O2 -o build/bench/palimor_window_first_frame_sdl bench/palimor_window_first_frame_sdl.c \
    $(pkg-config --cflags --libs sdl2) -lGL
  FIRST_FRAME_BENCH_INSIDE=1 LIBGL_ALWAYS_SOFTWARE=1 exec scripts/desktop-session.sh \
    "$PWD/bench/palimor_window_first_frame.sh" "$runs"
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

engine() {
  build/bench/bench/bench_palimor_window_first_frame --benchmark_format=csv 2>/dev/null | tr -d '"' |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) h[$i] = i; next } { printf "%.2f\n", $h["first_frame_ms"] }'
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
engine_runs=() sdl_runs=()
for _ in $(seq "$runs"); do
  engine_runs+=("$(engine)")
  sdl_runs+=("$(build/bench/palimor_window_first_frame_sdl)")
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

e=$(printf '%s\n' "${engine_runs[@]}" | median)
s=$(printf '%s\n' "${sdl_runs[@]}" | median)
printf '%-30s %8.2f ms   (runs: %s)\n' "script createWindow" "$e" "${engine_runs[*]}"
printf '%-30s %8.2f ms   (runs: %s)\n' "SDL2 window, first swap" "$s" "${sdl_runs[*]}"
awk -v e="$e" -v s="$s" 'BEGIN { printf "ratio script/SDL2: %.2f (goal: 2.00 or less)\n", e / s }'
