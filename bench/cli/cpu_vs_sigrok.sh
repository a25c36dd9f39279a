#!/bin/sh
# korvin-cli record at 50 ms against sigrok-cli's demo driver acquiring one
# analog channel at 20 Hz into CSV, both in the same run side by side: each
# one's user and system time (/proc/PID/stat) over the run's wall time, in
# percent of one core, and their ratio (goal: korvin-cli <= 1 x sigrok-cli).
# Beside them runs wake_floor, a thread that only wakes at 20 Hz: what any
# reader taking one sample each 50 ms pays for the waking alone. Each one's
# wake-ups per second are shown, and korvin-cli's time thread by thread.
#
#   bench/cli/cpu_vs_sigrok.sh [KORVIN-CLI [SECONDS [WAKE-FLOOR]]]
#
# KORVIN-CLI defaults to build/release/tools/cli/korvin-cli, SECONDS to 60,
# WAKE-FLOOR to wake_floor beside it in the build (left out when missing).
# Skipped (status 77) when sigrok-cli is not installed.
set -eu
cli=${1:-build/release/tools/cli/korvin-cli}
seconds=${2:-60}
floor=${3:-$(dirname "$cli")/../../bench/cli/wake_floor}
if ! command -v sigrok-cli >/dev/null 2>&1; then
    echo "cpu_vs_sigrok: skipped, sigrok-cli is not installed" >&2
    exit 77
fi
[ -x "$cli" ] || { echo "cpu_vs_sigrok: no korvin-cli at $cli" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"

# Clock ticks of user and system time of a running process (utime + stime of
# /proc/PID/stat, whole ticks of 10 ms), and the nanoseconds on a processor
# of all its threads (/proc/PID/task/*/schedstat), the finer figure.
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }
nanos() { cat /proc/"$1"/task/*/schedstat | awk '{ n += $1 } END { printf "%d", n }'; }
# Times a thread was put on a processor, all threads together.
runs() { cat /proc/"$1"/task/*/schedstat | awk '{ n += $3 } END { printf "%d", n }'; }
# Each thread's name, nanoseconds on a processor and runs.
threads() {
    for t in /proc/"$1"/task/*; do
        printf '%s %s %s\n' "${t##*/}" "$(cat "$t/comm")" "$(cut -d' ' -f1,3 "$t/schedstat")"
    done
}

KORVIN_SIMULATOR=1 "$cli" record --interval 50 --seconds 0 -o "$work/korvin.csv" \
    </dev/null >/dev/null 2>"$work/korvin.err" &
korvin=$!
sigrok-cli --driver demo --channels A0 --config samplerate=20 -O csv --samples $((20 * (seconds + 10))) \
    </dev/null >"$work/sigrok.csv" 2>"$work/sigrok.err" &
sigrok=$!
wake=
if [ -x "$floor" ]; then
    "$floor" 50 </dev/null >/dev/null 2>&1 &
    wake=$!
fi
sleep 1
k0=$(ticks $korvin) s0=$(ticks $sigrok) kn0=$(nanos $korvin) sn0=$(nanos $sigrok)
kr0=$(runs $korvin) sr0=$(runs $sigrok)
threads $korvin >"$work/threads0"
[ -z "$wake" ] || { fn0=$(nanos $wake) fr0=$(runs $wake); }
sleep "$seconds"
k1=$(ticks $korvin) s1=$(ticks $sigrok) kn1=$(nanos $korvin) sn1=$(nanos $sigrok)
kr1=$(runs $korvin) sr1=$(runs $sigrok)
threads $korvin >"$work/threads1"
[ -z "$wake" ] || { fn1=$(nanos $wake) fr1=$(runs $wake); }
kill -TERM $korvin $sigrok $wake
wait $korvin || true
wait $sigrok || true
[ -z "$wake" ] || wait $wake || true
hz=$(getconf CLK_TCK)
awk -v k="$((k1 - k0))" -v s="$((s1 - s0))" -v kn="$((kn1 - kn0))" -v sn="$((sn1 - sn0))" \
    -v hz="$hz" -v t="$seconds" 'BEGIN {
    kp = 100 * k / hz / t; sp = 100 * s / hz / t
    knp = 100 * kn / 1e9 / t; snp = 100 * sn / 1e9 / t
    printf "korvin-cli record --interval 50: %.3f %% of a core (%d ticks in %d s), %.3f %% on the processor\n", kp, k, t, knp
    printf "sigrok-cli demo, 1 analog, 20 Hz: %.3f %% of a core (%d ticks in %d s), %.3f %% on the processor\n", sp, s, t, snp
    if (s > 0) printf "ratio by ticks: %.2f x\n", k / s; else print "ratio by ticks: sigrok-cli took no tick"
    if (sn > 0) printf "ratio on the processor: %.2f x\n", kn / sn
}'
awk -v kr="$((kr1 - kr0))" -v sr="$((sr1 - sr0))" -v t="$seconds" 'BEGIN {
    printf "wake-ups: korvin-cli %.1f/s, sigrok-cli %.1f/s\n", kr / t, sr / t
}'
echo "korvin-cli by thread:"
join "$work/threads0" "$work/threads1" | awk -v t="$seconds" '{
    printf "  %-7s %-15s %7.1f us/s %5.1f wake-ups/s\n", $1, $2, ($6 - $3) / 1000 / t, ($7 - $4) / t
}'
if [ -n "$wake" ]; then
    awk -v fn="$((fn1 - fn0))" -v fr="$((fr1 - fr0))" -v sn="$((sn1 - sn0))" -v t="$seconds" 'BEGIN {
        printf "wake_floor, a bare wait to each 50 ms: %.3f %% on the processor, %.1f wake-ups/s", 100 * fn / 1e9 / t, fr / t
        if (sn > 0) printf " (%.2f x sigrok-cli)", fn / sn
        printf "\n"
    }'
fi
