#!/usr/bin/env bash
# The whole system's CPU for the lens under Wine: this process, its wineserver, the X server and
# the compositing manager, read from /proc around a window of VZ_BENCH_SECONDS (10) seconds of
# bench_system. Rows: the page alone, the page beside a bare 20 ms timer, a still lens and a moving
# one at 250 and 800, zoom 2 and 16. Each row runs on a desktop session of its own (Xvfb,
# xcompmgr, wineserver), so those figures belong to it; the desktops run side by side and the rows
# take their runs by turns, one at a time; median of VZ_BENCH_RUNS (3) runs, in % of one core.
# Then the wineserver requests of one still tick, from the server's own trace.
# The machine is shared: compare figures within one run only.
#   bench_system.sh [table | requests [still | moving] [size zoom]]   both (still 800 2) by default
# VZ_BENCH_SYSTEM_EXE names another build of the program (an earlier one, to compare with).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
exe=${VZ_BENCH_SYSTEM_EXE:-"$top/build/win32/bin/bench_system.exe"}
part=${1:-all}
seconds=${VZ_BENCH_SECONDS:-10}
runs=${VZ_BENCH_RUNS:-3}
. "$top/scripts/wine_env.sh"
wine_session_traps
hz=$(getconf CLK_TCK)

# The CPU time of a process in clock ticks (user and system); the name may hold spaces, so the
# fields are counted after its closing parenthesis.
cpu_ticks() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo "bench_system: process $1 is gone" >&2; return 1; }
  echo "${stat##*) }" | awk '{ print $12 + $13 }'
}

# A desktop's own processes: its X server, compositing manager and wineserver, started by the
# session in that order for each desktop.
desktop_pid() { # desktop name
  local pid=${wine_pids[$(($1 * 3 + $2))]:-}
  if [ -z "$pid" ] || [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != "$3" ]; then
    echo "bench_system: desktop $1 has no $3 running (none installed, or it did not start)" >&2
    return 1
  fi
  echo "$pid"
}
xvfb_of() { desktop_pid "$1" 0 Xvfb; }
compositor_of() { desktop_pid "$1" 1 xcompmgr; }
server_of() { desktop_pid "$1" 2 wineserver32; }

# wait_line file text pid: until the file has a line starting with text, while pid runs.
wait_line() {
  local t
  for t in $(seq 3000); do
    grep -q "^$2" "$1" && return 0
    kill -0 "$3" 2>/dev/null || break
    sleep 0.02
  done
  grep -q "^$2" "$1"
}

# One run of a row on a desktop: "host wineserver xvfb xcompmgr total ticks pushes", CPU in % of
# one core over the script's own clock, ticks and pushes per second of the program's window.
run_row() { # desktop bench_system-arguments...
  local desktop=$1 out="$wine_logs/bench_system.out" server xvfb comp
  shift
  server=$(server_of "$desktop") && xvfb=$(xvfb_of "$desktop") && comp=$(compositor_of "$desktop") || return 1
  : >"$out" # emptied here: the program's own redirection may come after the first look
  (. "$VZ_DESKTOPS/$desktop/env" && exec wine "$exe" "$@" "$seconds" >>"$out" 2>&1 </dev/null) &
  local host=$! pid
  if ! wait_line "$out" vizorno-bench-begin "$host"; then
    wait "$host" || true
    echo "bench_system $*: did not start measuring" >&2; cat "$out" >&2; return 1
  fi
  local before=() after=() start end
  for pid in "$host" "$server" "$xvfb" "$comp"; do before+=("$(cpu_ticks "$pid")") || return 1; done
  start=$(date +%s.%N)
  if ! wait_line "$out" "ticks " "$host"; then
    wait "$host" || true
    echo "bench_system $*: did not finish" >&2; cat "$out" >&2; return 1
  fi
  end=$(date +%s.%N)
  for pid in "$host" "$server" "$xvfb" "$comp"; do after+=("$(cpu_ticks "$pid")") || return 1; done
  wait "$host" || { echo "bench_system $*: failed" >&2; cat "$out" >&2; return 1; }
  awk -v hz="$hz" -v seconds="$seconds" -v start="$start" -v end="$end" -v b="${before[*]}" -v a="${after[*]}" \
      -v counts="$(tr -d '\r' <"$out" | sed -n 's/^ticks \([0-9]*\) pushes \([0-9]*\)$/\1 \2/p')" 'BEGIN {
    split(b, x); split(a, y); split(counts, c); total = 0; wall = end - start
    for (i = 1; i <= 4; i++) { p[i] = (y[i] - x[i]) / hz / wall * 100; total += p[i] }
    printf "%.2f %.2f %.2f %.2f %.2f %.1f %.1f\n", p[1], p[2], p[3], p[4], total, c[1] / seconds, c[2] / seconds
  }'
}

