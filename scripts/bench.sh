#!/usr/bin/env bash
# Benchmarks every file type of the built tool, and one selective job, against what the
# database engine itself can do. For each size (badges in all, over ten tenants) it builds a
# demo workspace, runs each type through the real path (zeklor, unixODBC, the SQLite ODBC
# driver, a DSN) and the type's baseline (bench/baselines/TYPE.sql, the same file from the
# sqlite3 shell), compares the two files byte for byte, and prints records, wall time,
# records per second, peak resident memory, the baseline's time and peak memory, the ratio
# tool / baseline and whether the files are the same; then the round trips a server across
# the network would see (statements executed and fetch calls, counted by the test ODBC
# interposer in a run of their own, per record) and the time they would add at 0.5 ms each
# ("net s"). The job is DEMOJOB0001000 (1,000
# badges); its records are those of its five update files, and its baseline
# (bench/baselines/JOB.sql) writes all five. bench/README.md describes the baselines.
#
# Usage: scripts/bench.sh [SIZE...]   (default: 10000 100000 1000000)
# Environment:
#   BENCH_BUILD_DIR  build directory of the tool (default: build-bench in the repository);
#                    it is configured as a Release build and brought up to date first
#   BENCH_WORK_DIR   where the workspaces go, one per size (default: bench/, as work-SIZE)
#   BENCH_TYPES      what to run (default: MND IDN SLD KST BKL FTG MST MDT FCD 20P 35P 41P JOB)
#   BENCH_RUNS       runs of each tool and baseline command (default 1); the shortest counts,
#                    which steadies the figures on a shared machine
#   BENCH_MARKDOWN   a file to write the table to as Markdown as well
#   BENCH_TSQL_ENGINE_PORT  also runs every type on the workspace's T-SQL engine
#                    (../shared/tsql-engine), started on this port for each size and
#                    stopped again: the workspace copied there by the tests' loader, the
#                    SQL Server texts sent through the tests' adapter (rows "TYPE@tsql";
#                    "same" compares the records with the embedded backend's in any order;
#                    the round trips are the tool's calls, counted before the adapter, which
#                    reads each result whole). There "base s" is the time of the type's
#                    set-based statement (bench/set-based/TYPE.sql, one statement per
#                    tenant, on a fresh connection of isql, its rows fetched to the end and
#                    nothing written), "base MiB" isql's peak memory, and "ratio" the tool's
#                    time over it; a type without one (the job) leaves them empty. Needs a
#                    build with the tests (BENCH_TEST_BUILD, default build-test) for the
#                    loader, the adapter and the cipher tool.
#   BENCH_TSQL_INDEXES  how the engine's tables are loaded, one run of every type each
#                    (default "keys none"): "keys" with the indexes the embedded demo's schema
#                    declares (rows "TYPE@tsql+keys"), "none" without any index (rows
#                    "TYPE@tsql"). After the table, each engine row's growth from the first
#                    size to the last, the tool's beside its set-based statement's.
set -euo pipefail
export LC_ALL=C  # a point in $EPOCHREALTIME and in every number printed
cd "$(dirname "$0")/.."
repo="$(pwd)"
sizes=("$@")
[ "${#sizes[@]}" -gt 0 ] || sizes=(10000 100000 1000000)
tenants=10
job_key=DEMOJOB0001000
build="${BENCH_BUILD_DIR:-$repo/build-bench}"
work_root="${BENCH_WORK_DIR:-$repo/bench}"
read -r -a types <<<"${BENCH_TYPES:-MND IDN SLD KST BKL FTG MST MDT FCD 20P 35P 41P JOB}"
runs="${BENCH_RUNS:-1}"
markdown="${BENCH_MARKDOWN:-}"
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "bench.sh: BENCH_RUNS must be a positive number, not '$runs'" >&2
  exit 2
fi

for size in "${sizes[@]}"; do
  if ! [[ $size =~ ^[0-9]+$ ]] || [ "$size" -lt "$tenants" ]; then
    echo "bench.sh: a size is a number of badges, at least $tenants, not '$size'" >&2
    exit 2
  fi
