#!/usr/bin/env bash
# Instructions each script JIT workload takes, counted by callgrind on the
# optimised benchmark (bench/script_jit.cpp), which do not move with the
# machine's load: per run, inside the shell's Execute alone (so building the
# machine, translating and writing the input data do not count; three runs
# less one, halved, so the run that finds the expected result does not
# either), for the interpreter and both code generators, and the
# interpreter's count over each generator's.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVIK_TESTS=OFF -DZORVIK_BENCH=ON >/dev/null
cmake --build build/bench --target bench_script_jit >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
count() {  # workload way runs
  valgrind --tool=callgrind --smc-check=all --callgrind-out-file="$work/out" \
    '--toggle-collect=ZorvikTest::ScriptTestShell::Execute()' \
    build/bench/bench/bench_script_jit "--runs=$1,$2,$3" >/dev/null 2>"$work/log"
  awk '/^totals:/ { print $2 }' "$work/out"
}
printf '%-8s %14s %14s %14s %10s %10s\n' workload interpreter generic sse2 'i/generic' 'i/sse2'
for workload in nbody fib sum string packed matrix powers; do
  declare -A per=()
  for way in interpreter generic sse2; do
    one=$(count "$workload" "$way" 1)
    three=$(count "$workload" "$way" 3)
    per[$way]=$(((three - one) / 2))
  done
  awk -v w="$workload" -v i="${per[interpreter]}" -v g="${per[generic]}" -v s="${per[sse2]}" \
    'BEGIN { printf "%-8s %14d %14d %14d %10.2f %10.2f\n", w, i, g, s, i / g, i / s }'
done
