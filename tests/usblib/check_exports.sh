#!/usr/bin/env bash
# The shared library's dynamic symbol table defines exactly the exports it
# is meant to have, nothing else: by default the twelve of korvinusb.h, or
# the names given after the library.
set -eu
lib=$1
shift
expected="CloseDevice ClosePipe ControlTransfer GetConfigurationDescriptor GetEndpointDescriptor
GetInterfaceDescriptor IsWorkingDevice OpenDevice OpenPipe ReadPipe ResetDevice ResetPipe"
if [ $# -gt 0 ]; then
  expected="$*"
fi
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort)
want=$(echo $expected | tr ' ' '\n' | sort)
if [ "$actual" != "$want" ]; then
  echo "defined dynamic symbols of $lib differ from its exports:"
  diff <(echo "$want") <(echo "$actual") || true
  exit 1
fi
echo "exactly its exports: $(echo $want)"
