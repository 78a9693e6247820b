#!/usr/bin/env bash
# Runs the OXQ image benchmarks once (release build) inside a private test desktop, so that the
# fixtures include real screenshots: lossless OXQ against libpng and lossless WebP, and lossy OXQ
# against libjpeg-turbo (per preset the PSNR-Y difference at equal file size, and decoding speed).
#   scripts/bench_oxq.sh [extra benchmark options]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_oxq_image bench_oxq_lossy >&2
cd build/bench
for bench in bench/bench_oxq_image bench/bench_oxq_lossy; do
  ../../scripts/desktop-session.sh "$bench" "$@"
done
