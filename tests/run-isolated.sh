#!/usr/bin/env bash
# Runs one test with its own empty HOME and XDG folders and the offscreen Qt
# platform, and removes them afterwards.  A test that passed but skipped
# some of its cases (GoogleTest's "[  SKIPPED ]") ends with status 77, which
# CTest shows as skipped (cmake/KorvinTesting.cmake), so a skip is never
# counted as a pass without a word.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/korvin-test-home.XXXXXX")
out=$(mktemp "${TMPDIR:-/tmp}/korvin-test-output.XXXXXX")
trap 'rm -rf "$home" "$out"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run"
# Nothing of the developer's desktop session reaches a test.
unset XDG_DATA_DIRS XDG_CONFIG_DIRS DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY \
  SESSION_MANAGER XAUTHORITY
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" \
  "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$@" > >(tee "$out") 2>&1
status=$?
wait
if [ "$status" -eq 0 ] && grep -q '^\[  SKIPPED \]' "$out" 2>/dev/null; then
  exit 77
fi
exit "$status"
