#!/bin/sh
# check_dll_exports.sh OBJDUMP DLL NAME...: the DLL exports exactly the names
# given (in any order) and nothing else.
objdump=$1
dll=$2
shift 2
table=$("$objdump" -p "$dll") || { echo "cannot read the export table of $dll"; exit 1; }
got=$(printf '%s\n' "$table" |
      sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
      sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort)
want=$(printf '%s\n' "$@" | sort)
if [ "$got" != "$want" ]; then
  echo "$dll exports:"
  printf '%s\n' "$got"
  echo "expected exactly:"
  printf '%s\n' "$want"
  exit 1
fi
echo "$dll exports exactly: $(printf '%s ' $got)"
