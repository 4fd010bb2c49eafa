#!/usr/bin/env bash
# The demo publication: nbhost with Vizorno.nbp and host/demo.nbs under Wine. The script saves a
# screenshot of the page with the lens over it to build/demo.png. Without a DISPLAY it runs on a
# private Xvfb with a compositing manager, so the lens's per-pixel alpha (its shadow and glass)
# blends as it does on Windows.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/wine-env.sh"
had_display=${DISPLAY:-}
compositor=""
stop() {
  if [ -n "$compositor" ]; then kill "$compositor" 2>/dev/null; wait "$compositor" 2>/dev/null; fi
  wine_session_stop
}
trap stop EXIT
trap "exit 130" INT TERM
wine_session_start use-display || exit 1
if [ -z "$had_display" ]; then
  xcompmgr </dev/null >"$wine_logs/xcompmgr.log" 2>&1 &
  compositor=$!
fi
bin="$top/build/win32/bin"
# The script writes its screenshot into the current folder.
cd "$top/build" && wine "$bin/nbhost.exe" "$bin/Vizorno.nbp" "$top/host/demo.nbs"
status=$?
[ $status -eq 0 ] && [ -f "$top/build/demo.png" ] && echo "demo: screenshot in build/demo.png"
exit $status
