#!/usr/bin/env bash
# The statics that change (function-local statics of inline functions,
# inline variables, static members of templates: data of vague linkage in a
# writable section) that both the engine and a program linking
# libzorvik_internal.so define, where the engine does not export its copy:
# the program then works on a copy of its own, and the two sides do not see
# each other's changes. Constants, guard variables and the unwinder's
# references are left out. Prints each such static, demangled, and fails
# when there is one.
#   inline_statics.sh NM READELF CXXFILT ENGINE_OBJECT... -- PROGRAM_OBJECT...
set -euo pipefail
nm=$1
readelf=$2
cxxfilt=$3
shift 3
engine=()
while [[ $# -gt 0 && $1 != -- ]]; do
  engine+=("$1")
  shift
done
shift
programs=("$@")

work=$(mktemp -d "${TMPDIR:-/tmp}/inline-statics.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Weak and unique objects in .data, .bss and their thread-local kinds.
changing() {
  "$nm" --format=sysv --defined-only "$@" |
    awk -F'|' '{ name = $1; class = $3; section = $7; gsub(/ /, "", name); gsub(/ /, "", class); gsub(/ /, "", section) }
               class ~ /^[Vvu]$/ && section ~ /^\.(data|bss|tdata|tbss)(\.|$)/ && section !~ /^\.data\.rel\.ro/ &&
               name !~ /^(_ZGV|DW\.ref\.)/ { print name }' |
    sort -u
}
changing "${engine[@]}" >"$work/engine"
changing "${programs[@]}" >"$work/programs"
comm -12 "$work/engine" "$work/programs" >"$work/both"
# Of those, the ones the engine does not give default visibility (which the
# dynamic linker would make one for the whole process).
"$readelf" --syms --wide "${engine[@]}" |
  awk 'NR == FNR { both[$1] = 1; next }
       ($NF in both) { for (i = 5; i < NF; i++) if ($i ~ /^(DEFAULT|PROTECTED|HIDDEN|INTERNAL)$/) { if ($i != "DEFAULT") print $NF; break } }' \
    "$work/both" - | sort -u >"$work/found"
count=$(wc -l <"$work/found")
if [[ $count -eq 0 ]]; then
  echo "no changing static of inline code is both the engine's and a program's (${#engine[@]} and ${#programs[@]} objects)"
  exit 0
fi
"$cxxfilt" <"$work/found"
echo "$count changing statics of inline code have a copy in the engine and another in a program"
exit 1
