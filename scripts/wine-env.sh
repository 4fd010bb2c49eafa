# Sourced: one Wine prefix (made once, reused), one Xvfb and one persistent wineserver per run.
# wine_session_start [use-existing-display]; wine_session_stop (also from a trap).
wine_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="$wine_top/.deps/wineprefix"
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
wine_logs="$wine_top/build/logs"
wine_xvfb_pid=""
wine_server_pid=""
wine_xcompmgr_pid=""

wine_session_start() {
  mkdir -p "$wine_logs"
  if [ "${1:-}" != use-display ] || [ -z "${DISPLAY:-}" ]; then
    local n=91
    while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$wine_logs/xvfb.log" 2>&1 &
    wine_xvfb_pid=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    [ -e "/tmp/.X11-unix/X$n" ] || { echo "wine-env: Xvfb did not start" >&2; return 1; }
    # A compositing manager, so that screenshots and screen reads show per-pixel alpha blended
    # as on Windows; without it Xvfb shows a layered window's colours as if opaque.
    if command -v xcompmgr >/dev/null; then
      xcompmgr -d ":$n" </dev/null >"$wine_logs/xcompmgr.log" 2>&1 &
      wine_xcompmgr_pid=$!
    fi
  fi
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine-env: creating the Wine prefix (once)"
    # No Mono or Gecko prompts: the tests need neither.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >"$wine_logs/wineboot.log" 2>&1
    wineserver -w
  fi
  # The composition library's test double stands in for the system's. Wine hands it to every
  # program that loads dwmapi.dll by its full path (the plug-in does); it answers "composition
  # off" as Wine's own library does until a test of the composition path turns it on.
  local dwm_double="$wine_top/build/win32/bin/dwm_double.dll"
  if [ -f "$dwm_double" ]; then
    cp -f "$dwm_double" "$WINEPREFIX/drive_c/windows/system32/dwmapi.dll"
  fi
  wineserver -f -p </dev/null >"$wine_logs/wineserver.log" 2>&1 &
  wine_server_pid=$!
  if [ ! -f "$WINEPREFIX/.vizorno-settings" ]; then
    # Without a window manager (Xvfb) Wine waits 2 s for each managed window it shows.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.vizorno-settings"
  fi
  # The first Wine program of a session starts Wine's own services, which inherit its output;
  # start them here so no test (or CTest's test discovery) waits on them.
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

wine_session_stop() {
  if [ -n "$wine_server_pid" ]; then
    wineserver -k >/dev/null 2>&1 || true
    kill "$wine_server_pid" 2>/dev/null || true
    wait "$wine_server_pid" 2>/dev/null || true
    wine_server_pid=""
  fi
  if [ -n "$wine_xcompmgr_pid" ]; then
    kill "$wine_xcompmgr_pid" 2>/dev/null || true
    wait "$wine_xcompmgr_pid" 2>/dev/null || true
    wine_xcompmgr_pid=""
  fi
  if [ -n "$wine_xvfb_pid" ]; then
    kill "$wine_xvfb_pid" 2>/dev/null || true
    wait "$wine_xvfb_pid" 2>/dev/null || true
    wine_xvfb_pid=""
  fi
}
