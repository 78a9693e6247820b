#!/usr/bin/env bash
# The names that libzorvik.so hides but that code a host compiles from the
# public headers reaches: each is a link error waiting for the host that calls
# that code. The objects are compiled from those headers with every inline
# function kept (-fkeep-inline-functions) and one section per function; a name
# counts when the engine defines it (libzorvik_internal.so exports every name
# of the engine), libzorvik.so does not export it and no object defines it
# itself. Prints "function reaches name" for each, demangled, and fails when
# there is one.
#   hidden_reach.sh NM READELF CXXFILT INTERFACE_LIBRARY ENGINE_LIBRARY OBJECT...
set -euo pipefail
nm=$1
readelf=$2
cxxfilt=$3
interface=$4
engine=$5
shift 5

work=$(mktemp -d "${TMPDIR:-/tmp}/hidden-reach.XXXXXX")
trap 'rm -rf "$work"' EXIT
names() { "$nm" "$@" | awk 'NF >= 2 { print $NF }' | sort -u; }
names -D --defined-only "$interface" >"$work/interface"
names -D --defined-only "$engine" >"$work/engine"
names --defined-only "$@" >"$work/own"
# Hidden: the engine's names the interface leaves out, less those the objects
# define themselves (their own copies of templates and inline functions).
comm -23 "$work/engine" "$work/interface" | comm -23 - "$work/own" >"$work/hidden"

# Every relocation of every section, as "unit section symbol": a section of
# code is named after its function (.text.<name>), the unit after the object.
for object in "$@"; do
  unit=$(basename "$object")
  "$readelf" --relocs --wide "$object" |
    awk -v unit="${unit%%.*}" '/^Relocation section / { section = $3; gsub(/^'\''\.rela?|'\''$/, "", section); next }
         NF >= 5 && $1 ~ /^[0-9a-f]+$/ { print unit, section, $5 }'
done | sort -u >"$work/relocations"

awk 'NR == FNR { hidden[$1] = 1; next } $3 in hidden { print }' "$work/hidden" "$work/relocations" >"$work/reaches"

count=$(wc -l <"$work/reaches")
if [[ $count -eq 0 ]]; then
  echo "no public header reaches a name that libzorvik.so hides ($# objects)"
  exit 0
fi
while read -r unit section name; do
  if [[ $section == .text.* ]]; then
    from=$(echo "${section#.text.}" | "$cxxfilt")
  else
    from="data in $section"
  fi
  echo "$unit: $from reaches $(echo "$name" | "$cxxfilt")"
done <"$work/reaches"
echo "$count reaches of hidden names from the public headers"
exit 1
