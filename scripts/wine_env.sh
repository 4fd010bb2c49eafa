# Sourced: the Wine desktops of one run. One prefix is made once (.deps/wineprefix, with the
# composition double and the settings in place); each desktop of a run gets a copy of it, its own
# Xvfb with a compositing manager and its own persistent wineserver, all stopped at the end.
# Desktops are of two kinds, as people run publications: plain ones, without a window manager and
# with Wine's unmanaged windows (the base prefix's setting), and window-manager desktops, where
# Debian's openbox runs and Wine's windows are managed (X11 Driver\Managed = Y in their copy).
#   wine_session_start [use-display] [count]   count desktops (default 1; a session of several has
#                                              both kinds, wine_wm_desktop_count of them with the
#                                              window manager, the last ones); desktop 0's DISPLAY
#                                              and WINEPREFIX are exported for programs run directly.
#                                              use-display: one desktop on $DISPLAY when it is set,
#                                              with managed windows, so the person's window manager
#                                              (if any) frames them
#   wine_session_stop                          (also from a trap)
#   wine_session_traps                         stop the session when the script ends or is interrupted
#   wine_desktop_count                         how many desktops this machine runs side by side
# VZ_WINESERVER_DEBUG=n starts the wineservers with -dn: every request of every process is then
# written to build/logs/desktop-<n>/wineserver.log (the benchmark counts a tick's requests so).
# The emulator (wine_run.sh) finds a test's desktop through VZ_DESKTOPS and the variables CTest
# sets from the resource file written to $VZ_DESKTOPS/resources.json: the plain desktops are the
# resource "desktops", the others "wm_desktops".
wine_top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
wine_base_prefix="$wine_top/.deps/wineprefix"
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export VZ_DESKTOPS="$wine_top/build/desktops"
wine_logs="$wine_top/build/logs"
wine_pids=()     # Xvfb, xcompmgr and wineserver of every desktop, stopped in reverse order
wine_prefixes=() # the prefixes whose wineservers are told to exit

# Half the cores, at most one desktop per 512 MiB available, at least two (one of each kind). A
# desktop runs one test program at a time beside its Xvfb, compositing manager and wineserver,
# which keep more than one core busy while a test sends input and reads the screen back; it holds
# about 250 MiB (Xvfb 80, Wine's services and the test program the rest). VZ_DESKTOP_COUNT
# overrides the rule (a session of tests still gets two at least).
wine_desktop_count() {
  if [ -n "${VZ_DESKTOP_COUNT:-}" ]; then echo "$VZ_DESKTOP_COUNT"; return; fi
  local cores mem_mib n
  cores=$(nproc)
  mem_mib=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
  n=$((cores / 2))
  [ $((mem_mib / 512)) -lt $n ] && n=$((mem_mib / 512))
  [ $n -lt 2 ] && n=2
  echo $n
}

# Of count desktops, how many have the window manager: a quarter, one at least once there are two.
# Far fewer tests need one. VZ_WM_DESKTOP_COUNT overrides the rule (the benchmark runs on plain ones).
wine_wm_desktop_count() {
  if [ -n "${VZ_WM_DESKTOP_COUNT:-}" ]; then echo "$VZ_WM_DESKTOP_COUNT"; return; fi
  local n=$(($1 / 4))
  [ "$1" -ge 2 ] && [ $n -lt 1 ] && n=1
  echo $n
}

# The prefix every desktop copies: made once, then kept up to date with the composition double.
wine_base_prefix_ready() {
  export WINEPREFIX="$wine_base_prefix"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine_env: creating the Wine prefix (once)"
    # No Mono or Gecko prompts: the tests need neither.
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i </dev/null >"$wine_logs/wineboot.log" 2>&1
    wineserver -w
  fi
  if [ ! -f "$WINEPREFIX/.vizorno-settings-5" ]; then
    # Without a window manager (Xvfb) Wine waits 2 s for each managed window it shows.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
    # A program that crashes has its backtrace written to its output, not shown in a dialog that
    # waits on a desktop nobody looks at until the test times out.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
    # nbhost under the name nbhost_xp.exe sees Windows XP: the shipped plug-in's run on XP.
    wine reg add 'HKCU\Software\Wine\AppDefaults\nbhost_xp.exe' /v Version /d winxp /f </dev/null >/dev/null 2>&1
    # fault_matrix_win10.exe sees Windows 10: the failure matrix on a system that is always composed.
    wine reg add 'HKCU\Software\Wine\AppDefaults\fault_matrix_win10.exe' /v Version /d win10 /f </dev/null >/dev/null 2>&1
    # This Wine does not read its own fonts where Debian's fonts-wine puts them: without them
    # "MS Sans Serif", "Tahoma" and the caption buttons' "Marlett" are all Liberation Sans.
    if [ -d /usr/share/wine/fonts ]; then
      mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
      cp -f /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
    fi
    wineserver -w
    touch "$WINEPREFIX/.vizorno-settings-5"
  fi
  # The composition library's test double stands in for the system's. Wine hands it to every
  # program that loads dwmapi.dll by its full path (the plug-in does); it answers "composition
  # off" as Wine's own library does until a test of the composition path turns it on.
  local dwm_double="$wine_top/build/win32/bin/dwm_double.dll"
  if [ -f "$dwm_double" ]; then
    cp -f "$dwm_double" "$WINEPREFIX/drive_c/windows/system32/dwmapi.dll"
  fi
}

