#!/usr/bin/env bash
# The failure matrix (the Win32 tests labelled "faults"): every fallible call of the real plug-in
# failed once in a run of its own, the scenarios' parts side by side on the Wine desktops. Each
# part writes its summary and every run to the artefacts folder (faults_*.txt), the table of the
# functions and how each is failed goes to faults_functions.txt; the totals are printed at the end.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. "$top/scripts/wine_env.sh"
wine_session_traps
artefacts=$(sed -n 's/^VZ_ARTEFACTS:PATH=//p' build/win32/CMakeCache.txt)
desktops=$(wine_desktop_count)
echo "=== faults: $desktops desktops side by side"
# Its runs need no second monitor: every desktop but the window manager's takes them.
VZ_TWO_MONITOR_DESKTOP_COUNT=0 wine_session_start "$desktops" || exit 1
rm -f "$artefacts"/faults_*.txt
(cd build/win32/bin && wine fault_matrix.exe table) >"$artefacts/faults_functions.txt" 2>/dev/null
start=$(date +%s)
ctest --preset win32 -L faults -j"$desktops" --output-on-failure "$@"
status=$?
echo "=== faults: $(( $(date +%s) - start )) s wall time"
parts=("$artefacts"/faults_[a-z]*_*of*.txt)
[ -f "${parts[0]}" ] || exit 1
for f in "${parts[@]}"; do head -1 "$f"; done
# The totals: functions with a fallible call in some scenario, their distinct call sites, and the runs.
awk '
  /^COUNT fallible / && $5 > 0 { functions[$4] = 1 }
  /^SITES / { for (i = 3; i <= NF; i++) sites[$2 " " $i] = 1 }
  FNR == 1 {
    for (i = 1; i <= NF; i++) {
      if ($(i + 1) ~ /^runs:/) runs += $i
      if ($(i + 1) ~ /^crashes/) crashes += $i
      if ($(i + 1) ~ /^leaks/) leaks += $i
      if ($(i + 1) == "not") unrecovered += $i
      if ($(i + 1) == "wrong") wrong += $i
      if ($(i + 1) == "other") other += $i
    }
  }
  END {
    n = 0; for (f in functions) n++
    s = 0; for (k in sites) s++
    printf "faults, all scenarios: %d functions, %d call sites; %d runs: %d crashes, %d leaks, %d not recovered, %d wrong reports, %d other problems\n", n, s, runs, crashes, leaks, unrecovered, wrong, other
  }' "${parts[@]}"
exit $status
