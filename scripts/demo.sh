#!/usr/bin/env bash
# Command 1: installs the prerequisites, builds, makes a demo workspace with a demo suite
# database (SQLite through unixODBC) and runs the exports on it.
# Usage: scripts/demo.sh [WORKSPACE]   (default: ./demo)
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
workspace="${1:-$repo/demo}"

bash scripts/install-deps.sh
bash scripts/build.sh build
ZEKLOR_BUILD_DIR="$repo/build" bash tools/demo/make-workspace.sh "$workspace" >/dev/null
workspace="$(cd "$workspace" && pwd)"

# shellcheck source=/dev/null
source "$workspace/demo.env"
cd "$workspace/app/bin"

status=0
for type in 20P 35P 41P MND IDN SLD KST BKL FTG MST MDT FCD; do
  target="$workspace/out/$(echo "$type" | tr '[:upper:]' '[:lower:]').imp"
  if "$repo/build/src/zeklor" "$target" "$type"; then
    printf '%-4s written: %s (%s records)\n' "$type" "$target" "$(wc -l <"$target")"
    "$repo/build/tools/check/zeklor-check" "$type" "$target" || status=1
  else
    rc=$?
    printf '%-4s FAILED with exit code %s\n' "$type" "$rc"
    status=1
  fi
done

# A selective run: the update files of one download job, in a directory of their own.
updates="$workspace/out/selective"
mkdir -p "$updates"
if "$repo/build/src/zeklor" "$updates" DEMOJOB0000001; then
  for file in "$updates"/*.imp; do
    name=$(basename "$file")
    case "$name" in
      idstamm_upd.imp) type=IDN ;;
      aswbkl_upd.imp) type=BKL ;;
      mgsst20p_upd.imp) type=20P ;;
      mgsst35p_upd.imp) type=35P ;;
      mgsst41p_upd.imp) type=41P ;;
      *) continue ;;
    esac
    printf '%-4s written: %s (%s records)\n' "job" "$file" "$(wc -l <"$file")"
    "$repo/build/tools/check/zeklor-check" "$type" "$file" || status=1
  done
else
  rc=$?
  printf 'job  DEMOJOB0000001 FAILED with exit code %s\n' "$rc"
  status=1
fi

echo
echo "Workspace:    $workspace"
echo "Output files: $workspace/out"
echo "Run log:      $workspace/Quorvalis_php/log/zeklor.log"
echo "To run by hand: source $workspace/demo.env && cd $workspace/app/bin && $repo/build/src/zeklor <file> <type> [/D]"
exit "$status"
