#!/usr/bin/env bash
# Installs what building, testing, running the demo and the benchmarks need on Debian 12.
# Usage: install-deps.sh [demo]   ("demo": only what building the programs and running the
#        demo need, without the test frameworks, the fuzzing compiler and the rest)
set -euo pipefail

packages=(
  build-essential cmake g++ pkg-config
  unixodbc unixodbc-dev odbcinst libsqliteodbc
  sqlite3 libsqlite3-dev
)
if [ "${1:-}" != demo ]; then
  packages+=(
    libgtest-dev libgmock-dev
    faketime
    locales
    time
    clang libclang-rt-14-dev
    clang-format
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
