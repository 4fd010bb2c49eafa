#!/usr/bin/env bash
# The failure matrix (the Win32 tests labelled "faults"): every fallible call of the real plug-in
# failed once in a run of its own, the scenarios' parts side by side on the Wine desktops. Each
# part writes its summary and every run to the artefacts folder (faults_*.txt); the summaries are
# printed at the end.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
. "$top/scripts/wine_env.sh"
trap wine_session_stop EXIT
trap "exit 130" INT TERM
artefacts=$(sed -n 's/^VZ_ARTEFACTS:PATH=//p' build/win32/CMakeCache.txt)
desktops=$(wine_desktop_count)
echo "=== faults: $desktops desktops side by side"
wine_session_start "$desktops" || exit 1
rm -f "$artefacts"/faults_*.txt
start=$(date +%s)
ctest --preset win32 -L faults -j"$desktops" --output-on-failure "$@"
status=$?
echo "=== faults: $(( $(date +%s) - start )) s wall time"
for f in "$artefacts"/faults_*.txt; do [ -f "$f" ] && head -1 "$f"; done
exit $status
