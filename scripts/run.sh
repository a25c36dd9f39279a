#!/usr/bin/env bash
# Builds the program and starts it on the built-in instrument simulator.
# Until the program itself is built, runs the diagnostic korvin-probe instead.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIN_BUILD_TESTS=OFF \
  -DKORVIN_BUILD_BENCH=OFF >/dev/null
cmake --build build/run -j "$(nproc)"
export KORVIN_SIMULATOR="${KORVIN_SIMULATOR:-1}"
if [ -x build/run/app/KORVIN ]; then
  exec build/run/app/KORVIN "$@"
fi
exec build/run/tools/korvin-probe "$@"
