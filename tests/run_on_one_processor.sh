#!/bin/sh
# Runs a command on one processor (the first this process may use), as
# `taskset -c 0` runs do.
set -e
cpu=$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')
exec taskset -c "$cpu" "$@"
