#!/usr/bin/env bash
# Installs every Debian package the project needs (listed in scripts/packages/).
set -euo pipefail
cd "$(dirname "$0")/.."
pkgs=$(sed -e 's/#.*//' scripts/packages/*.txt | tr -s ' \n' '\n' | sort -u | tr '\n' ' ')
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $pkgs
