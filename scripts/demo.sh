#!/usr/bin/env bash
# The demo publication: nbhost with Vizorno.nbp and host/demo.nbs under Wine. The script saves a
# screenshot of the page with the lens over it to build/demo.png. With a DISPLAY the page stays
# open after the script, with the lens, until the person closes it; without one the demo runs on
# the session's private Xvfb, whose compositing manager blends the lens's per-pixel alpha (its
# shadow and glass) as Windows does, and ends with the script.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/wine_env.sh"
wine_session_traps
keep=()
if [ -n "${DISPLAY:-}" ]; then
  keep=(-i)
  echo "demo: the page stays open after the script: drag the lens by its glass, size it by its edges,"
  echo "demo: right-click it for another zoom, Escape closes it; close the nbhost window to end the demo."
fi
wine_session_start use-display || exit 1
bin="$top/build/win32/bin"
# The script writes its screenshot into the current folder.
cd "$top/build" && wine "$bin/nbhost.exe" "${keep[@]}" "$bin/Vizorno.nbp" "$top/host/demo.nbs"
status=$?
[ $status -eq 0 ] && [ -f "$top/build/demo.png" ] && echo "demo: screenshot in build/demo.png"
exit $status
