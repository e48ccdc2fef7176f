#!/usr/bin/env bash
# The SQL Server tier of the tests: every test that needs a SQL Server (the database tests'
# instances on the SQL Server backend, named .../mssql by the backend list, and the suites
# named SqlServer..., the only ones the SQL Server data source helpers serve: see
# tests/support/sql_server_dsn.h) and the kept outputs of every file type, run on a T-SQL
# server.
#
#   scripts/mssql-tier.sh [BUILD_DIR]        (default build-test; built with the tests)
#
# - With ZEKLOR_TEST_MSSQL_DSN (and _USER, _PASSWORD) set: the database tests on that SQL
#   Server data source, as they are (the kept outputs need the server's clock at their fixed
#   moment, so they are left out). The tests create the schemas QVSYSTEM and MANDANT1 there: use a scratch
#   database.
# - Otherwise, when the workspace's T-SQL engine lies beside the repository
#   (../shared/tsql-engine/start.sh): on an instance of it started here and always stopped
#   again, with the test adapter for its differences from SQL Server preloaded (see
#   docs/dialects.md). ZEKLOR_TSQL_ENGINE_PORT chooses its port (default: the first free
#   one from 14330).
# - Otherwise the tier is skipped, with one line saying so.
# Any failing test fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
source scripts/test-report.sh
build=$(cd "${1:-build-test}" && pwd)
engine=$(cd .. && pwd)/shared/tsql-engine
tests=$build/tests/zeklor_tests
adapter=$build/tests/support/tsql_adapter/libzeklor_tsql_adapter.so

# Files whose records, or some of them, come in the order the server chooses: their queries
# have no ORDER BY, or one that leaves ties (the engine's choice changes with its statistics):
# these, and every update file of the job (named in the tool's table of file types). They are
# compared as the same records in any order; all others byte for byte.
server_ordered=(MND.imp IDN.imp SLD.imp BKL.imp MST.imp 20P.imp 35P.imp 41P.imp)

run_tier() {  # one test at a time: they share the database
    local status=0
    "$tests" --gtest_filter='*/mssql:SqlServer*' --gtest_brief=1 \
        --gtest_output="xml:$build/mssql-report.xml" || status=$?
    report_tier "SQL Server tier ($1)" "$build/mssql-report.xml"
    return "$status"
}
# The kept outputs need the server's clock at their moment: only on the engine.
run_golden() {
    echo "Kept outputs through the SQL Server texts:"
    local update_file
    while read -r _ _ update_file; do
        [ "$update_file" = - ] || server_ordered+=("job-$update_file")
    done < <("$build/tools/check/zeklor-check" --list)
    ZEKLOR_GOLDEN_DATABASE=$repo/tests/e2e/mssql_workspace.sh \
        ZEKLOR_GOLDEN_ANY_ORDER="${server_ordered[*]}" \
        bash "$repo/tests/e2e/golden_output.sh" "$build" "$repo/tests/e2e/golden"
}

if [ -n "${ZEKLOR_TEST_MSSQL_DSN:-}" ]; then
    echo "SQL Server tier: on the data source $ZEKLOR_TEST_MSSQL_DSN"
    run_tier "data source $ZEKLOR_TEST_MSSQL_DSN"
    exit 0
fi
if [ ! -f "$engine/start.sh" ]; then
    echo "SQL Server tier skipped: no T-SQL engine at $engine; to run it against a SQL Server" \
         "of your own: ZEKLOR_TEST_MSSQL_DSN=... ZEKLOR_TEST_MSSQL_USER=..." \
         "ZEKLOR_TEST_MSSQL_PASSWORD=... bash scripts/mssql-tier.sh [BUILD_DIR] (a scratch database)"
    [ -z "${ZEKLOR_TEST_SUMMARY:-}" ] ||
        echo "SQL Server tier: skipped, no T-SQL engine and no SQL Server data source" >>"$ZEKLOR_TEST_SUMMARY"
    exit 0
fi

port=${ZEKLOR_TSQL_ENGINE_PORT:-}
if [ -z "$port" ]; then
    for port in $(seq 14330 14399); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
    done
fi
instance=$(mktemp -d /tmp/zeklor-tsql.XXXXXX)
stop_engine() {
    bash "$engine/stop.sh" "$instance" >/dev/null 2>&1 || true
    rm -rf "$instance"
}
trap stop_engine EXIT
trap "exit 130" INT TERM

# The system's driver list, before the engine's environment names its own.
system_drivers=$(env -u ODBCSYSINI odbcinst -j 2>/dev/null | sed -n 's/^DRIVERS\.*: //p')

# The kept outputs' fixed moment: the engine's clock starts there (and runs on). Its start
# checks the server with isql, which keeps a history in the home directory: the instance's
# folder is its home instead.
started=$SECONDS
HOME=$instance FAKETIME="@2026-03-02 09:30:00" bash "$engine/start.sh" "$instance" "$port" >"$instance.env" \
    2>"$instance.log" || { cat "$instance.log" >&2; rm -f "$instance.env" "$instance.log"; exit 1; }
# shellcheck source=/dev/null
source "$instance.env"
rm -f "$instance.env" "$instance.log"

# A driver list of our own: the system's drivers (the tests need SQLite3 too), the engine's
# TDS driver with connection pooling (each connection of the engine pays for warming its
# catalogue caches; pooled, a test process pays once), and the engine's data source.
odbc=$instance/zeklor-odbc
mkdir -p "$odbc"
tds_driver=$(sed -n 's/^Driver=//p' "$ODBCSYSINI/odbcinst.ini" | head -n 1)
{
    printf '[ODBC]\nPooling=Yes\n\n'
    cat "${system_drivers:-/etc/odbcinst.ini}"
    printf '\n[ZeklorTds]\nDriver=%s\nCPTimeout=600\n' "$tds_driver"
} >"$odbc/odbcinst.ini"
sed 's/^Driver=.*/Driver=ZeklorTds/' "$ODBCINI" >"$odbc/odbc.ini"
export ODBCSYSINI=$odbc ODBCINI=$odbc/odbc.ini
unset TSQL_ENGINE_PG_PORT
echo "SQL Server tier: on the T-SQL engine (started in $((SECONDS - started)) s, port $port)"

export ZEKLOR_TEST_MSSQL_DSN=$TSQL_ENGINE_DSN ZEKLOR_TEST_MSSQL_USER=$TSQL_ENGINE_USER \
    ZEKLOR_TEST_MSSQL_PASSWORD=$TSQL_ENGINE_PASSWORD
LD_PRELOAD=$adapter run_tier "T-SQL engine"
LD_PRELOAD=$adapter run_golden
echo "SQL Server tier passed on the T-SQL engine in $((SECONDS - started)) s"
