#!/usr/bin/env bash
# Compiles every source folder as one unity unit, for diagnostics only: two
# files of a folder that cannot share a unit (a file-local name defined twice,
# a using that hides another file's name) fail here when they are written, not
# later, when a new file regroups the folder's units and brings them together.
# Nothing is linked; a minute or two on two processors.
set -euo pipefail
cd "$(dirname "$0")/.."
launcher=$PWD/cmake/syntax_only.sh
cmake -S . -B build/unity-check -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DZORVIK_SANITIZE=ON -DZORVIK_TESTS=ON -DZORVIK_BENCH=OFF -DZORVIK_UNITY=ON -DZORVIK_UNITY_FILES=100000 \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_LINKER_LAUNCHER="$launcher" \
  -DCMAKE_C_LINKER_LAUNCHER="$launcher" >/dev/null
ninja -C build/unity-check --quiet "$@"
