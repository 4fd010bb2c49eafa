#!/usr/bin/env bash
# Runs every test with CTest's presets: native core tests, short fuzz runs, then the Win32 tests
# under Wine on several desktops side by side. Fails when any suite fails or has no test.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. "$top/scripts/wine_env.sh"
wine_session_traps
jobs=$(nproc)
status=0

run_suite() { # preset
  echo "=== $1"
  # The failure matrix takes minutes: it is a command of its own (./run faults).
  ctest --preset "$1" -j"$jobs" -LE faults || status=1
}

run_suite native
run_suite fuzz
desktops=$(wine_desktop_count)
# One of each kind at least: some tests need the window manager's desktop, some two monitors.
[ "$desktops" -lt 3 ] && desktops=3
echo "=== wine: $desktops desktops side by side, $(wine_wm_desktop_count "$desktops") with a window manager," \
  "$(wine_two_monitor_desktop_count "$desktops") with two monitors"
wine_session_start "$desktops" || exit 1
run_suite win32
exit $status
