#!/bin/sh
# compare_cli.sh WINE KORVIN-CLI.EXE KORVIN-CLI FOLDER: korvin-cli.exe under
# Wine and korvin-cli on Linux, both on the simulator, write the same files:
# status --json, download std and ave, and a recording, whose only
# difference may be its start and stop (the PC's clock when each ran).
set -u
wine=$1
exe=$2
linux=$3
dir=$4
rm -rf "$dir" && mkdir -p "$dir/home" || exit 1
cd "$dir" || exit 1
export KORVIN_SIMULATOR=1
status=0
run_both() {  # name, arguments...: runs both, each with its own output file
  name=$1
  shift
  "$wine" "$exe" "$@" -o "win-$name.csv" || { echo "korvin-cli.exe $* failed"; status=1; }
  HOME="$dir/home" "$linux" "$@" -o "linux-$name.csv" || { echo "korvin-cli $* failed"; status=1; }
}
"$wine" "$exe" status --json >win-status.json || { echo "korvin-cli.exe status failed"; status=1; }
HOME="$dir/home" "$linux" status --json >linux-status.json || status=1
run_both std download std
run_both ave download ave
# A fixed number of samples: a time limit would end each run where its
# machine happened to be.
run_both run record --interval 50 --samples 30 --seconds 0
for f in status.json std.csv ave.csv; do
  if cmp -s "win-$f" "linux-$f"; then
    echo "$f: the same $(wc -c <"linux-$f") bytes"
  else
    echo "$f differs:"; diff "win-$f" "linux-$f" | head -20; status=1
  fi
done
# The recording: line 2 holds the start and stop, the rest must be the same.
cr=$(printf '\r')
stamp="^[0-9][0-9]/[0-9][0-9]/[0-9]{4} [0-9:]{8},[0-9][0-9]/[0-9][0-9]/[0-9]{4} [0-9:]{8},\"RPM\",50$cr\$"
for f in win-run.csv linux-run.csv; do
  sed -n 2p "$f" | grep -Eq "$stamp" || { echo "$f: no start and stop on line 2"; status=1; }
done
if
  [ "$(sed 2d win-run.csv | od -An -tx1)" = "$(sed 2d linux-run.csv | od -An -tx1)" ]; then
  echo "run.csv: the same $(wc -l <linux-run.csv) lines but the start and stop"
  [ "$(wc -l <linux-run.csv)" -eq 34 ] || { echo "run.csv: not 30 records"; status=1; }
else
  echo "run.csv differs:"; diff win-run.csv linux-run.csv | head -20; status=1
fi
grep -q "$cr\$" linux-std.csv || { echo "std.csv has no CR LF line ends"; status=1; }
exit $status
