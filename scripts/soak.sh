#!/usr/bin/env bash
# The soak run (tests/soak): the engine's long-running paths round after round
# on the optimised build, on the standard allocator and then on the engine
# heap, with resident memory bounded too; it prints each measure's value at the
# end of the warm-up and its range after.
#   scripts/soak.sh [seconds per allocator, 600 unless given] [test options]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift $(( $# > 0 ? 1 : 0 ))
scripts/install-deps.sh
cmake -S . -B build/soak -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=ON -DZORVIK_BENCH=OFF >/dev/null
cmake --build build/soak --target test_soak >&2
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for heap in 0 1; do
  echo "engine heap: $heap"
  ZORVIK_ENGINE_HEAP=$heap ZORVIK_SOAK_SECONDS=$seconds ZORVIK_SOAK_RESIDENT=1 \
    scripts/desktop-session.sh build/soak/tests/test_soak --gtest_brief=1 "$@"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
