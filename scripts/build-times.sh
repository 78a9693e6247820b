#!/usr/bin/env bash
# Measures what CI pays: `.ci/run` on a fresh copy of this checkout, pinned to
# the given processors, ccache off. Prints, for each run, the configure, build
# and test times that scripts/test.sh reports, the processor time and the load
# average; then their medians, the seconds per thousand lines of C++ (engine
# and tests), the size of the build folder, the time to rebuild after
# touching one engine source, the slowest compile and link steps and the
# headers most translation units include.
#   scripts/build-times.sh [processors (0,1)] [runs (3)] [touched source]
set -euo pipefail
cd "$(dirname "$0")/.."
cpus=${1:-0,1}
runs=${2:-3}
touched=${3:-common/system/s_string.cpp}
top=15

work=$(mktemp -d "${TMPDIR:-/tmp}/zorvik-build-times.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The tracked files and the new ones git does not ignore: a fresh clone of the
# working tree as it stands.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar -xf - -C "$work"

lines() {
  local folder
  for folder in "$@"; do
    if [[ -d $folder ]]; then find "$folder" -name "*.cpp" -o -name "*.h"; fi
  done | xargs cat | wc -l
}
engine_lines=$(lines common linux opengl)
test_lines=$(lines tests)
kloc=$(awk -v n=$((engine_lines + test_lines)) 'BEGIN { printf "%.1f", n / 1000 }')

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
field() { awk -v key="$1 time:" 'index($0, key) == 1 { print $(NF - 1) }' "$2"; }

export CCACHE_DISABLE=1
processors=$(taskset -c "$cpus" nproc)
echo "C++: engine $engine_lines lines, tests $test_lines lines ($kloc thousand); processors $cpus"
: >"$work/times"
for ((run = 1; run <= runs; run++)); do
  rm -rf "$work/build"
  before=$(load)
  status=0
  # Processor time (user and system, every child included) depends far less
  # on what else the machine runs than the wall time does.
  TIMEFORMAT='%U %S'
  { time taskset -c "$cpus" "$work/.ci/run" >"$work/run.log" 2>&1 || status=$?; } 2>"$work/cpu"
  cpu=$(awk '{ printf "%.1f", $1 + $2 }' "$work/cpu")
  configure=$(field configure "$work/run.log")
  build=$(field build "$work/run.log")
  if [[ -z $build ]] || ! grep -q "^build time:" "$work/run.log" || grep -q "^FAILED: " "$work/run.log"; then
    tail -n 40 "$work/run.log"
    echo "run $run: the build failed"
    exit 1
  fi
  check=$(field "unity check" "$work/run.log")
  tests=$(awk '/^(.* )?test time: / { s += $(NF - 1) } END { print s }' "$work/run.log")
  total=$(awk -v a="$configure" -v b="${check:-0}" -v c="$build" -v d="$tests" 'BEGIN { print a + b + c + d }')
  summary="configure $configure s, unity check ${check:-0} s, build $build s, tests $tests s, total $total s"
  summary+=", processor time $cpu s (load before $before, after $(load))"
  if [[ $status -ne 0 ]]; then
    # A test that failed ends the suite early: the run's times are not counted.
    echo "run $run: tests FAILED ($(grep -E '^\[  FAILED  \] [^ ]+$' "$work/run.log" | cut -c14- | sort -u | tr '\n' ' ')); $summary"
    continue
  fi
  echo "$configure ${check:-0} $build $tests $total $cpu" >>"$work/times"
  echo "run $run: $summary"
done
[[ -s $work/times ]] || { echo "no run passed"; exit 1; }

for column in 1 2 3 4 5 6; do
  eval "m$column=$(cut -d' ' -f$column "$work/times" | median)"
done
echo "median: configure $m1 s, unity check $m2 s, build $m3 s, tests $m4 s, total $m5 s, processor time $m6 s"
awk -v t="$m5" -v k="$kloc" 'BEGIN { printf "median total per thousand lines: %.2f s\n", t / k }'
# What the processors given would take if they were the run's alone: its
# processor time spread over them (a lower bound: the run is not parallel
# throughout).
awk -v c="$m6" -v k="$kloc" -v n="$processors" \
  'BEGIN { printf "median processor time per thousand lines over %d processors: %.2f s\n", n, c / n / k }'

log=$work/build/test/.ninja_log
# awk, not head: reading everything keeps a pipe from breaking under pipefail.
first() { awk -v n="$top" 'NR <= n'; }
# What the clean build leaves on disk, its largest folders first.
echo
echo "size of the last clean build: $(du -sh "$work/build/test" | cut -f1)"
du -sh "$work/build/test"/* | sort -rh | first
echo
echo "slowest steps of the last clean build (s):"
awk -F'\t' 'NR > 1 { printf "%7.1f  %s\n", ($2 - $1) / 1000, $4 }' "$log" | sort -rn | first
awk -F'\t' 'NR > 1 && $4 !~ /\.o$/ { n++; s += $2 - $1 } NR > 1 && $4 ~ /\.o$/ { c++; t += $2 - $1 }
  END { printf "compile steps %d, %.1f s together; link and other steps %d, %.1f s together\n", c, t / 1000, n, s / 1000 }' "$log"

# How many objects include each header, from the dependencies ninja recorded.
ninja -C "$work/build/test" -t deps 2>/dev/null |
  awk '/^ +[^ ]/ { sub(/^ +/, ""); n[$0]++ } END { for (h in n) printf "%5d  %s\n", n[h], h }' |
  sed "s|$work/||" | sort -rn >"$work/headers"
echo
echo "engine and test headers included by the most objects:"
grep -E '  (common|linux|opengl|tests)/' "$work/headers" | first
echo
echo "system headers included by the most objects:"
grep -vE '  (common|linux|opengl|tests|build)/|stdc-predef' "$work/headers" | first

echo
touch "$work/$touched"
before=$(load)
start=$EPOCHREALTIME
taskset -c "$cpus" cmake --build "$work/build/test" >/dev/null
awk -v s="$start" -v e="$EPOCHREALTIME" -v f="$touched" -v l="$before" \
  'BEGIN { printf "rebuild after touching %s: %.1f s (load %s)\n", f, e - s, l }'
