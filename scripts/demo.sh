#!/usr/bin/env bash
# The demo publication: nbhost with Vizorno.nbp and host/demo.nbs under Wine. The script saves a
# screenshot of the page with the lens over it to build/demo.png. Without a DISPLAY it runs on the
# session's private Xvfb, whose compositing manager blends the lens's per-pixel alpha (its shadow
# and glass) as Windows does.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/wine_env.sh"
trap wine_session_stop EXIT
trap "exit 130" INT TERM
wine_session_start use-display || exit 1
bin="$top/build/win32/bin"
# The script writes its screenshot into the current folder.
cd "$top/build" && wine "$bin/nbhost.exe" "$bin/Vizorno.nbp" "$top/host/demo.nbs"
status=$?
[ $status -eq 0 ] && [ -f "$top/build/demo.png" ] && echo "demo: screenshot in build/demo.png"
exit $status
