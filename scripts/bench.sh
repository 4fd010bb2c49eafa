#!/usr/bin/env bash
# Native benchmarks, then the lens refresh under Wine beside its platform floor, then the whole
# system's CPU for a still and a moving lens (scripts/bench_system.sh). Figures are only
# comparable within one run on this noisy machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
for b in "$top"/build/bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  "$b" "$@"
done
. "$top/scripts/wine_env.sh"
wine_session_traps
wine_session_start || exit 1
echo "=== bench_lens (under Wine)"
# The composition double (installed by the session when the Win32 tests are built) stands in for
# the system's library, so the thumbnail path is measured too.
WINEDLLOVERRIDES=dwmapi=n wine "$top/build/win32/bin/bench_lens.exe"
wine_session_stop
# The whole system's CPU beside the page alone, each row on a desktop of its own.
"$top/scripts/bench_system.sh"
