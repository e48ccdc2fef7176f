#!/usr/bin/env bash
# Counts the instructions of one export with valgrind's callgrind (repeatable, unlike
# times) and splits them into the tool's own code and what runs below the ODBC layer
# (driver manager, driver, engine): every call into the database goes through one of the
# OdbcApi methods, so their inclusive cost is the database's share.
# Usage: scripts/profile.sh [TYPE...]   (default: every type; 10 tenants of 1,000 badges,
#        or PROFILE_BADGES_PER_TENANT)
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
types=("$@")
per_tenant=${PROFILE_BADGES_PER_TENANT:-1000}
build="${ZEKLOR_BENCH_BUILD_DIR:-$repo/build-bench}"

bash scripts/install-deps.sh
command -v valgrind >/dev/null || {
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -qq valgrind >/dev/null
}
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DZEKLOR_TESTS=OFF >/dev/null
# Every file type of the tool's table unless named.
[ "${#types[@]}" -gt 0 ] ||
  mapfile -t types < <("$build/tools/check/zeklor-check" --list | awk '{ print $1 }')

ws="$repo/bench/work-profile"
ZEKLOR_BUILD_DIR="$build" bash tools/demo/make-workspace.sh "$ws" \
  --tenants 10 --badges-per-tenant "$per_tenant" >/dev/null
# shellcheck source=/dev/null
source "$ws/demo.env"

printf '%-5s %9s %14s %12s %12s %8s\n' type records instructions "per record" "tool/rec" "tool %"
for type in "${types[@]}"; do
  out="$ws/callgrind.$type"
  (cd "$ws/app/bin" && valgrind --tool=callgrind --callgrind-out-file="$out" \
    "$build/src/zeklor" "$ws/out/$type.imp" "$type" >/dev/null 2>&1)
  records=$(wc -l <"$ws/out/$type.imp")
  callgrind_annotate --inclusive=yes "$out" 2>/dev/null | tr -d ',' | awk -v t="$type" -v r="$records" '
    / PROGRAM TOTALS/ { total = $1 }
    /\?\?\?:main \[/ { main = $1 }
    /zeklor::OdbcApi::/ { odbc += $1 }
    END {
      tool = main - odbc; per = r > 0 ? total / r : 0; tool_per = r > 0 ? tool / r : 0
      printf "%-5s %9d %14.0f %12.0f %12.0f %7.1f%%\n", t, r, total, per, tool_per, (main > 0 ? 100 * tool / main : 0)
    }'
done
