#!/usr/bin/env bash
# Loading the library writes its banner line to standard output, and only
# that; the program given prints nothing of its own.
set -eu
out=$("$1"; echo x)
if [ "$out" != $'HOSTBRIDGE 20031222 b\nx' ]; then
  printf 'unexpected output: %q\n' "$out"
  exit 1
fi
echo "banner ok"
