#!/usr/bin/env bash
# CTest's emulator for Win32 programs: runs one under Wine on the desktop CTest gave its test (from
# the resource file the Wine session wrote: a plain desktop, one with two monitors or one with the
# window manager), or on desktop 0 for a test that needs none.
# A program that ends with anything but 0 fails with the cause printed, also when its own output
# says its tests passed: a crash on the way out is a failure like any other.
set -uo pipefail
: "${VZ_DESKTOPS:?run the Win32 tests through ./run test (it starts the Wine desktops)}"
desktop=0
for ((g = 0; g < ${CTEST_RESOURCE_GROUP_COUNT:-0}; g++)); do
  kind_var=CTEST_RESOURCE_GROUP_$g
  case "${!kind_var}" in
    desktops) slot_var=CTEST_RESOURCE_GROUP_${g}_DESKTOPS ;; # "id:3,slots:1"
    wm_desktops) slot_var=CTEST_RESOURCE_GROUP_${g}_WM_DESKTOPS ;;
    two_monitor_desktops) slot_var=CTEST_RESOURCE_GROUP_${g}_TWO_MONITOR_DESKTOPS ;;
    *) continue ;;
  esac
  desktop=${!slot_var#id:}
  desktop=${desktop%%,*}
done
[ -f "$VZ_DESKTOPS/$desktop/env" ] || { echo "wine_run: desktop $desktop is not running" >&2; exit 1; }
. "$VZ_DESKTOPS/$desktop/env"

out=$(mktemp)
trap 'rm -f "$out"' EXIT
# The output goes through as it comes and is kept for the verdict; the program's status is the
# first of the pipe's.
wine "$@" 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}

when=""
if grep -qE '^\[  PASSED  \] [1-9]' "$out" && ! grep -qE '^\[  FAILED  \] ' "$out"; then
  when=" after its tests passed"
fi
# Wine reports an exception nobody handled (with winedbg's backtrace above); the program's status
# can stay 0 all the same (seen under load for a crash in the program's exit handlers).
crash=$(grep -m1 -E '^(wine: )?Unhandled (exception|page fault|illegal instruction|stack overflow)' "$out")
if [ $rc -eq 0 ] && [ -z "$crash" ]; then exit 0; fi

if [ $rc -gt 128 ] && [ $rc -lt 160 ]; then
  cause="killed by SIG$(kill -l $((rc - 128)))"
else
  cause="status $rc"
fi
[ -n "$crash" ] && cause="$cause, $crash"
echo "wine_run: $(basename "$1") on desktop $desktop failed$when: $cause" >&2
[ $rc -eq 0 ] && rc=1
exit $rc
