#!/usr/bin/env bash
# Builds the optimised program and runs it on its embedded defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=OFF >/dev/null
cmake --build build/release --target brimsol-server
exec build/release/brimsol-server "$@"
