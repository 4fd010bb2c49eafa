#!/usr/bin/env bash
# The demo publication: nbhost with Vizorno.nbp and host/demo.nbs under Wine. On a private Xvfb
# (no DISPLAY) a screenshot of the screen is saved to build/demo.png while the demo runs.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/wine-env.sh"
had_display=${DISPLAY:-}
trap wine_session_stop EXIT
trap "exit 130" INT TERM
wine_session_start use-display || exit 1
bin="$top/build/win32/bin"
wine "$bin/nbhost.exe" "$bin/Vizorno.nbp" "$top/host/demo.nbs" &
host=$!
if [ -z "$had_display" ]; then
  # Wait for the host's page to be on the screen, give the plug-in a moment, then take the picture.
  for _ in $(seq 100); do
    xwininfo -root -tree 2>/dev/null | grep -q 'nbhost' && break
    kill -0 "$host" 2>/dev/null || break
    sleep 0.1
  done
  sleep "${VZ_DEMO_SHOT_DELAY:-1}"
  if kill -0 "$host" 2>/dev/null; then
    import -window root "$top/build/demo.png" && echo "demo: screenshot in build/demo.png"
  fi
fi
wait "$host"