done
for type in "${types[@]}"; do
  [ -f "bench/baselines/$type.sql" ] || { echo "bench.sh: no baseline for '$type'" >&2; exit 2; }
done

bash scripts/install-deps.sh
bash scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DZEKLOR_TESTS=OFF >/dev/null
zeklor="$build/src/zeklor"
# The update files of a job, from the tool's table of file types.
mapfile -t job_files < <("$build/tools/check/zeklor-check" --list | awk '$3 != "-" { print $3 }')
# The interposer of the end-to-end tests counts the calls; the tool itself has no counter.
counter="$build/zeklor-call-counter.so"
g++ -std=c++20 -O2 -shared -fPIC -Isrc -o "$counter" \
  tests/support/odbc_interposer/odbc_interposer.cpp -lodbc -ldl
round_trip_ms=0.5
read -r -a engine_indexes <<<"${BENCH_TSQL_INDEXES:-keys none}"
for indexes in "${engine_indexes[@]}"; do
  case $indexes in
    keys | none) ;;
    *) echo "bench.sh: BENCH_TSQL_INDEXES takes keys and none, not '$indexes'" >&2; exit 2 ;;
  esac
done

# Runs a command $runs times with its output to $1 (a file or /dev/null): sets `seconds` (the
# shortest wall time), `kib` (the highest peak resident memory, from GNU time) and `status`
# (the first exit code that was not 0, else 0).
measure() {
  local out=$1; shift
  local run start end
  seconds="" kib=0 status=0
  for ((run = 0; run < runs; run++)); do
    local rc=0
    start=$EPOCHREALTIME
    /usr/bin/time -f '%M' -o "$scratch/time" "$@" >"$out" 2>"$scratch/stderr" || rc=$?
    end=$EPOCHREALTIME
    [ "$status" -ne 0 ] || status=$rc
    seconds=$(awk -v a="$start" -v b="$end" -v best="$seconds" \
      'BEGIN { s = b - a; if (best != "" && best < s) s = best; printf "%.3f", s }')
    kib=$(awk -v k="$(tail -n 1 "$scratch/time")" -v m="$kib" 'BEGIN { print (k > m ? k : m) }')
  done
}

header=(badges type records seconds "records/s" "peak MiB" "base s" "base MiB" ratio same
  "trips/rec" "net s")
rows=()     # one line per measurement: the fields of `header`, separated by tabs
notes=()    # the update files of each job run
format='%-8s %-5s %10s %9s %12s %9s %9s %9s %7s %5s %9s %9s\n'
# shellcheck disable=SC2059
printf "$format" "${header[@]}"
# Runs the tool in the workspace's working directory with the arguments given; its figures
# go to $scratch/tool.
run_tool() {
  cd "$ws/app/bin"
  measure /dev/null "$zeklor" "$@"
  rm -f "$scratch/counts"
  LD_PRELOAD="$counter" ZEKLOR_TEST_CALL_COUNTS="$scratch/counts" "$zeklor" "$@" \
    >/dev/null 2>&1 || true
  trips=$(awk '{ n += $2 } END { print n + 0 }' "$scratch/counts" 2>/dev/null || echo 0)
  echo "$seconds $kib $status $trips" >"$scratch/tool"
}

# Prints a row and keeps it for the Markdown table.
report() {
  local line
  line=$(awk -v b="$1" -v t="$2" -v r="$3" -v s="$4" -v k="$5" -v bs="$6" -v bk="$7" \
    -v same="$8" -v trips="$9" -v ms="$round_trip_ms" 'BEGIN {
    rps = s > 0 ? sprintf("%.0f", r / s) : "-"; ratio = bs > 0 ? sprintf("%.2f", s / bs) : "-"
    per = r > 0 ? sprintf("%.4f", trips / r) : "-"
    printf "%s\t%s\t%d\t%.3f\t%s\t%.1f\t%.3f\t%.1f\t%s\t%s\t%s\t%.1f", b, t, r, s, rps,
           k / 1024, bs, bk / 1024, ratio, same, per, trips * ms / 1000 }')
  rows+=("$line")
  IFS=$'\t' read -r -a f <<<"$line"
  # shellcheck disable=SC2059
  printf "$format" "${f[@]}"
}

