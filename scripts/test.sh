#!/usr/bin/env bash
# Builds and runs the whole test suite: a warnings-as-errors build, an
# ASan+UBSan build, a ThreadSanitizer build of the threaded tests and of the
# whole program's soak and long run, a Windows cross-build with its tests
# under Wine, and a short fuzzing run.  Exits non-zero
# on any failure.  The soak runs here at a length sized to the suite's time;
# ./scripts/soak.sh runs it at full length.
#
# Environment (each optional): KORVIN_TEST_SOAK_ACTIONS, operator actions a
# soak seed in the release build (default 1000; the sanitizer builds run
# shorter seeds, README.md); KORVIN_FUZZ_SECONDS, the length of each fuzzing
# smoke run (default 10).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
# The soak's seeds mostly wait for the program's timers (about a fifth of a
# processor each): they run three to a processor.
soak_jobs=$((jobs * 3))
soak_actions=${KORVIN_TEST_SOAK_ACTIONS:-1000}
fuzz_seconds=${KORVIN_FUZZ_SECONDS:-10}
status=0
summary=()

# Line tables are enough for a failure's stack and much cheaper to build
# than full debugging information; a compiler cache is used when there is
# one (the shared precompiled headers need its sloppiness settings).
common=(-G Ninja -DKORVIN_WERROR=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
        "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_DEBUG=-g1"
        "-DCMAKE_C_FLAGS_DEBUG=-g1")
if command -v ccache >/dev/null 2>&1; then
  common+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root"
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi

phase_start=$SECONDS
phase() {  # name: ends the phase before, starts this one
  end_phase
  echo "== $1"
  phase_name=$1
  phase_start=$SECONDS
}
phase_name=""
end_phase() {
  if [ -n "$phase_name" ]; then
    summary+=("$(printf '%5d s  %s' $((SECONDS - phase_start)) "$phase_name")")
  fi
}

configure_build() {  # dir, "targets" (empty: all), extra cmake args...
  local dir=$1 targets
  read -ra targets <<<"$2"
  shift 2
  cmake -S "$root" -B "$dir" "${common[@]}" "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; return 1; }
  if [ ${#targets[@]} -eq 0 ]; then
    cmake --build "$dir" -j "$jobs"
  else
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  fi
}

run_ctest() {  # dir, jobs, extra ctest args...
  local dir=$1 n=$2
  shift 2
  (cd "$dir" && ctest --output-on-failure -j "$n" "$@") || status=1
}

phase "source formatting"
if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror; then
  echo "Some sources are not formatted: run clang-format -i on them."
  status=1
fi

phase "layering"
python3 scripts/check_layers.py || status=1

mkdir -p build
phase "release build"
configure_build build/release "" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVIN_SOAK_ACTIONS="$soak_actions"
phase "release tests"
run_ctest build/release "$jobs" -LE 'fuzz|soak'
phase "release soak"
run_ctest build/release "$soak_jobs" -L soak

phase "address and undefined-behaviour sanitizers: build"
configure_build build/asan "" -DCMAKE_BUILD_TYPE=Debug -DKORVIN_SANITIZE=address,undefined \
  -DKORVIN_BUILD_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0 UBSAN_OPTIONS=print_stacktrace=1
phase "address and undefined-behaviour sanitizers: tests"
run_ctest build/asan "$jobs" -LE 'fuzz|nosan|soak'
run_ctest build/asan "$soak_jobs" -L soak
unset ASAN_OPTIONS UBSAN_OPTIONS

# One ThreadSanitizer build for the threaded headless tests and the whole
# program's soak and long run (their tests set TSAN_OPTIONS with
# tests/support/qt_tsan.supp); it builds only what it runs.
phase "thread sanitizer: build"
configure_build build/tsan "korvin_tsan_tests soak_test" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVIN_SANITIZE=thread -DKORVIN_BUILD_BENCH=OFF -DKORVIN_UMOCKDEV_TESTS=OFF
phase "thread sanitizer: tests, soak and long run"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build/tsan "$jobs" -L tsan -LE soak
run_ctest build/tsan "$soak_jobs" -L soak-tsan

# The Windows cross-build (MinGW-w64, without the GUI) and its tests under
# Wine, in a Wine prefix of the build's own, started once here.
phase "windows: cross-build"
if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  configure_build build/windows "" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIN_BUILD_GUI=OFF -DKORVIN_BUILD_BENCH=OFF \
    -DKORVIN_UMOCKDEV_TESTS=OFF -DKORVIN_LINUX_CLI="$root/build/release/tools/cli/korvin-cli" \
    || status=1
  phase "windows: tests under wine"
  wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
  if WINEPREFIX="$root/build/windows/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
     timeout 180 "$wine" wineboot >build/windows.wineboot.log 2>&1; then
    run_ctest build/windows "$jobs"
  else
    echo "Wine cannot start here ($wine wineboot failed, build/windows.wineboot.log):"
    echo "the Windows tests under Wine are skipped; the export checks still run."
    run_ctest build/windows "$jobs" -LE wine
  fi
else
  echo "x86_64-w64-mingw32-g++-posix is missing (scripts/packages/test.txt): no Windows build."
  status=1
fi

if [ -d fuzz ] && ls fuzz/*/CMakeLists.txt >/dev/null 2>&1; then
  phase "fuzzing smoke run: build"
  CC=clang-14 CXX=clang++-14 configure_build build/fuzz korvin_fuzzers \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIN_FUZZ=ON -DKORVIN_FUZZ_SECONDS="$fuzz_seconds" \
    -DKORVIN_BUILD_GUI=OFF -DKORVIN_BUILD_TESTS=OFF -DKORVIN_BUILD_BENCH=OFF \
    -DKORVIN_UMOCKDEV_TESTS=OFF
  phase "fuzzing smoke run: $fuzz_seconds s each"
  run_ctest build/fuzz "$jobs" -L fuzz
fi
end_phase

echo "== time by phase ($jobs processors)"
printf '%s\n' "${summary[@]}"
printf '%5d s  in all\n' "$SECONDS"
exit $status
