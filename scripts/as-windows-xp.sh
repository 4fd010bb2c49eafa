#!/usr/bin/env bash
# Runs a Win32 program of the test session as if on Windows XP: Wine's per-program setting of the
# system version it reports, for that program's file name.
#   as-windows-xp.sh PROGRAM.exe [arguments...]
: "${WINEPREFIX:?run the Win32 tests through ./run test (it starts the Wine session)}"
name=$(basename "$1")
wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$name" /v Version /d winxp /f </dev/null >/dev/null 2>&1 ||
  { echo "as-windows-xp: cannot set the version for $name" >&2; exit 1; }
exec wine "$@"
