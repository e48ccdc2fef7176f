#!/usr/bin/env bash
# Prints the baseline script of one file type for one demo database, ready for the sqlite3
# shell:
#
#   bench/expand-baseline.sh DATABASE bench/baselines/TYPE.sql [OUT_DIR] >script.sql
#   sqlite3 -batch -noheader -list -init /dev/null DATABASE <script.sql >TYPE.baseline
#
# A baseline file is plain SQL. The lines after a line "-- for each tenant", up to a line
# "-- end of tenants" or the end of the file, are repeated for every tenant the tool's
# tenant cursor lists, in the order it lists them, with {schema} replaced by the tenant's
# schema (trailing blanks removed) and {licence}, {tenant} and {site} by its licence
# number, tenant number and site as SQL text literals, each of at most five characters, as
# the tool holds them. The other lines come once. {out} stands for OUT_DIR everywhere, for
# a baseline that writes files of its own. The tenant list is read here, before the script
# runs: it is one small query, the same the tool sends once per run.
set -euo pipefail

[ $# -eq 2 ] || [ $# -eq 3 ] || {
  echo "usage: $0 DATABASE BASELINE.sql [OUT_DIR]" >&2
  exit 2
}
database=$1
baseline=$2
out_dir=${3:-}

# schema, licence, tenant, site: one tenant per line, separated by tabs; the literals are
# quoted for SQL by the engine itself.
tenants=
grep -qx -- '-- for each tenant' "$baseline" &&
  tenants=$(sqlite3 -batch -noheader -list -separator $'\t' -init /dev/null "$database" \
  "SELECT rtrim(MNDSCH), quote(substr(coalesce(MNDLIZ, ''), 1, 5)),
          quote(substr(coalesce(MNDNUM, ''), 1, 5)), quote(substr(coalesce(MNDSTO, ''), 1, 5))
   FROM \"qvsystem.qvs112mnd\" WHERE MNDKON = 0 AND MNDSCH IS NOT NULL")

awk -v tenants="$tenants" -v out_dir="$out_dir" '
  # gsub treats "&" and "\" in its replacement specially; the values are taken literally.
  function literal(s) { gsub(/[\\&]/, "\\\\&", s); return s }
  function emit(line) { gsub(/\{out\}/, literal(out_dir), line); print line }
  function repeat_block(    t, i, f, line) {
    for (t = 1; t <= n; t++) {
      if (rows[t] == "") continue
      split(rows[t], f, "\t")
      for (i = 1; i <= count; i++) {
        line = lines[i]
        gsub(/\{schema\}/, literal(f[1]), line)
        gsub(/\{licence\}/, literal(f[2]), line)
        gsub(/\{tenant\}/, literal(f[3]), line)
        gsub(/\{site\}/, literal(f[4]), line)
        emit(line)
      }
    }
    count = 0
  }
  BEGIN { n = split(tenants, rows, "\n") }
  !block && $0 == "-- for each tenant" { block = 1; next }
  block && $0 == "-- end of tenants" { repeat_block(); block = 0; next }
  block { lines[++count] = $0; next }
  { emit($0) }
  END { if (block) repeat_block() }' "$baseline"