engine_port="${BENCH_TSQL_ENGINE_PORT:-}"
engine_dir="$(cd .. && pwd)/shared/tsql-engine"
test_build="${BENCH_TEST_BUILD:-$repo/build-test}"
adapter="$test_build/tests/support/tsql_adapter/libzeklor_tsql_adapter.so"
if [ -n "$engine_port" ]; then
  for needed in "$engine_dir/start.sh" "$adapter" "$test_build/tests/e2e/zeklor-mssql-load"; do
    [ -e "$needed" ] || { echo "bench.sh: the T-SQL engine run needs $needed" >&2; exit 2; }
  done
fi

# The records of two outputs (files, or the update files of two job folders) are the same in
# any order.
same_records() {
  if [ -d "$1" ]; then
    local file
    for file in "${job_files[@]}"; do
      same_records "$1/$file" "$2/$file" || return 1
    done
    return 0
  fi
  [ -f "$1" ] || [ ! -f "$2" ] || return 1
  [ -f "$2" ] || [ ! -f "$1" ] || return 1
  [ ! -f "$1" ] || cmp -s <(sort "$1") <(sort "$2")
}

# Every type again on the T-SQL engine, in a copy of the workspace of $size whose database
# lives there, its tables loaded with the demo's indexes ($1 keys) or without any ($1 none).
run_on_engine() {
  local indexes=$1 label=tsql
  [ "$indexes" = none ] || label=tsql+keys
  local instance="$scratch/tsql-engine" ews="$work_root/work-$size-$label"
  rm -rf "$instance" "$ews"
  cp -a "$ws" "$ews"
  bash "$engine_dir/start.sh" "$instance" "$engine_port" >"$scratch/engine.env" \
    2>"$scratch/engine.log" || { cat "$scratch/engine.log" >&2; exit 1; }
  (
    # shellcheck source=/dev/null
    source "$scratch/engine.env"
    export ZEKLOR_TEST_MSSQL_DSN=$TSQL_ENGINE_DSN ZEKLOR_TEST_MSSQL_USER=$TSQL_ENGINE_USER \
      ZEKLOR_TEST_MSSQL_PASSWORD=$TSQL_ENGINE_PASSWORD
    load_start=$EPOCHREALTIME
    ZEKLOR_MSSQL_INDEXES=$([ "$indexes" = none ] || echo 1) \
      bash tests/e2e/mssql_workspace.sh "$ews" "$test_build"
    notes+=("$size badges on the T-SQL engine ($label): loaded in $(awk -v a="$load_start" \
      -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }') s")
    # shellcheck source=/dev/null
    source "$ews/demo.env"
    ws=$ews
    for type in "${types[@]}"; do
      if [ "$type" = JOB ]; then
        [ -d "$work_root/work-$size/out/job" ] || continue
        tool_out="$ews/out/job-$label" local_out="$work_root/work-$size/out/job"
        rm -rf "$tool_out"
        mkdir -p "$tool_out"
        arg=$job_key
      else
        tool_out="$ews/out/$type.$label" local_out="$work_root/work-$size/out/$type.imp"
        arg=$type
      fi
      cd "$ews/app/bin"
      measure /dev/null env LD_PRELOAD="$adapter" "$zeklor" "$tool_out" "$arg"
      tool_seconds=$seconds tool_kib=$kib tool_status=$status
      rm -f "$scratch/counts"
      LD_PRELOAD="$counter $adapter" ZEKLOR_TEST_CALL_COUNTS="$scratch/counts" \
        "$zeklor" "$tool_out" "$arg" >/dev/null 2>&1 || true
      trips=$(awk '{ n += $2 } END { print n + 0 }' "$scratch/counts" 2>/dev/null || echo 0)
      cd "$repo"
      records=0
      if [ -d "$tool_out" ]; then
        for file in "${job_files[@]}"; do
          [ ! -f "$tool_out/$file" ] || records=$((records + $(wc -l <"$tool_out/$file")))
        done
      elif [ -f "$tool_out" ]; then
        records=$(wc -l <"$tool_out")
      fi
      same=yes
      same_records "$tool_out" "$local_out" || same=no
      [ "$tool_status" -eq 0 ] || same="exit $tool_status"
      set_seconds=0 set_kib=0
      if [ -f "bench/set-based/$type.sql" ]; then
        bash bench/expand-baseline.sh "$work_root/work-$size/suite.db" \
          "bench/set-based/$type.sql" >"$scratch/$type.set.sql"
        # shellcheck disable=SC2016  # the positional parameters are sh's own
        measure "$scratch/$type.set.out" sh -c 'exec isql -b -q -x0x09 "$1" "$2" "$3" <"$4"' \
          isql "$TSQL_ENGINE_DSN" "$TSQL_ENGINE_USER" "$TSQL_ENGINE_PASSWORD" \
          "$scratch/$type.set.sql"
        # isql says so in its output when a statement fails, and still exits with 0.
        if [ "$status" -ne 0 ] || grep -q '\[ISQL\]ERROR' "$scratch/$type.set.out"; then
          echo "bench.sh: the set-based statement of $type failed:" >&2
          cat "$scratch/$type.set.out" "$scratch/stderr" >&2
          exit 1
        fi
        set_seconds=$seconds set_kib=$kib
        notes+=("$size badges on the T-SQL engine ($label), set-based statement of $type: \
$(grep -vc '^SQLRowCount' "$scratch/$type.set.out") rows")
      fi
      report "$size" "$type@$label" "$records" "$tool_seconds" "$tool_kib" "$set_seconds" \
        "$set_kib" "$same" "$trips"
    done
    printf '%s\n' "${rows[@]}" >"$scratch/engine.rows"
    printf '%s\n' "${notes[@]}" >"$scratch/engine.notes"
  )
  bash "$engine_dir/stop.sh" "$instance" >/dev/null 2>&1 || true
  rm -rf "$instance"
  # What the subshell added to the table and the notes.
  mapfile -t rows <"$scratch/engine.rows"
  mapfile -t notes <"$scratch/engine.notes"
}

