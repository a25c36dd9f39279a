#!/usr/bin/env bash
# Runs one test with its own empty HOME and the offscreen Qt platform, and
# removes the HOME afterwards.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/korvin-test-home.XXXXXX")
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$@"