# wine_desktop_start index kind: the desktop's display, compositing manager (and window manager),
# prefix copy and wineserver; writes $VZ_DESKTOPS/index/env for the emulator. kind: plain, wm
# (openbox and managed windows), or display (the caller's $DISPLAY with managed windows).
wine_desktop_start() {
  local i=$1 kind=$2 dir="$VZ_DESKTOPS/$1" log="$wine_logs/desktop-$1"
  mkdir -p "$dir" "$log"
  local display
  if [ "$kind" = display ]; then
    display=$DISPLAY
  else
    # Xvfb picks a free display number itself and writes it once it accepts clients, so several
    # runs on one machine never collide.
    : >"$dir/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$log/xvfb.log" 2>&1 3>"$dir/display" &
    wine_pids+=($!)
    local t
    for t in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
    [ -s "$dir/display" ] || { echo "wine_env: Xvfb of desktop $i did not start" >&2; return 1; }
    display=":$(tr -d '[:space:]' <"$dir/display")"
    # A compositing manager, so that screenshots and screen reads show per-pixel alpha blended
    # as on Windows; without it Xvfb shows a layered window's colours as if opaque.
    if command -v xcompmgr >/dev/null; then
      xcompmgr -d "$display" </dev/null >"$log/xcompmgr.log" 2>&1 &
      wine_pids+=($!)
    fi
    if [ "$kind" = wm ]; then
      command -v openbox >/dev/null || { echo "wine_env: openbox is missing (scripts/setup.sh installs it)" >&2; return 1; }
      DISPLAY=$display openbox --sm-disable </dev/null >"$log/openbox.log" 2>&1 &
      wine_pids+=($!)
      # Windows mapped before it manages the screen would stay unmanaged.
      for t in $(seq 100); do
        DISPLAY=$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
      done
    fi
  fi
  local prefix="$dir/prefix"
  rm -rf "$prefix"
  # The system folder's 530 MB of programs and libraries are only ever read: hard links to the
  # base's. Every other file is a copy of its own, so nothing a test writes reaches the base or
  # another desktop. (A full copy takes 1.4 s per desktop here, this 0.3 s.)
  cp -al "$wine_base_prefix" "$prefix"
  find "$prefix" -path "$prefix/drive_c/windows/system32" -prune -o -type f -links +1 -exec \
    sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh {} +
  if [ "$kind" != plain ]; then
    # Wine's default: its windows are the window manager's, framed and stacked by it. (The
    # registry file is the copy's own; the wineserver reads it when it starts below.)
    sed -i 's/^"Managed"="N"$/"Managed"="Y"/' "$prefix/user.reg"
    grep -q '^"Managed"="Y"$' "$prefix/user.reg" || { echo "wine_env: no Managed setting in $prefix/user.reg" >&2; return 1; }
  fi
  printf 'export DISPLAY=%q\nexport WINEPREFIX=%q\nexport VZ_DESKTOP_KIND=%q\n' "$display" "$prefix" "$kind" >"$dir/env"
  WINEPREFIX="$prefix" wineserver -f -p ${VZ_WINESERVER_DEBUG:+-d$VZ_WINESERVER_DEBUG} </dev/null >"$log/wineserver.log" 2>&1 &
  wine_pids+=($!)
  wine_prefixes+=("$prefix")
}

wine_session_start() {
  local use_display="" count=1
  [ "${1:-}" = use-display ] && { use_display=use-display; shift; }
  [ -n "${1:-}" ] && count=$1
  local wm_count
  wm_count=$(wine_wm_desktop_count "$count")
  mkdir -p "$wine_logs"
  # A run that was killed outright leaves its persistent wineservers behind: end them first.
  local old
  for old in "$VZ_DESKTOPS"/*/prefix; do
    [ -d "$old" ] && WINEPREFIX="$old" wineserver -k >/dev/null 2>&1
  done
  rm -rf "$VZ_DESKTOPS"
  mkdir -p "$VZ_DESKTOPS"
  wine_base_prefix_ready || return 1
  local i kind
  for i in $(seq 0 $((count - 1))); do
    kind=plain
    [ "$i" -ge $((count - wm_count)) ] && kind=wm
    [ "$use_display" = use-display ] && [ -n "${DISPLAY:-}" ] && kind=display
    wine_desktop_start "$i" "$kind" || return 1
  done
  resource_list() { # first last
    local j sep=""
    for j in $(seq "$1" "$2"); do printf '%s{"id": "%d", "slots": 1}' "$sep" "$j"; sep=", "; done
  }
  {
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"desktops": [%s], "wm_desktops": [%s]}]}\n' \
      "$(resource_list 0 $((count - wm_count - 1)))" "$(resource_list $((count - wm_count)) $((count - 1)))"
  } >"$VZ_DESKTOPS/resources.json"
  . "$VZ_DESKTOPS/0/env"
  # The first Wine program of a session starts Wine's own services, which inherit its output;
  # start them here so no test (or CTest's test discovery) waits on them.
  local pids=()
  for i in $(seq 0 $((count - 1))); do
    (. "$VZ_DESKTOPS/$i/env" && wine cmd /c exit </dev/null >/dev/null 2>&1) &
    pids+=($!)
  done
  wait "${pids[@]}"
}

wine_session_stop() {
  local prefix i
  for prefix in "${wine_prefixes[@]}"; do
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  done
  for ((i = ${#wine_pids[@]} - 1; i >= 0; i--)); do
    kill "${wine_pids[$i]}" 2>/dev/null || true
    wait "${wine_pids[$i]}" 2>/dev/null || true
  done
  wine_pids=()
  wine_prefixes=()
  # The copies are made again by the next run; the logs stay.
  [ -d "$VZ_DESKTOPS" ] && rm -rf "$VZ_DESKTOPS"/*/prefix
  return 0
}

# A script's session ends with the script, also when it is interrupted.
wine_session_traps() {
  trap wine_session_stop EXIT
  trap "exit 130" INT TERM
}
