#!/bin/sh
# Compiler and linker launcher of scripts/unity-check.sh: a compile runs for its
# diagnostics only (-fsyntax-only) and leaves an empty object, a link leaves an
# empty output; precompiled headers are built for real, since the units that
# include them are checked as the build compiles them.
output=
previous=
compile=
for argument in "$@"; do
  [ "$previous" = "-o" ] && output=$argument
  [ "$argument" = "-c" ] && compile=1
  previous=$argument
done
case $output in
  *.gch) exec "$@" ;;
esac
if [ -n "$compile" ]; then
  "$@" -fsyntax-only || exit
fi
[ -z "$output" ] || : >"$output"
