#!/usr/bin/env bash
# The window's frame loop against a plain SDL2 loop, by hand (not part of CI):
#   bench/window_frames.sh [RUNS]
# On one private desktop (scripts/desktop-session.sh, Xvfb): the mean interval
# between frame starts and its standard deviation (the jitter) over 600
# frames at 60 frames per second, for the engine's frame loop
# (bench_window_frames, optimised build) and for an SDL2 loop paced with
# SDL_Delay (bench/window_frames_sdl.c). Each figure is the median of RUNS
# runs (default 5). The goal: the engine's jitter at most 1.5 times SDL2's
# plus 0.5 ms, its mean within 2 % of 16.67 ms.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

if [[ "${FRAMES_BENCH_INSIDE:-}" != 1 ]]; then
  scripts/install-deps.sh
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
  cmake --build build/bench --target bench_window_frames
  # shellcheck disable=SC2046
  cc -O2 -o build/bench/window_frames_sdl bench/window_frames_sdl.c $(pkg-config --cflags --libs sdl2) -lm
  FRAMES_BENCH_INSIDE=1 exec scripts/desktop-session.sh "$PWD/bench/window_frames.sh" "$runs"
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

engine() {  # "mean jitter" of one run of the engine's loop
  build/bench/bench/bench_window_frames --benchmark_format=csv 2>/dev/null | tr -d '"' |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) h[$i] = i; next } { printf "%.3f %.3f\n", $h["mean_ms"], $h["jitter_ms"] }'
}

sdl() { build/bench/window_frames_sdl; }

engine_means=() engine_jitters=() sdl_means=() sdl_jitters=()
for _ in $(seq "$runs"); do
  read -r mean jitter < <(engine)
  engine_means+=("$mean") engine_jitters+=("$jitter")
  read -r mean jitter < <(sdl)
  sdl_means+=("$mean") sdl_jitters+=("$jitter")
done

em=$(printf '%s\n' "${engine_means[@]}" | median)
ej=$(printf '%s\n' "${engine_jitters[@]}" | median)
sm=$(printf '%s\n' "${sdl_means[@]}" | median)
sj=$(printf '%s\n' "${sdl_jitters[@]}" | median)
printf '%-26s mean %7.3f ms   jitter %6.3f ms   (jitter runs: %s)\n' "engine frame loop" "$em" "$ej" "${engine_jitters[*]}"
printf '%-26s mean %7.3f ms   jitter %6.3f ms   (jitter runs: %s)\n' "SDL2, SDL_Delay-paced" "$sm" "$sj" "${sdl_jitters[*]}"
awk -v em="$em" -v ej="$ej" -v sj="$sj" 'BEGIN {
  printf "jitter ratio engine/SDL2: %.2f; goal: jitter <= %.3f ms (1.5 x SDL2 + 0.5), mean within 2%% of 16.667 ms (%+.2f%%)\n",
    ej / sj, 1.5 * sj + 0.5, (em / (1000 / 60) - 1) * 100
}'
