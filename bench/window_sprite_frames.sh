#!/usr/bin/env bash
# Frame rate of a window sprite showing 1,000 textured, turning 64 x 64
# sprites, against a plain OpenGL loop drawing the same quads, by hand (not
# part of CI):
#   bench/window_sprite_frames.sh [RUNS]
# On one private desktop (scripts/desktop-session.sh, Xvfb) with Mesa's
# software renderer and no vertical sync: a 640 x 480 ZGLWindowSprite driven
# by UpdateWindow without pacing (bench/window_sprite_frames.cpp, optimised
# build) and a GLFW window of the same size whose context is made through
# EGL, drawing one textured quad per sprite (bench/window_sprite_frames_gl.c).
# Each figure is the median of RUNS runs (default 5). The goal: a frame of
# the engine takes at most twice the plain loop's (a rate ratio of 0.5 or
# more).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

if [[ "${SPRITE_FRAMES_BENCH_INSIDE:-}" != 1 ]]; then
  scripts/install-deps.sh
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
  cmake --build build/bench --target bench_window_sprite_frames
  # shellcheck disable=SC2046
  cc -O2 -o build/bench/window_sprite_frames_gl bench/window_sprite_frames_gl.c $(pkg-config --cflags --libs glfw3) -lGL
  SPRITE_FRAMES_BENCH_INSIDE=1 LIBGL_ALWAYS_SOFTWARE=1 exec scripts/desktop-session.sh "$PWD/bench/window_sprite_frames.sh" "$runs"
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

engine() {
  build/bench/bench/bench_window_sprite_frames --benchmark_format=csv 2>/dev/null | tr -d '"' |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) h[$i] = i; next } { printf "%.1f\n", $h["fps"] }'
}

engine_runs=() plain_runs=()
for _ in $(seq "$runs"); do
  engine_runs+=("$(engine)")
  plain_runs+=("$(build/bench/window_sprite_frames_gl)")
done

e=$(printf '%s\n' "${engine_runs[@]}" | median)
p=$(printf '%s\n' "${plain_runs[@]}" | median)
printf '%-30s %8.1f frames/s   (runs: %s)\n' "engine ZGLWindowSprite" "$e" "${engine_runs[*]}"
printf '%-30s %8.1f frames/s   (runs: %s)\n' "plain OpenGL loop, EGL" "$p" "${plain_runs[*]}"
awk -v e="$e" -v p="$p" 'BEGIN {
  printf "frame time engine/plain: %.2f; goal: 2.0 or less\n", p / e
}'
