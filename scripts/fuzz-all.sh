#!/usr/bin/env bash
# Runs every libFuzzer target for a while on the standard allocator and on the
# engine heap, some at a time, and writes a table of the runs:
#   scripts/fuzz-all.sh [SECONDS [JOBS [TARGET...]]]    (600 s, 4 jobs, every target)
# Each run grows build/fuzz/corpus/<target> from the seeds in fuzz/corpus/<target>;
# a crash leaves its input and log in build/fuzz/runs/. The table of this call is
# build/fuzz/runs/summary.tsv: target, allocator, seconds, executions, result.
set -uo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0"
  exit 0
fi
seconds=${1:-600}
jobs=${2:-4}
if ! [[ $seconds =~ ^[0-9]+$ && $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz-all.sh: SECONDS and JOBS are whole numbers (see --help)" >&2
  exit 2
fi
shift $(($# < 2 ? $# : 2))
for target in "$@"; do
  if [[ ! -f fuzz/$target.cpp ]]; then
    echo "fuzz-all.sh: no target '$target' (the targets are the files of fuzz/*.cpp)" >&2
    exit 2
  fi
done
scripts/fuzz.sh || exit 1
runs=build/fuzz/runs
mkdir -p "$runs"
# A table per call: an earlier call's failed run must not fail this one.
rm -f "$runs/summary.tsv"
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for source in fuzz/*.cpp; do
    targets+=("$(basename "$source" .cpp)")
  done
fi

run_one() {  # run_one TARGET ALLOCATOR
  local target=$1 allocator=$2 log heap=0 started result executions
  log="$runs/$target.$allocator.log"
  [[ $allocator == engine ]] && heap=1
  mkdir -p "build/fuzz/corpus/$target" "$runs/$target.$allocator"
  local corpus=("build/fuzz/corpus/$target")
  [[ -d "fuzz/corpus/$target" ]] && corpus+=("fuzz/corpus/$target")
  started=$(date +%s)
  if ZORVIK_ENGINE_HEAP=$heap "build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" \
      -artifact_prefix="$runs/$target.$allocator/" -print_final_stats=1 "${corpus[@]}" >"$log" 2>&1; then
    result=clean
  else
    result=FAILED
  fi
  # A log may hold the count more than once: the last one is the run's.
  executions=$(awk '/stat::number_of_executed_units:/ { n = $2 } END { print n }' "$log")
  printf '%s\t%s\t%s\t%s\t%s\n' "$target" "$allocator" "$(($(date +%s) - started))" \
    "${executions:-0}" "$result" >>"$runs/summary.tsv"
}

for target in "${targets[@]}"; do
  for allocator in standard engine; do
    while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do
      wait -n
    done
    run_one "$target" "$allocator" &
  done
done
wait
column -t -s $'\t' "$runs/summary.tsv"
! grep -q FAILED "$runs/summary.tsv"
