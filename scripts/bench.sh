#!/usr/bin/env bash
# Native benchmarks; figures are only comparable within one run on this noisy machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
for b in "$top"/build/bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  "$b" "$@"
done
