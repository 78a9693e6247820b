#!/usr/bin/env bash
# Writes the version script of libzorvik.so: global, the names that the
# engine's objects define with default visibility (those marked ZORVIK_API,
# and what the compiler gives their visibility); local, everything else.
# The objects are read rather than a library linked from them: a linker may
# show names of thread-local storage as default in a library's table whatever
# the objects said.
#   interface_exports.sh READELF OUTPUT OBJECT...
set -euo pipefail
readelf=$1
output=$2
shift 2
# Empty objects (what the unity check's launcher leaves) define nothing.
objects=()
for object in "$@"; do
  [[ -s $object ]] && objects+=("$object")
done
{
  echo "{"
  echo "  global:"
  # Each symbol row: the name is the last field, the visibility the first
  # of the four words, the section index the field after it; a binding
  # readelf cannot name takes more than one field.
  [[ ${#objects[@]} -eq 0 ]] || "$readelf" --syms --wide "${objects[@]}" |
    awk '{ vis = ""; for (i = 5; i < NF; i++) if ($i ~ /^(DEFAULT|PROTECTED|HIDDEN|INTERNAL)$/) { vis = $i; ndx = $(i + 1); break } }
         vis == "DEFAULT" && ndx != "UND" && $5 != "LOCAL" { print "    " $NF ";" }' |
    sort -u
  echo "  local: *;"
  echo "};"
} >"$output.new"
mv "$output.new" "$output"