# A new desktop's Wine services keep its wineserver busy for a while after they start: wait until
# a second passes with at most one clock tick of its time (30 s at most).
settle() { # desktop
  local server before t
  server=$(server_of "$1") || return 1
  for t in $(seq 30); do
    before=$(cpu_ticks "$server") || return 1
    sleep 1
    [ $(($(cpu_ticks "$server") - before)) -le 1 ] && return 0
  done
  echo "bench_system: the desktop's wineserver did not come to rest" >&2
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

table() {
  # Label and bench_system's arguments of each row; the first is what the others are set against.
  local rows=("page alone|page" "timer 20 ms, nothing else|timer") mode size zoom
  for mode in still moving; do
    for size in 250 800; do
      for zoom in 2 16; do rows+=("$mode $size, zoom $zoom|$mode $size $zoom"); done
    done
  done
  echo "=== the whole system under Wine: CPU in % of one core over ${seconds} s, median of ${runs} runs"
  echo "(each row on a desktop of its own, the rows' runs by turns; beyond page = total less the"
  echo "page alone's; ticks and pushes per second of the window)"
  echo
  # All desktops at once, so that the rows take their runs by turns and the machine's load of the
  # moment weighs on each alike.
  # Plain desktops only: a window manager's own work would weigh on some rows and not on others.
  VZ_WM_DESKTOP_COUNT=0 VZ_TWO_MONITOR_DESKTOP_COUNT=0 wine_session_start "${#rows[@]}" >/dev/null || return 1
  local results=() r i line
  for r in $(seq "$runs"); do
    for i in "${!rows[@]}"; do
      [ "$r" = 1 ] && settle "$i"
      line=$(run_row "$i" ${rows[$i]#*|}) || return 1
      results[$i]="${results[$i]:-}$line;"
    done
  done
  wine_session_stop
  echo "| row | host | wineserver | Xvfb | xcompmgr | total | beyond page | ticks/s | pushes/s |"
  echo "|---|---|---|---|---|---|---|---|---|"
  local page="" c cols
  for i in "${!rows[@]}"; do
    cols=()
    for c in 1 2 3 4 5 6 7; do
      cols+=("$(median $(echo "${results[$i]}" | tr ';' '\n' | awk -v c=$c 'NF { print $c }'))")
    done
    [ -z "$page" ] && page=${cols[4]}
    printf '| %s | %.1f | %.1f | %.1f | %.1f | %.1f | %+.1f | %.0f | %.0f |\n' "${rows[$i]%%|*}" "${cols[@]:0:5}" \
      "$(awk -v t="${cols[4]}" -v p="$page" 'BEGIN { print t - p }')" "${cols[5]}" "${cols[6]}"
  done
}

# The requests of a still tick, from the trace of a wineserver started with -d1: only those of
# the thread that framed the window with its two atoms.
requests() { # [still | moving] [size zoom], by default still 800 2
  local mode=${1:-still} size=${2:-800} zoom=${3:-2} trace="$wine_logs/desktop-0/wineserver.log" counts
  echo "=== wineserver requests of the lens's thread, $mode $size, zoom $zoom (the server's trace over ${seconds} s)"
  VZ_WINESERVER_DEBUG=1 wine_session_start 1 >/dev/null
  settle 0
  wine "$exe" "$mode" "$size" "$zoom" "$seconds" >"$wine_logs/bench_system.out" 2>&1 </dev/null
  counts=$(tr -d '\r' <"$wine_logs/bench_system.out" | sed -n 's/^ticks \([0-9]*\) pushes \([0-9]*\)$/\1 \2/p')
  wine_session_stop
  awk -v ticks="${counts% *}" -v pushes="${counts#* }" '
    /add_atom\( name=L"vizorno-bench-begin" \)/ { thread = $1; on = 1; next }
    on && $1 == thread && /add_atom\( name=L"vizorno-bench-end" \)/ { on = 0 }
    on && $1 == thread && $2 ~ /^[a-z_]+\($/ { name = $2; sub(/\($/, "", name); n[name]++; total++ }
    END {
      printf "%.1f requests per tick over %d ticks", total / ticks, ticks
      if (pushes > 0) printf " (%.1f per push over %d pushes)", total / pushes, pushes
      printf ":"
      for (k in n) if (k != "delete_atom") printf " %s %.1f", k, n[k] / ticks
      printf "\n"
    }' "$trace"
}

case "$part" in
  table) table ;;
  requests) shift; requests "$@" ;;
  all) table && echo && requests ;;
  *) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
