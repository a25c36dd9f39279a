#!/usr/bin/env bash
# The shared library's dynamic symbol table defines exactly the twelve
# exports of korvinusb.h, nothing else.
set -eu
lib=$1
expected="CloseDevice ClosePipe ControlTransfer GetConfigurationDescriptor GetEndpointDescriptor
GetInterfaceDescriptor IsWorkingDevice OpenDevice OpenPipe ReadPipe ResetDevice ResetPipe"
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sort)
want=$(echo $expected | tr ' ' '\n' | sort)
if [ "$actual" != "$want" ]; then
  echo "defined dynamic symbols of $lib differ from the twelve exports:"
  diff <(echo "$want") <(echo "$actual") || true
  exit 1
fi
echo "exactly the twelve exports"
