#!/usr/bin/env bash
# Installs the Debian packages the project needs, listed in scripts/packages/:
#
#   ./scripts/deps.sh           everything: running, building and the test command
#   ./scripts/deps.sh --build   what building (and running) needs
#   ./scripts/deps.sh --run     only what running the built or installed programs needs
#
# Uses sudo when not run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
lists=(runtime build test)
case ${1:-} in
  "") ;;
  --run) lists=(runtime) ;;
  --build) lists=(runtime build) ;;
  -h | --help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "deps.sh: unknown option $1 (--run, --build or none)" >&2; exit 2 ;;
esac
files=()
for list in "${lists[@]}"; do files+=("scripts/packages/$list.txt"); done
pkgs=$(sed -e 's/#.*//' "${files[@]}" | tr -s ' \n' '\n' | sed '/^$/d' | sort -u | tr '\n' ' ')
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
# shellcheck disable=SC2086  # the names are words
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $pkgs
