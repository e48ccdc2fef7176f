#!/usr/bin/env bash
# Checks that every include of src/ runs downward: a file includes only from its own folder
# and the floors below it, and no family of files includes another family.
set -euo pipefail
cd "$(dirname "$0")/.."
floors=(platform util log settings db output state frame "files terminal balance" selective run)
declare -A level
for i in "${!floors[@]}"; do
  for folder in ${floors[$i]}; do level[$folder]=$i; done
done
status=0
while IFS= read -r line; do
  file=${line%%:*}
  included=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
  from=$(cut -d/ -f2 <<<"$file")
  to=${included%%/*}
  [ "$included" != "$to" ] || continue          # a header beside it, or none of ours
  [ -n "${level[$to]:-}" ] || continue
  if [ "$file" = src/main.cpp ]; then continue; fi
  if [ -z "${level[$from]:-}" ]; then echo "$file: folder $from has no floor" >&2; status=1; continue; fi
  if [ "$from" != "$to" ] && [ "${level[$to]}" -ge "${level[$from]}" ]; then
    echo "$file includes $included: $to is not below $from" >&2
    status=1
  fi
done < <(grep -rn '#include "' src --include='*.h' --include='*.cpp' --include='*.inc')
[ "$status" -eq 0 ] && echo "Includes run downward."
exit "$status"
