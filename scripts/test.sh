#!/usr/bin/env bash
# Builds and runs the whole test suite: a warnings-as-errors build, an
# ASan+UBSan build, a TSan build of the threaded headless parts, a TSan build
# of the whole program for a short soak, and a short fuzzing run.  Exits
# non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
status=0

configure_build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DKORVIN_WERROR=ON "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
}

configure_build_target() {  # dir, "target...", extra cmake args...
  local dir=$1 targets
  read -ra targets <<<"$2"
  shift 2
  cmake -S "$root" -B "$dir" -G Ninja -DKORVIN_WERROR=ON "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
}

run_ctest() {  # dir, extra ctest args...
  local dir=$1; shift
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") || status=1
}

echo "== source formatting"
if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror; then
  echo "Some sources are not formatted: run clang-format -i on them."
  status=1
fi

echo "== layering"
python3 scripts/check_layers.py || status=1

mkdir -p build
echo "== release build"
configure_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest build/release -LE fuzz

echo "== address and undefined-behaviour sanitizers"
configure_build build/asan -DCMAKE_BUILD_TYPE=Debug -DKORVIN_SANITIZE=address,undefined \
  -DKORVIN_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest build/asan -LE 'fuzz|nosan'

echo "== thread sanitizer"
configure_build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIN_SANITIZE=thread \
  -DKORVIN_BUILD_GUI=OFF -DKORVIN_BUILD_BENCH=OFF -DKORVIN_UMOCKDEV_TESTS=OFF
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build/tsan -L tsan

echo "== thread sanitizer: the whole program's soak and long run"
# The GUI program under TSan, only the soak and the long run (their tests set
# TSAN_OPTIONS with tests/support/qt_tsan.supp).
configure_build_target build/tsan-gui "soak_test long_run_test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVIN_SANITIZE=thread -DKORVIN_BUILD_BENCH=OFF -DKORVIN_UMOCKDEV_TESTS=OFF
run_ctest build/tsan-gui -L 'soak-tsan|long'

if [ -d fuzz ] && ls fuzz/*/CMakeLists.txt >/dev/null 2>&1; then
  echo "== fuzzing smoke run"
  CC=clang-14 CXX=clang++-14 configure_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVIN_FUZZ=ON -DKORVIN_BUILD_GUI=OFF -DKORVIN_BUILD_TESTS=OFF -DKORVIN_BUILD_BENCH=OFF \
    -DKORVIN_UMOCKDEV_TESTS=OFF
  run_ctest build/fuzz -L fuzz
fi

exit $status
