#!/usr/bin/env bash
# Builds the libFuzzer targets with clang; runs one when named:
#   scripts/fuzz.sh [target [libFuzzer options...]]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DZORVIK_SANITIZE=ON -DZORVIK_FUZZ=ON -DZORVIK_TESTS=OFF -DZORVIK_BENCH=OFF >/dev/null
cmake --build build/fuzz
if [[ $# -gt 0 ]]; then
  target=$1
  shift
  exec "build/fuzz/fuzz/fuzz_$target" "$@"
fi
