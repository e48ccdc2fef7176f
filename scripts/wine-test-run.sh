#!/usr/bin/env bash
# Runs one Windows program of the cross build under Wine the way the test suite expects its
# surroundings (CTest's emulator of the Windows tier, see scripts/test-windows.sh): a private
# odbc.ini with the test data sources in it. The driver
# manager under Wine reads ODBCINI only as it was when Wine started, and a data source names
# its database by its host path, so both are prepared here rather than by the test process.
# Usage: wine-test-run.sh PROGRAM.exe [ARGS...]
set -euo pipefail
dir=$(mktemp -d "${TMPDIR:-/tmp}/zeklor-wine-XXXXXX")
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/odbc"
cat >"$dir/odbc/odbc.ini" <<INI
[zeklor_test]
Driver=SQLite3
Database=$dir/odbc/suite.db
StepAPI=1

[zeklor_demo]
Driver=SQLite3
Database=$dir/odbc/demo.db
StepAPI=1
NoCreat=1
INI
windows() { printf 'Z:%s' "${1//\//\\}"; }
export ODBCINI=$dir/odbc/odbc.ini
export ZEKLOR_TEST_ODBC_DIR=$(windows "$dir/odbc")
export WINEDEBUG=${WINEDEBUG:--all}
set +e
wine "$@"
status=$?
set -e
exit "$status"
