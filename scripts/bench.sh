#!/usr/bin/env bash
# Benchmarks every file type of the built tool against what the database engine itself can
# do. For each size (badges in all) it builds a demo workspace, runs each type through the
# real path (zeklor, unixODBC, the SQLite ODBC driver, a DSN) and the baseline of the type
# (bench/baselines/TYPE.sql in the sqlite3 shell), and prints records, wall time, records per
# second, peak resident memory and the ratio tool / baseline.
# Usage: scripts/bench.sh [SIZE...]   (default: 10000 100000 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(10000 100000 1000000)
tenants=10

bash scripts/install-deps.sh
command -v /usr/bin/time >/dev/null || {
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -qq time >/dev/null
}
bash scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DZEKLOR_TESTS=OFF >/dev/null

types=()
for sql in bench/baselines/*.sql; do types+=("$(basename "$sql" .sql)"); done

# seconds and peak KiB of one command, from GNU time
measure() {
  local out=$1; shift
  /usr/bin/time -f '%e %M' -o "$out" "$@" >/dev/null 2>&1
}

printf '%-8s %-5s %10s %9s %12s %9s %9s %7s\n' badges type records seconds "records/s" "peak MiB" "base s" ratio
for size in "${sizes[@]}"; do
  ws="$repo/bench/work-$size"
  ZEKLOR_BUILD_DIR="$repo/build-bench" bash tools/demo/make-workspace.sh "$ws" \
    --tenants "$tenants" --badges-per-tenant $((size / tenants)) >/dev/null
  # shellcheck source=/dev/null
  source "$ws/demo.env"
  for type in "${types[@]}"; do
    target="$ws/out/$type.imp"
    (cd "$ws/app/bin" && measure "$ws/tool.time" "$repo/build-bench/src/zeklor" "$target" "$type")
    read -r seconds kib <"$ws/tool.time"
    records=$(wc -l <"$target")
    measure "$ws/base.time" sqlite3 -batch -noheader -list -init /dev/null "$ws/suite.db" \
      ".output $ws/out/$type.baseline" ".read $repo/bench/baselines/$type.sql"
    read -r base_seconds _ <"$ws/base.time"
    awk -v b="$size" -v t="$type" -v r="$records" -v s="$seconds" -v k="$kib" -v bs="$base_seconds" \
      'BEGIN { rps = s > 0 ? r / s : 0; ratio = bs > 0 ? s / bs : 0;
               printf "%-8s %-5s %10d %9.2f %12.0f %9.1f %9.2f %7.2f\n", b, t, r, s, rps, k / 1024, bs, ratio }'
  done
done
