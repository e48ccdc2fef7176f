#!/usr/bin/env bash
# Builds a complete ZEKLOR demo workspace in DIR: the settings file with encrypted
# credentials, the log, output and transfer folders, the working directory of the tool, a
# demo suite database (SQLite) and an ODBC data source for it.
#
#   tools/demo/make-workspace.sh DIR [--tenants N] [--badges-per-tenant N] [--seed N]
#
# DIR is created when missing. A DIR that exists and is not empty is refused unless this
# script made it (it leaves the marker file .zeklor-demo there); such a DIR is rebuilt from
# scratch. The binaries come from $ZEKLOR_BUILD_DIR (default: <repo>/build).
set -euo pipefail

program=${0##*/}
script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd -P)
repo_dir=$(cd "$script_dir/../.." && pwd -P)
build_dir=${ZEKLOR_BUILD_DIR:-$repo_dir/build}
cipher=$build_dir/tools/cipher/zeklor-cipher
demo_db=$build_dir/tools/demo/zeklor-demo-db

readonly dsn=ZEKLOR_DEMO
readonly credential_key='Demo!24'
readonly login=zeklor
readonly password='Stempel#2024'
readonly marker=.zeklor-demo

usage() {
    cat <<EOF
usage: $program DIR [--tenants N] [--badges-per-tenant N] [--seed N]
  DIR                     workspace to build (created when missing; an existing one must
                          be empty or a workspace this script built before)
  --tenants N             regular tenants of the demo database (default 4)
  --badges-per-tenant N   badges of each regular tenant (default 50)
  --seed N                seed of the pseudo-random demo data (default 1)
Binaries are taken from \$ZEKLOR_BUILD_DIR (now: $build_dir).
EOF
}

die() {
    printf '%s: %s\n' "$program" "$*" >&2
    exit 2
}

# $1 quoted for a shell, in single quotes.
sh_quote() {
    local quote="'"
    printf "'%s'" "${1//$quote/$quote\\$quote$quote}"
}

# The stored form of $1 under the demo credential key.
encrypt() {
    local stored
    stored=$(printf '%s' "$1" | ZEKLOR_CREDENTIAL_KEY=$credential_key "$cipher") ||
        die "zeklor-cipher failed"
    [[ $stored =~ ^[0-9A-F]+$ ]] || die "zeklor-cipher printed '$stored', not upper-case hex"
    printf '%s' "$stored"
}

# One settings entry: a group line and a value line "NUMBER;KEY;STORED VALUE", CRLF ended.
settings_entry() {
    local group=$1 number=$2 key=$3 stored=$4
    printf ';%s;\r\n%s;%s;%s\r\n' "$group" "$number" "$key" "$stored"
}

