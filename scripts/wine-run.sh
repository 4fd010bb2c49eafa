#!/usr/bin/env bash
# CTest's emulator for Win32 programs: runs one under the Wine session that wine-env.sh started.
: "${WINEPREFIX:?run the Win32 tests through ./run test (it starts the Wine session)}"
exec wine "$@"
