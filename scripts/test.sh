#!/usr/bin/env bash
# Builds the sanitizer build with every test and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-O1 -g" \
  -DZORVIK_SANITIZE=ON -DZORVIK_TESTS=ON -DZORVIK_BENCH=ON >/dev/null
cmake --build build/test
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# Inside one private test desktop: tests that need a display or sound find them through the environment.
scripts/desktop-session.sh ctest --test-dir build/test --output-on-failure -j"$(nproc)" "$@"
# Again on the engine heap: the sanitizers cannot see inside its pages, so its
# own checks (misuse fatal, a full check at every Finalize and at exit) catch
# what only its layout shows.
ZORVIK_ENGINE_HEAP=1 scripts/desktop-session.sh ctest --test-dir build/test --output-on-failure -j"$(nproc)" "$@"
