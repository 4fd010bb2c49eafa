#!/usr/bin/env bash
# Longer fuzz runs: ./run fuzz [seconds per target, default 300]. Crashes land in build/fuzz/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-300}
cd "$top/build/fuzz/fuzz"
for t in fuzz_*; do
  [ -x "$t" ] || continue
  echo "=== $t for ${secs}s"
  mkdir -p "corpus/$t"
  seeds=()
  [ -d "$top/fuzz/corpus/$t" ] && seeds=("$top/fuzz/corpus/$t")
  "./$t" -max_total_time="$secs" -rss_limit_mb=2048 -jobs="$(nproc)" -workers="$(nproc)" \
    "corpus/$t" "${seeds[@]}"
done