dir=
generator_options=()
while (($# > 0)); do
    case $1 in
        -h | --help)
            usage
            exit 0
            ;;
        --tenants | --badges-per-tenant | --seed)
            (($# >= 2)) || die "$1 needs a value"
            [[ $2 =~ ^[0-9]+$ ]] || die "$1 needs a whole number, not '$2'"
            generator_options+=("$1" "$2")
            shift 2
            ;;
        --tenants=* | --badges-per-tenant=* | --seed=*)
            [[ ${1#*=} =~ ^[0-9]+$ ]] || die "${1%%=*} needs a whole number, not '${1#*=}'"
            generator_options+=("${1%%=*}" "${1#*=}")
            shift
            ;;
        -*)
            usage >&2
            die "unknown option '$1'"
            ;;
        *)
            [[ -z $dir ]] || die "only one DIR, please ('$dir' and '$1')"
            dir=$1
            shift
            ;;
    esac
done
if [[ -z $dir ]]; then
    usage >&2
    die "DIR is missing"
fi

for binary in "$cipher" "$demo_db"; do
    [[ -x $binary ]] || die "$binary not found; build it first, e.g." \
        "cmake -S '$repo_dir' -B '$build_dir' && cmake --build '$build_dir'" \
        "(or point ZEKLOR_BUILD_DIR at your build directory)"
done

if [[ -e $dir && ! -d $dir ]]; then
    die "$dir exists and is not a directory"
fi
if [[ -d $dir && ! -e $dir/$marker ]]; then
    first_entry=$(find "$dir" -mindepth 1 -maxdepth 1 -print -quit)
    [[ -z $first_entry ]] ||
        die "$dir is not empty and not a demo workspace (no $marker in it); choose another DIR"
fi
mkdir -p -- "$dir"
root=$(cd -- "$dir" && pwd -P)
printf 'ZEKLOR demo workspace, built by tools/demo/make-workspace.sh, which rebuilds it.\n' \
    >"$root/$marker"

# The database first: zeklor-demo-db replaces suite.db only when it succeeds, so a failed
# run leaves a workspace built before as it was.
database=$root/suite.db
"$demo_db" --out "$database" "${generator_options[@]}"

stored_language=$(encrypt DE)
stored_dsn=$(encrypt "$dsn")
stored_login=$(encrypt "$login")
stored_password=$(encrypt "$password")

# Everything else is made anew.
find "$root" -mindepth 1 -maxdepth 1 ! -name suite.db ! -name "$marker" -exec rm -rf -- {} +

mkdir -p "$root/Files" "$root/Quorvalis_php/log" "$root/app/bin" "$root/out" \
    "$root/transfer/ZUNB"

settings=$root/Files/Quorvalis.Ini
{
    settings_entry ALLGEMEIN 9 SPRACHE "$stored_language"
    settings_entry DATENBANK 1 DATABASE "$stored_dsn"
    settings_entry DATENBANK 2 LOGIN "$stored_login"
    settings_entry DATENBANK 3 PASS "$stored_password"
} >"$settings"

# The balance file's field map in the working directory, and the bonus data of the tenant
# at site 42381 in the transfer folder.
cp "$script_dir/SaldoVKT.ini" "$root/app/bin/SaldoVKT.ini"
cp "$script_dir/PraemienZUNB.txt" "$root/transfer/ZUNB/PraemienZUNB.txt"

# Data source options of the SQLite ODBC driver: StepAPI=1 fetches row by row instead of
# loading a whole result into memory first; NoTXN=1 only pretends transactions (the tool
# reads); NoCreat=1 makes a missing database file an error instead of a new empty
# database; Timeout is the lock timeout in milliseconds.
odbc_ini=$root/odbc.ini
cat >"$odbc_ini" <<EOF
[$dsn]
Description=ZEKLOR demo suite database
Driver=SQLite3
Database=$database
StepAPI=1
NoTXN=1
NoCreat=1
Timeout=5000
EOF

env_file=$root/demo.env
quoted_env_file=$(sh_quote "$env_file")
quoted_odbc_ini=$(sh_quote "$odbc_ini")
quoted_key=$(sh_quote "$credential_key")
quoted_workdir=$(sh_quote "$root/app/bin")
{
    printf '# ZEKLOR demo workspace %s: source this file (. %s)\n' "$root" "$quoted_env_file"
    printf 'export ODBCINI=%s\n' "$quoted_odbc_ini"
    printf 'export ZEKLOR_CREDENTIAL_KEY=%s\n' "$quoted_key"
} >"$env_file"

if command -v odbcinst >/dev/null && ! odbcinst -q -d -n SQLite3 >/dev/null 2>&1; then
    printf '%s: warning: no ODBC driver SQLite3 is registered (package libsqliteodbc)\n' \
        "$program" >&2
fi

cat <<EOF

ZEKLOR demo workspace ready
  workspace     $root
  working dir   $root/app/bin
  settings      $settings
  database      $database (DSN $dsn in $odbc_ini)
  out dir       $root/out
  transfer dir  $root/transfer/ZUNB
  log file      $root/Quorvalis_php/log/zeklor.log
To use it:
  . $quoted_env_file
  cd $quoted_workdir
EOF
