#!/usr/bin/env bash
# Builds the sanitizer build with every test and runs them all; prints the time
# of each step on a line of its own ("build time: 81.2 s").
set -euo pipefail
cd "$(dirname "$0")/.."
timed() {
  local label=$1 start=$EPOCHREALTIME status=0
  shift
  "$@" || status=$?
  awk -v l="$label" -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%s time: %.1f s\n", l, e - s }'
  return $status
}
quiet() { "$@" >/dev/null; }
scripts/install-deps.sh
timed configure quiet cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DZORVIK_SANITIZE=ON -DZORVIK_TESTS=ON -DZORVIK_BENCH=ON
# Every folder as one unit, for diagnostics only: names that two files of a
# folder cannot share fail now, not when a later file regroups the units.
timed "unity check" scripts/unity-check.sh
timed build cmake --build build/test
# The compiler's sanitizer runtime takes a dynamic thread-local block that
# happens to start 16 bytes into a page for one with an old glibc header and
# reads the words before it as a range: the leak check at exit then crashes
# now and then in processes whose libraries (the GL drivers, the toolkit) make
# such blocks. Not following those blocks only leaves out roots that no
# pointer of ours lives in.
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Inside one private test desktop: tests that need a display or sound find them through the environment.
timed test scripts/desktop-session.sh ctest --test-dir build/test --output-on-failure -j"$(nproc)" "$@"
# Again on the engine heap: the sanitizers cannot see inside its pages, so its
# own checks (misuse fatal, a full check at every Finalize and at exit) catch
# what only its layout shows.
ZORVIK_ENGINE_HEAP=1 timed "engine heap test" scripts/desktop-session.sh ctest --test-dir build/test --output-on-failure -j"$(nproc)" "$@"
