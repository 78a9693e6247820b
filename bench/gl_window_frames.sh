#!/usr/bin/env bash
# Frames per second of an OpenGL window that only clears and swaps, the
# engine against a plain GLFW loop, by hand (not part of CI):
#   bench/gl_window_frames.sh [RUNS]
# On one private desktop (scripts/desktop-session.sh, Xvfb) with Mesa's
# software renderer and no vertical sync: a 640 x 480 ZGLWindow driven by
# UpdateWindow without pacing (bench/gl_window_frames.cpp, optimised build)
# and a GLFW window of the same size whose loop clears and swaps
# (bench/gl_window_frames_glfw.c), its context made through EGL as the
# engine's is (and, for reference, through GLX). Each figure is the median
# of RUNS runs (default 5). The goal: the engine at 0.9 of GLFW's rate or
# more.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

if [[ "${GL_FRAMES_BENCH_INSIDE:-}" != 1 ]]; then
  scripts/install-deps.sh
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
  cmake --build build/bench --target bench_gl_window_frames
  # shellcheck disable=SC2046
  cc -O2 -o build/bench/gl_window_frames_glfw bench/gl_window_frames_glfw.c $(pkg-config --cflags --libs glfw3) -lGL
  GL_FRAMES_BENCH_INSIDE=1 LIBGL_ALWAYS_SOFTWARE=1 exec scripts/desktop-session.sh "$PWD/bench/gl_window_frames.sh" "$runs"
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

engine() {
  build/bench/bench/bench_gl_window_frames --benchmark_format=csv 2>/dev/null | tr -d '"' |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) h[$i] = i; next } { printf "%.1f\n", $h["fps"] }'
}

engine_runs=() egl_runs=() glx_runs=()
for _ in $(seq "$runs"); do
  engine_runs+=("$(engine)")
  egl_runs+=("$(build/bench/gl_window_frames_glfw egl)")
  glx_runs+=("$(build/bench/gl_window_frames_glfw glx)")
done

e=$(printf '%s\n' "${engine_runs[@]}" | median)
g=$(printf '%s\n' "${egl_runs[@]}" | median)
x=$(printf '%s\n' "${glx_runs[@]}" | median)
printf '%-28s %8.1f frames/s   (runs: %s)\n' "engine ZGLWindow (EGL)" "$e" "${engine_runs[*]}"
printf '%-28s %8.1f frames/s   (runs: %s)\n' "GLFW loop, EGL context" "$g" "${egl_runs[*]}"
printf '%-28s %8.1f frames/s   (runs: %s)\n' "GLFW loop, GLX context" "$x" "${glx_runs[*]}"
awk -v e="$e" -v g="$g" -v x="$x" 'BEGIN {
  printf "ratio engine/GLFW (EGL): %.2f; engine/GLFW (GLX): %.2f; goal: 0.9 or more\n", e / g, e / x
}'
