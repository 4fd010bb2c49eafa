#!/usr/bin/env bash
# The demo publication: nbhost with Vizorno.nbp and host/demo.nbs under Wine. The script saves a
# screenshot of the page with the lens over it to build/demo.png. With a DISPLAY the page stays
# open after the script, with the lens, until the person closes it; without one the demo runs on
# the session's private Xvfb, whose compositing manager blends the lens's per-pixel alpha (its
# shadow and glass) as Windows does, and ends with the script.
#   demo.sh --about   only the lines that say what the demo shows and how it ends (./run prints
#                     them before its set-up and build)
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
shot=build/demo.png
use_it() { # the lines that tell a person at a display what to do with the open page
  echo "demo: drag the lens by its glass, size it by its edges, right-click it for another zoom,"
  echo "demo: press Escape to close it. To end the demo, close nbhost's window (its page)."
}

if [ "${1:-}" = --about ]; then
  echo "demo: Vizorno's lens in nbhost, under Wine: a page with a paragraph, a picture and a Rectangle;"
  echo "demo: the plug-in opens its lens at zoom 4 over the paragraph, the script saves a screenshot"
  echo "demo: to $shot, picks zoom 8 from the lens's menu, closes the lens and opens it again."
  if [ -n "${DISPLAY:-}" ]; then
    echo "demo: at your display ($DISPLAY) the page then stays open with the lens:"
    use_it
  else
    echo "demo: there is no DISPLAY, so it runs on a private X server (Xvfb) and ends by itself."
  fi
  exit 0
fi

. "$top/scripts/wine_env.sh"
wine_session_traps
keep=()
[ -n "${DISPLAY:-}" ] && keep=(-i)
wine_session_start use-display || exit 1
bin="$top/build/win32/bin"
echo "demo: nbhost's own lines follow."
# nbhost's output goes through a pipe, also in a terminal: given a terminal, Wine hands the
# program a console that it draws onto the terminal itself, breaking lines at the console's
# width (80 columns when the terminal reports none) wherever they are. The lines come as they
# are written (nbhost flushes each); the pipe strips the carriage returns of Windows' line ends.
# The script writes its screenshot into the current folder.
(cd "$top/build" && wine "$bin/nbhost.exe" "${keep[@]}" "$bin/Vizorno.nbp" "$top/host/demo.nbs" </dev/null 2>&1) |
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    printf '%s\n' "$line"
    # At a display the script has ended here and the page stays open: say so now, last.
    if [ ${#keep[@]} -gt 0 ] && [ "$line" = "$top/host/demo.nbs: passed" ]; then
      echo "demo: the screenshot is in $shot. The page stays open with the lens:"
      use_it
    fi
  done
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "demo: nbhost failed (exit $status); its lines above say why."
elif [ ${#keep[@]} -gt 0 ]; then
  echo "demo: nbhost's window is closed; the demo has ended."
else
  echo "demo: done; the screenshot of the page with the lens is in $shot."
fi
exit "$status"
