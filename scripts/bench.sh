#!/usr/bin/env bash
# Native benchmarks, then the lens refresh under Wine beside its platform floor. Figures are only
# comparable within one run on this noisy machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
for b in "$top"/build/bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  "$b" "$@"
done
. "$top/scripts/wine-env.sh"
trap wine_session_stop EXIT
trap "exit 130" INT TERM
wine_session_start || exit 1
echo "=== bench_lens (under Wine)"
wine "$top/build/win32/bin/bench_lens.exe"
