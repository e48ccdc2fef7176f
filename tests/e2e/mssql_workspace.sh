#!/usr/bin/env bash
# Moves the suite database of a demo workspace to the SQL Server data source named by
# ZEKLOR_TEST_MSSQL_DSN (login ZEKLOR_TEST_MSSQL_USER / _PASSWORD): copies it there with
# zeklor-mssql-load, points the workspace's settings at that data source and login, and
# takes the SQLite file and its data source file out of the workspace, so that the tool can
# only read the copy. golden_output.sh runs it when ZEKLOR_GOLDEN_DATABASE names it.
# Usage: mssql_workspace.sh WORKSPACE BUILD_DIR
# With ZEKLOR_MSSQL_INDEXES=1 the copies get the indexes the demo's schema declares (see
# zeklor-mssql-load --indexes); without it none.
set -euo pipefail
ws=$1
build=$2
: "${ZEKLOR_TEST_MSSQL_DSN:?names the SQL Server data source}"
load_options=()
[ -z "${ZEKLOR_MSSQL_INDEXES:-}" ] || load_options=(--indexes)
"$build/tests/e2e/zeklor-mssql-load" "$ws/suite.db" "$ZEKLOR_TEST_MSSQL_DSN" \
    "${ZEKLOR_TEST_MSSQL_USER:-}" "${ZEKLOR_TEST_MSSQL_PASSWORD:-}" "${load_options[@]}" >/dev/null

key=$(set +u; source "$ws/demo.env"; printf '%s' "$ZEKLOR_CREDENTIAL_KEY")
encrypt() {
    printf '%s' "$1" | ZEKLOR_CREDENTIAL_KEY=$key "$build/tools/cipher/zeklor-cipher"
}
dsn=$(encrypt "$ZEKLOR_TEST_MSSQL_DSN")
login=$(encrypt "${ZEKLOR_TEST_MSSQL_USER:-}")
password=$(encrypt "${ZEKLOR_TEST_MSSQL_PASSWORD:-}")
settings=$ws/Files/Quorvalis.Ini
sed -i -e "s/^\([0-9]*;DATABASE;\)[0-9A-F]*\r\$/\1$dsn\r/" \
    -e "s/^\([0-9]*;LOGIN;\)[0-9A-F]*\r\$/\1$login\r/" \
    -e "s/^\([0-9]*;PASS;\)[0-9A-F]*\r\$/\1$password\r/" "$settings"
for value in "$dsn" "$login" "$password"; do
    grep -q ";$value"$'\r' "$settings" || { echo "settings not rewritten" >&2; exit 1; }
done

# The caller's data sources (ODBCINI, ODBCSYSINI) name the SQL Server one.
sed -i '/^export ODBCINI=/d' "$ws/demo.env"
rm -f "$ws/suite.db" "$ws/odbc.ini"
