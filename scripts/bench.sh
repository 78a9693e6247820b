#!/usr/bin/env bash
# Builds the optimised benchmarks and runs them (arguments go to each binary).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench
for bench in build/bench/bench/bench_*; do
  "$bench" "$@"
done
