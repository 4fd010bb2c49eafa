#!/usr/bin/env bash
# Reads an address of a stripped DLL back as a source line, the way a crash report is read: the
# debug file is the one the DLL's debug link names, beside it.
#   crash_address.sh DLL EXPORT EXPECTED-SOURCE
# Resolves the export's address and fails unless it lies in EXPECTED-SOURCE.
set -euo pipefail
dll=$1 export=$2 want=$3
prefix=i686-w64-mingw32-
link=$("${prefix}objcopy" --dump-section .gnu_debuglink=/dev/stdout "$dll" /dev/null 2>/dev/null | tr '\0' '\n' | head -n 1 || true)
[ -n "$link" ] || { echo "crash_address: $dll has no debug link" >&2; exit 1; }
debug="$(dirname "$dll")/$link"
[ -f "$debug" ] || { echo "crash_address: the linked debug file $debug is missing" >&2; exit 1; }
headers=$("${prefix}objdump" -p "$dll")
base=$(awk '$1 == "ImageBase" {print $2}' <<<"$headers")
# The name table gives the export's index into the address table.
index=$(sed -n "/\[Ordinal\/Name Pointer\] Table/,/^\$/s/^\t\[ *\([0-9]*\)\] $export\$/\1/p" <<<"$headers")
[ -n "$index" ] || { echo "crash_address: $dll exports no $export" >&2; exit 1; }
rva=$(sed -n "s/^\t\[ *$index\] +base\[ *[0-9]*\] \([0-9a-f]*\) Export RVA\$/\1/p" <<<"$headers")
address=$(printf '0x%x' $((0x$base + 0x$rva)))
where=$("${prefix}addr2line" -e "$debug" "$address")
echo "$export at $address: $where"
case "$where" in
  *"$want":[0-9]*) exit 0 ;;
  *) echo "crash_address: expected a line of $want" >&2; exit 1 ;;
esac