for size in "${sizes[@]}"; do
  ws="$work_root/work-$size"
  ZEKLOR_BUILD_DIR="$build" bash tools/demo/make-workspace.sh "$ws" \
    --tenants "$tenants" --badges-per-tenant $((size / tenants)) >/dev/null
  # shellcheck source=/dev/null
  source "$ws/demo.env"
  scratch="$ws/bench"
  mkdir -p "$scratch"
  for type in "${types[@]}"; do
    if [ "$type" = JOB ] && [ "$(sqlite3 -init /dev/null "$ws/suite.db" \
      "SELECT count(*) FROM \"QVSYSTEM.QvsAswDnl\" WHERE DnlKey = '$job_key'")" -eq 0 ]; then
      notes+=("$size badges: no $job_key, which needs at least 200 badges per tenant")
      continue
    fi
    if [ "$type" = JOB ]; then
      tool_out="$ws/out/job" base_out="$ws/out/job-baseline"
      rm -rf "$tool_out" "$base_out"
      mkdir -p "$tool_out" "$base_out"
      (run_tool "$tool_out" "$job_key")
    else
      tool_out="$ws/out/$type.imp" base_out="$ws/out/$type.baseline"
      (run_tool "$tool_out" "$type")
    fi
    read -r tool_seconds tool_kib tool_status tool_trips <"$scratch/tool"

    bash bench/expand-baseline.sh "$ws/suite.db" "bench/baselines/$type.sql" "$base_out" \
      >"$scratch/$type.sql"
    if [ "$type" = JOB ]; then
      measure /dev/null sqlite3 -batch -noheader -list -init /dev/null "$ws/suite.db" \
        ".read $scratch/$type.sql"
    else
      measure "$base_out" sqlite3 -batch -noheader -list -init /dev/null "$ws/suite.db" \
        ".read $scratch/$type.sql"
    fi
    if [ "$status" -ne 0 ]; then
      echo "bench.sh: the baseline of $type failed:" >&2
      cat "$scratch/stderr" >&2
      exit 1
    fi

    same=yes
    if [ "$type" = JOB ]; then
      records=0 counts=""
      for file in "${job_files[@]}"; do
        # The tool makes an update file only when it has something to write to it.
        written="$tool_out/$file"
        [ -f "$written" ] || written=/dev/null
        n=$(wc -l <"$written")
        records=$((records + n)) counts+="${counts:+, }$file $n"
        cmp -s "$written" "$base_out/$file" || same=no
      done
      notes+=("$size badges, update files of $job_key: $counts")
    else
      records=0
      [ ! -f "$tool_out" ] || records=$(wc -l <"$tool_out")
      cmp -s "$tool_out" "$base_out" || same=no
    fi
    [ "$tool_status" -eq 0 ] || same="exit $tool_status"
    report "$size" "$type" "$records" "$tool_seconds" "$tool_kib" "$seconds" "$kib" "$same" \
      "$tool_trips"
  done
  if [ -n "$engine_port" ]; then
    for indexes in "${engine_indexes[@]}"; do run_on_engine "$indexes"; done
  fi
