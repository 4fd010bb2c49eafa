#!/usr/bin/env bash
# check_layers.sh [top]: fails when a project include reaches up a layer or the core includes a
# Windows header. Each folder lists the folders its files may include from.
set -uo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
declare -A allowed=(
  [core]="core"
  [abi]="abi"
  [forms]="core forms"
  [magnifier]="core forms magnifier"
  [plugin]="core abi forms magnifier plugin dialogs"
  [dialogs]="core abi forms magnifier dialogs"
  [desktop]="core forms desktop"
  [host]="core abi forms desktop host"
  [tools]="core tools"
)
status=0
for layer in "${!allowed[@]}"; do
  [ -d "$top/$layer" ] || continue
  while IFS= read -r -d '' file; do
    while IFS=: read -r line include; do
      dir=${include%%/*}
      if [ "$dir" = "$include" ]; then continue; fi # a file of its own folder, unqualified
      case " ${allowed[$layer]} " in
        *" $dir "*) ;;
        *) echo "${file#$top/}:$line: $layer/ may not include $include"; status=1 ;;
      esac
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed -E 's/^([0-9]+):.*"([^"]+)".*/\1:\2/')
    if [ "$layer" = core ] || [ "$layer" = abi ]; then
      if grep -nEi '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(windows|winuser|wingdi|winbase|windef)\.h>' "$file"; then
        echo "${file#$top/}: $layer/ is platform-free and may not include a Windows header"; status=1
      fi
    fi
  done < <(find "$top/$layer" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0)
done
exit $status
