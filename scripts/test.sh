#!/usr/bin/env bash
# Runs every test: native core tests, short fuzz runs, then the Win32 tests under Wine.
# Fails when any suite fails or has no test.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/wine-env.sh"
trap wine_session_stop EXIT
trap "exit 130" INT TERM
jobs=$(nproc)
status=0

run_suite() { # name build-dir [ctest args]
  local name=$1 dir=$2; shift 2
  echo "=== $name"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs" "$@" || status=1
}

run_suite native "$top/build/native"
run_suite fuzz "$top/build/fuzz"
desktops=$(wine_desktop_count)
echo "=== wine: $desktops desktops side by side"
wine_session_start "$desktops" || exit 1
run_suite wine "$top/build/win32" --timeout 120 --resource-spec-file "$VZ_DESKTOPS/resources.json"
exit $status
