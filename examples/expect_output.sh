#!/usr/bin/env bash
# Runs an example for its test: passes when the program ends with the status
# expected (0 unless given; so the sanitizers' checks at its exit count too)
# and a line of what it wrote (standard output and error) matches the
# pattern (grep -E).
#   expect_output.sh [--status N] PATTERN COMMAND...
set -uo pipefail
expected=0
if [[ ${1:-} == --status ]]; then
  expected=$2
  shift 2
fi
pattern=$1
shift
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [[ $status -ne $expected ]]; then
  echo "expect_output.sh: the program ended with status $status, not $expected" >&2
  exit 1
fi
if ! grep -Eq -- "$pattern" <<<"$output"; then
  echo "expect_output.sh: no line matches '$pattern'" >&2
  exit 1
fi
