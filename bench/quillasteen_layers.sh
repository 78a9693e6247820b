#!/usr/bin/env bash
# Frame rate of a message script's 200 moving image layers against an SDL2
# program drawing 200 moving textured quads of the same image, by hand (not
# part of CI):
#   bench/quillasteen_layers.sh [RUNS]
# On one private desktop (scripts/desktop-session.sh, Xvfb) with Mesa's
# software renderer (llvmpipe) and no vertical sync: the graphics
# processor's layers under a 640 x 480 ZGLWindowSprite
# (bench/quillasteen_layers.cpp, optimised build) and SDL2's OpenGL renderer
# in a window of the same size (bench/quillasteen_layers_sdl.c), each
# without pacing and paced to 60 frames a second, and the processor time
# of all threads a frame without pacing (which a busy machine moves less
# than the frame rate). Each figure is the median of RUNS runs (default 5).
# The goal: a frame of the engine takes at most twice SDL2's, and the paced
# loop holds 60 frames a second.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

if [[ "${LAYERS_BENCH_INSIDE:-}" != 1 ]]; then
  scripts/install-deps.sh
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
  cmake --build build/bench --target bench_quillasteen_layers
  # shellcheck disable=SC2046
  cc -O2 -o build/bench/quillasteen_layers_sdl bench/quillasteen_layers_sdl.c $(pkg-config --cflags --libs sdl2)
  LAYERS_BENCH_INSIDE=1 LIBGL_ALWAYS_SOFTWARE=1 exec scripts/desktop-session.sh "$PWD/bench/quillasteen_layers.sh" "$runs"
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

engine() {  # "fps cpu_ms paced_fps" of one run
  build/bench/bench/bench_quillasteen_layers --benchmark_format=csv 2>/dev/null | tr -d '"' |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) h[$i] = i; next }
             { printf "%.1f %.2f %.1f\n", $h["fps"], $h["cpu_ms"], $h["paced_fps"] }'
}

engine_runs=() engine_cpu=() engine_paced=() sdl_runs=() sdl_cpu=() sdl_paced=()
for _ in $(seq "$runs"); do
  read -r fps cpu paced < <(engine)
  engine_runs+=("$fps") engine_cpu+=("$cpu") engine_paced+=("$paced")
  read -r fps cpu paced < <(build/bench/quillasteen_layers_sdl)
  sdl_runs+=("$fps") sdl_cpu+=("$cpu") sdl_paced+=("$paced")
done

e=$(printf '%s\n' "${engine_runs[@]}" | median)
ep=$(printf '%s\n' "${engine_paced[@]}" | median)
s=$(printf '%s\n' "${sdl_runs[@]}" | median)
sp=$(printf '%s\n' "${sdl_paced[@]}" | median)
ec=$(printf '%s\n' "${engine_cpu[@]}" | median)
sc=$(printf '%s\n' "${sdl_cpu[@]}" | median)
printf '%-28s %8.1f frames/s, %6.2f ms processor a frame, paced %5.1f   (runs: %s)\n' "engine layers" "$e" "$ec" "$ep" "${engine_runs[*]}"
printf '%-28s %8.1f frames/s, %6.2f ms processor a frame, paced %5.1f   (runs: %s)\n' "SDL2 OpenGL renderer" "$s" "$sc" "$sp" "${sdl_runs[*]}"
awk -v e="$e" -v s="$s" -v ep="$ep" -v ec="$ec" -v sc="$sc" 'BEGIN {
  printf "frame time engine/SDL2: %.2f (processor time a frame: %.2f); goal: 2.0 or less, and 60 frames a second held paced (%.1f)\n", s / e, ec / sc, ep
}'
