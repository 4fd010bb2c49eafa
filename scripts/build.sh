#!/usr/bin/env bash
# Configures and builds: native (sanitizers), win32 (MinGW-w64 i686), fuzz (clang), bench, all
# (the three that the tests need), or demo (of win32 only the plug-in and nbhost).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
what=${1:-all}

native() {
  cmake -S "$top" -B "$top/build/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build "$top/build/native" -j"$jobs"
}
win32() { # [targets]
  cmake -S "$top" -B "$top/build/win32" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$top/scripts/wine-run.sh" > /dev/null
  cmake --build "$top/build/win32" -j"$jobs" ${1:+--target "$@"}
}
bench() {
  cmake -S "$top" -B "$top/build/bench" -DVZ_BENCH=ON -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$top/build/bench" -j"$jobs"
}
fuzz() {
  CC=clang CXX=clang++ cmake -S "$top" -B "$top/build/fuzz" -DVZ_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build "$top/build/fuzz" -j"$jobs"
}

case "$what" in
  native) native ;;
  win32) win32 ;;
  demo) win32 Vizorno nbhost ;;
  fuzz) fuzz ;;
  bench) bench ;;
  all) native; fuzz; win32 ;;
  *) echo "build.sh: unknown build '$what'" >&2; exit 2 ;;
esac
