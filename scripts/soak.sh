#!/usr/bin/env bash
# The full-length soak: the whole program on the simulated instrument under
# a seeded random operator (tests/soak/), every seed a process of its own,
# several side by side.  Run it before pushing a change to the link, the
# store, the files, the windows or start-up (CONTRIBUTING.md).
#
#   ./scripts/soak.sh [--seeds FIRST-LAST] [--actions N] [--unplugs N]
#                     [--jobs N] [--tsan]
#
# Defaults: seeds 1-20, 10000 operator actions and a tenth as many unplugs
# a seed, three seeds to a processor side by side; --tsan runs them in the
# ThreadSanitizer build of the whole program (build/tsan).  Builds what it
# needs first.  Each seed's output is in build/soak-logs/seed-<n>.log; a
# failing seed prints its shortest failing list of steps there.  Exits 0 when
# every seed passed, 1 when one failed, 2 on a wrong option.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seeds=1-20
actions=10000
unplugs=""
jobs=$(($(nproc) * 3))
tsan=0
usage() {
  sed -n '7,8p' "$0" | sed 's/^# //' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case $1 in
    --seeds) seeds=${2:?}; shift 2 ;;
    --seeds=*) seeds=${1#*=}; shift ;;
    --actions) actions=${2:?}; shift 2 ;;
    --actions=*) actions=${1#*=}; shift ;;
    --unplugs) unplugs=${2:?}; shift 2 ;;
    --unplugs=*) unplugs=${1#*=}; shift ;;
    --jobs) jobs=${2:?}; shift 2 ;;
    --jobs=*) jobs=${1#*=}; shift ;;
    --tsan) tsan=1; shift ;;
    -h | --help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "soak.sh: unknown option $1" >&2; usage ;;
  esac
done
number='^[0-9]+$'
if ! [[ $seeds =~ ^[0-9]+(-[0-9]+)?$ && $actions =~ $number && $jobs =~ $number ]] ||
   { [ -n "$unplugs" ] && ! [[ $unplugs =~ $number ]]; } || [ "$jobs" -lt 1 ]; then
  echo "soak.sh: --seeds takes N or FIRST-LAST, --actions, --unplugs and --jobs a number" >&2
  usage
fi
first=${seeds%-*}
last=${seeds#*-}
[ -n "$unplugs" ] || unplugs=$((actions / 10))

export KORVIN_SIMULATOR=1 TZ=UTC KORVIN_SOAK_ANSWER_MS=5000
if [ $tsan -eq 1 ]; then
  dir=build/tsan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVIN_SANITIZE=thread \
    -DKORVIN_BUILD_BENCH=OFF -DKORVIN_UMOCKDEV_TESTS=OFF >/dev/null
  export TSAN_OPTIONS="suppressions=$root/tests/support/qt_tsan.supp:halt_on_error=1:second_deadlock_stack=1"
else
  dir=build/release
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" --target soak_test
logs=$root/build/soak-logs
mkdir -p "$logs"

echo "soak: seeds $first-$last, $actions operator actions and $unplugs unplugs each," \
  "$jobs side by side ($dir)"
start=$SECONDS
run_seed() {
  local seed=$1 log=$logs/seed-$1.log rc=0
  "$root/tests/run-isolated.sh" "$root/$dir/tests/soak/soak_test" \
    --gtest_filter=Soak.RandomSeeds --seeds="$seed" --actions="$actions" \
    --unplugs="$unplugs" >"$log" 2>&1 || rc=$?
  grep -h '^soak seed' "$log" || true
  if [ $rc -ne 0 ]; then
    echo "soak seed $seed: FAILED (exit $rc; see $log)"
    return 1
  fi
}
export -f run_seed
export root dir logs actions unplugs
failed=0
seq "$first" "$last" | xargs -P "$jobs" -I{} bash -c 'run_seed {}' || failed=1
echo "soak: $((SECONDS - start)) s"
if [ $failed -ne 0 ]; then
  echo "soak: a seed failed: its log has the shortest failing list of steps to keep" \
    "in tests/soak/soak_test.cpp"
  exit 1
fi
echo "soak: every seed passed"