done
for note in "${notes[@]}"; do echo "$note"; done

# Each engine row's growth from the first size to the last: the tool's time, and its
# set-based statement's.
growth=()
if [ -n "$engine_port" ] && [ "${#sizes[@]}" -gt 1 ]; then
  mapfile -t growth < <(printf '%s\n' "${rows[@]}" | awk -F'\t' -v first="${sizes[0]}" \
    -v last="${sizes[${#sizes[@]} - 1]}" '
    $2 ~ /@/ && $1 == first { t[$2] = $4; b[$2] = $7; order[++n] = $2 }
    $2 ~ /@/ && $1 == last { lt[$2] = $4; lb[$2] = $7 }
    END {
      for (i = 1; i <= n; i++) {
        k = order[i]
        if (!(k in lt) || t[k] <= 0) continue
        base = (b[k] > 0 && lb[k] > 0) ? sprintf("%.2f", lb[k] / b[k]) : "-"
        printf "%s\t%s\t%s\t%.2f\t%s\n", k, first, last, lt[k] / t[k], base
      }
    }')
  if [ "${#growth[@]}" -gt 0 ]; then
    printf '%-16s %8s %8s %12s %12s\n' type from to "tool growth" "base growth"
    for line in "${growth[@]}"; do
      IFS=$'\t' read -r -a f <<<"$line"
      printf '%-16s %8s %8s %12s %12s\n' "${f[@]}"
    done
  fi
fi

if [ -n "$markdown" ]; then
  {
    invocation="scripts/bench.sh ${sizes[*]}"
    [ "$runs" -eq 1 ] || invocation="BENCH_RUNS=$runs $invocation"
    echo "Produced by \`$invocation\` on $(date -u '+%Y-%m-%d %H:%M UTC'):" \
      "$(nproc) CPUs ($(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo))," \
      "SQLite $(sqlite3 --version | cut -d' ' -f1), $(odbcinst --version)."
    echo
    printf '| %s ' "${header[@]}"; echo '|'
    printf '|%s' ---: --- ---: ---: ---: ---: ---: ---: ---: --- ---: ---:; echo '|'
    for line in "${rows[@]}"; do
      IFS=$'\t' read -r -a f <<<"$line"
      printf '| %s ' "${f[@]}"; echo '|'
    done
    if [ "${#growth[@]}" -gt 0 ]; then
      echo
      echo '| type | from badges | to badges | tool growth | base growth |'
      echo '|---|---:|---:|---:|---:|'
      for line in "${growth[@]}"; do
        IFS=$'\t' read -r -a f <<<"$line"
        printf '| %s ' "${f[@]}"; echo '|'
      done
    fi
    if [ "${#notes[@]}" -gt 0 ]; then
      echo
      for note in "${notes[@]}"; do echo "- $note"; done
    fi
  } >"$markdown"
  echo "Markdown table written to $markdown"
fi
