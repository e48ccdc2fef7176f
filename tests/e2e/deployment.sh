#!/usr/bin/env bash
# The shipped service unit, its wrapper and key file, used as a site uses them, on a demo
# workspace: the unit passes systemd-analyze verify (where it is at hand); the wrapper, run
# with nothing but the unit's environment (env -i), its key file and the site's data-source
# file, writes each type under its usual name and runs a job key; a cron line reads the same
# key file with set -a, and without it the run says that the key is missing.
# Usage: deployment.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
unit=$repo/packaging/systemd/zeklor-export@.service
timer=$repo/packaging/systemd/zeklor-export@.timer
wrapper=$repo/packaging/libexec/zeklor-export
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "deployment: $*" >&2; exit 1; }

ZEKLOR_BUILD_DIR="$build" bash "$repo/tools/demo/make-workspace.sh" "$work/ws" \
  --tenants 2 --badges-per-tenant 5 >/dev/null
ws=$work/ws
odbcini=$ws/odbc.ini  # the site's /etc/odbc.ini
mkdir -p "$work/bin" "$ws/transfer/jobs"
ln -s "$build/src/zeklor" "$work/bin/zeklor"
ln -s "$build/tools/check/zeklor-check" "$work/bin/zeklor-check"

# The key file in the shipped form, with the demo's key.
keyfile=$work/credential.env
sed "s|'change-me'|'Demo!24'|" "$repo/packaging/examples/credential.env" >"$keyfile"
grep -q "^ZEKLOR_CREDENTIAL_KEY='Demo!24'$" "$keyfile" || fail "the key file's form changed"
grep -q '^export' "$keyfile" && fail "the key file has an export line, which EnvironmentFile= refuses"

# The unit with this workspace's paths.
site_unit=$work/units/zeklor-export@MND.service
mkdir -p "$work/units"
sed -e "s|/usr/libexec/zeklor/zeklor-export|$wrapper|" -e "s|/etc/zeklor/credential.env|$keyfile|" \
    -e "s|/srv/quorvalis/app/bin|$ws/app/bin|" -e "s|/srv/transfer|$ws/transfer|g" \
    "$unit" >"$site_unit"
cp "$timer" "$work/units/zeklor-export@MND.timer"
if command -v systemd-analyze >/dev/null; then
  out=$(systemd-analyze verify --man=no "$site_unit" "$work/units/zeklor-export@MND.timer" 2>&1) ||
    fail "systemd-analyze verify: $out"
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
else
  echo "deployment: systemd-analyze not at hand, the unit is not verified"
fi

# What the unit gives the process: its Environment= lines, the key file as EnvironmentFile=
# reads it (NAME='value'), systemd's PATH; the data sources as the site's odbc.ini has them.
unit_env=()
while IFS= read -r line; do unit_env+=("${line#Environment=}"); done \
  < <(grep '^Environment=' "$site_unit")
while IFS= read -r line; do
  case $line in '#'* | '') continue ;; esac
  name=${line%%=*} value=${line#*=}
  value=${value#\'} value=${value%\'}
  unit_env+=("$name=$value")
done <"$keyfile"
workdir=$(sed -n 's/^WorkingDirectory=//p' "$site_unit")
service() {
  (cd "$workdir" && env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ODBCINI="$odbcini" ZEKLOR_BIN_DIR="$work/bin" "${unit_env[@]}" "$wrapper" "$1")
}

# Every type under its usual name.
while read -r code name _; do
  rm -f "$ws/transfer/$name"
  service "$code" 2>"$work/err" || fail "$code: exit $? ($(cat "$work/err"))"
  [ -s "$ws/transfer/$name" ] || fail "$code: no $name"
  "$build/tools/check/zeklor-check" "$code" "$ws/transfer/$name" || fail "$code: $name is not sound"
done < <("$build/tools/check/zeklor-check" --list)
service 20p 2>/dev/null || fail "20p: exit $?"
[ -s "$ws/transfer/mgsst20p.imp" ] || fail "20p: no mgsst20p.imp"

# A job key: its update files in the job folder.
service DEMOJOB0000001 2>"$work/err" || fail "job: exit $? ($(cat "$work/err"))"
for name in idstamm_upd.imp aswbkl_upd.imp mgsst20p_upd.imp mgsst35p_upd.imp mgsst41p_upd.imp; do
  [ -f "$ws/transfer/jobs/$name" ] || fail "job: no $name"
done
# A wrong type is a wrong call, said on standard error.
code=0; service MN 2>"$work/err" || code=$?
[ "$code" = 90 ] || fail "MN: exit $code"
grep -q "Dateityp 'MN' ungueltig" "$work/err" || fail "MN: $(cat "$work/err")"

# A cron line: the same key file, read with set -a.
cron() {
  env -i PATH=/usr/bin:/bin HOME="$work" ODBCINI="$odbcini" sh -c "$1"
}
rm -f "$ws/out/mndstamm.imp"
cron "cd '$ws/app/bin' && set -a && . '$keyfile' && set +a && '$build/src/zeklor' '$ws/out/mndstamm.imp' MND" ||
  fail "cron line: exit $?"
[ -s "$ws/out/mndstamm.imp" ] || fail "cron line: no file"
# Sourced without set -a the key stays unexported: the run says so.
code=0
cron "cd '$ws/app/bin' && . '$keyfile' && '$build/src/zeklor' '$ws/out/mndstamm.imp' MND" \
  2>"$work/err" || code=$?
[ "$code" = 99 ] || fail "cron line without set -a: exit $code"
grep -q "^zeklor: Kein Schluessel fuer die Zugangsdaten" "$work/err" ||
  fail "cron line without set -a: $(cat "$work/err")"
echo "deployment: the unit, its wrapper and the key file work as a site uses them"
