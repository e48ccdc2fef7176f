#!/usr/bin/env bash
# Command 1: installs the prerequisites, builds, makes a demo workspace with a demo suite
# database (SQLite through unixODBC) and runs the exports on it.
# Usage: scripts/demo.sh [WORKSPACE]   (default: ./demo)
# With ZEKLOR_BIN_DIR set (for instance /usr/bin after installing the package), the zeklor
# and zeklor-check found there run instead of freshly built ones; the demo database and the
# settings are then made with the tools of the build in ZEKLOR_BUILD_DIR (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
workspace="${1:-$repo/demo}"

bash scripts/install-deps.sh demo
build_dir="${ZEKLOR_BUILD_DIR:-$repo/build}"
if [ -n "${ZEKLOR_BIN_DIR:-}" ]; then
  zeklor="$ZEKLOR_BIN_DIR/zeklor"
  checker="$ZEKLOR_BIN_DIR/zeklor-check"
else
  bash scripts/build.sh "$build_dir" -DZEKLOR_TESTS=OFF  # the programs only
  zeklor="$build_dir/src/zeklor"
  checker="$build_dir/tools/check/zeklor-check"
fi
ZEKLOR_BUILD_DIR="$build_dir" bash tools/demo/make-workspace.sh "$workspace" >/dev/null
workspace="$(cd "$workspace" && pwd)"

# shellcheck source=/dev/null
source "$workspace/demo.env"
cd "$workspace/app/bin"

# The file types, their usual file names and update files, from the tool's own table.
mapfile -t file_types < <("$checker" --list)
status=0
for entry in "${file_types[@]}"; do
  read -r type file_name _ <<<"$entry"
  target="$workspace/out/$file_name"
  if "$zeklor" "$target" "$type"; then
    printf '%-4s written: %s (%s records)\n' "$type" "$target" "$(wc -l <"$target")"
    "$checker" "$type" "$target" || status=1
  else
    rc=$?
    printf '%-4s FAILED with exit code %s\n' "$type" "$rc"
    status=1
  fi
done

# A selective run: the update files of one download job, in a directory of their own.
updates="$workspace/out/selective"
mkdir -p "$updates"
if "$zeklor" "$updates" DEMOJOB0000001; then
  for entry in "${file_types[@]}"; do
    read -r type _ update_file <<<"$entry"
    file="$updates/$update_file"
    [ "$update_file" != - ] && [ -f "$file" ] || continue
    printf '%-4s written: %s (%s records)\n' "job" "$file" "$(wc -l <"$file")"
    "$checker" "$type" "$file" || status=1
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
echo "To run by hand: source $workspace/demo.env && cd $workspace/app/bin && $zeklor <file> <type> [/D]"
exit "$status"
