#!/usr/bin/env bash
# expect-fail.sh TEXT COMMAND...: passes when COMMAND exits non-zero and its output contains TEXT.
expect=$1; shift
out=$("$@" 2>&1); rc=$?
printf '%s\n' "$out"
if [ $rc -eq 0 ]; then echo "expect-fail: the command succeeded"; exit 1; fi
if [ -n "$expect" ] && ! grep -qF -- "$expect" <<<"$out"; then
  echo "expect-fail: output lacks: $expect"; exit 1
fi
exit 0
