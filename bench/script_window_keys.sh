#!/usr/bin/env bash
# From an XTest key press to a script window's key handler, against the same
# press reaching a plain Xlib client, by hand (not part of CI):
#   bench/script_window_keys.sh [BUILD_DIR]
# On one private desktop (scripts/desktop-session.sh, Xvfb): the median and
# 95th percentile over 1,000 presses each (bench/script_window_keys.cpp).
# BUILD_DIR defaults to an optimised build in build/bench. The goal: the
# script handler's median at most 2 ms above the Xlib client's.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}

if [[ "${KEYS_BENCH_INSIDE:-}" != 1 ]]; then
  if [[ $build == build/bench ]]; then
    scripts/install-deps.sh
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
  fi
  ninja -C "$build" -j4 bench_script_window_keys
  KEYS_BENCH_INSIDE=1 exec scripts/desktop-session.sh "$PWD/bench/script_window_keys.sh" "$build"
fi

"$build/bench/bench_script_window_keys" --benchmark_format=console
