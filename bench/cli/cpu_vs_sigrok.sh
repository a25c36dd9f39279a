#!/bin/sh
# korvin-cli record at 50 ms against sigrok-cli's demo driver acquiring one
# analog channel at 20 Hz into CSV, both in the same run side by side: each
# one's user and system time (/proc/PID/stat) over the run's wall time, in
# percent of one core, and their ratio (goal: korvin-cli <= 1 x sigrok-cli).
#
#   bench/cli/cpu_vs_sigrok.sh [KORVIN-CLI [SECONDS]]
#
# KORVIN-CLI defaults to build/release/tools/cli/korvin-cli, SECONDS to 60.
# Skipped (status 77) when sigrok-cli is not installed.
set -eu
cli=${1:-build/release/tools/cli/korvin-cli}
seconds=${2:-60}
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

KORVIN_SIMULATOR=1 "$cli" record --interval 50 --seconds 0 -o "$work/korvin.csv" \
    </dev/null >/dev/null 2>"$work/korvin.err" &
korvin=$!
sigrok-cli --driver demo --channels A0 --config samplerate=20 -O csv --samples $((20 * (seconds + 10))) \
    </dev/null >"$work/sigrok.csv" 2>"$work/sigrok.err" &
sigrok=$!
sleep 1
k0=$(ticks $korvin) s0=$(ticks $sigrok) kn0=$(nanos $korvin) sn0=$(nanos $sigrok)
sleep "$seconds"
k1=$(ticks $korvin) s1=$(ticks $sigrok) kn1=$(nanos $korvin) sn1=$(nanos $sigrok)
kill -TERM $korvin $sigrok
wait $korvin || true
wait $sigrok || true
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
