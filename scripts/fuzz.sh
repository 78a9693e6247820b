#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, or only the one named, and runs it:
#   scripts/fuzz.sh [target [libFuzzer options...]]
# Given options only (no corpus folder), a target grows build/fuzz/corpus/<target>
# from the seeds kept in fuzz/corpus/<target>. A dictionary fuzz/<target>.dict, when
# there is one, is given to the target unless the options name another.
# The targets run on the standard allocator under the sanitizers; with
# ZORVIK_ENGINE_HEAP=1 in the environment they run on the engine heap instead
# (misuse fatal, the heap checked at exit, free memory poisoned for the sanitizer):
#   ZORVIK_ENGINE_HEAP=1 scripts/fuzz.sh xml_reader -max_total_time=600
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"
  exit 0
fi
if [[ $# -gt 0 && ! -f fuzz/$1.cpp ]]; then
  echo "fuzz.sh: no target '$1' (the targets are the files of fuzz/*.cpp)" >&2
  exit 2
fi
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DZORVIK_SANITIZE=ON -DZORVIK_FUZZ=ON -DZORVIK_TESTS=OFF -DZORVIK_BENCH=OFF >/dev/null
if [[ $# -eq 0 ]]; then
  cmake --build build/fuzz
  exit 0
fi
cmake --build build/fuzz --target "fuzz_$1"
target=$1
shift
corpus=()
named=false
dictionary=()
[[ -f "fuzz/$target.dict" ]] && dictionary=("-dict=fuzz/$target.dict")
for argument in "$@"; do
  [[ $argument == -* ]] || named=true
  [[ $argument == -dict=* ]] && dictionary=()
done
if ! $named; then
  mkdir -p "build/fuzz/corpus/$target"
  corpus=("build/fuzz/corpus/$target")
  [[ -d "fuzz/corpus/$target" ]] && corpus+=("fuzz/corpus/$target")
fi
exec "build/fuzz/fuzz/fuzz_$target" "${dictionary[@]}" "$@" "${corpus[@]}"
