#!/usr/bin/env bash
# The Windows tier of the tests (called by scripts/test.sh): installs MinGW-w64 and Wine,
# cross-builds the three programs and the unit and database tests for 64-bit Windows
# (GoogleTest built for the cross toolchain from Debian's sources), runs the tests by CTest
# under Wine (the database tests through Wine's odbc32, which hands on to the host's
# unixODBC and the SQLite ODBC driver), compares the kept outputs written by zeklor.exe with
# tests/e2e/golden, checks zeklor-cipher.exe's bytes against the host's and builds the ZIP.
# Usage: test-windows.sh [HOST_BUILD_DIR]   (default build-test: its zeklor-demo-db and
#        zeklor-cipher make the demo workspaces; scripts/test.sh builds it first)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
source scripts/test-report.sh
host=$(cd "${1:-build-test}" && pwd)
dir=${ZEKLOR_WINDOWS_BUILD_DIR:-build-windows}
started=$SECONDS

# groff-base turns the manual pages into the text files of the ZIP; ninja-build builds.
packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest groff-base ninja-build)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "Windows tier: packages ready after $((SECONDS - started)) s"

# One Wine prefix, in the build directory, and one persistent wineserver for everything that
# runs under Wine, from the listing of the tests after the build on: nothing of Wine's goes
# to the home directory (no ~/.wine, no menu entries of winemenubuilder), and without the
# server each test would start and stop one of its own (seconds instead of a tenth of one).
mkdir -p "$dir"
export WINEPREFIX=$repo/$dir/wine-prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$WINEPREFIX"
wineserver -p || true  # a server left running for this prefix serves as well
trap 'wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit 2>/dev/null || true

toolchain=$repo/cmake/mingw-w64.cmake
gtest=$repo/$dir/googletest
if [ ! -f "$gtest/prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -G Ninja -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest/prefix" >/dev/null
  cmake --build "$gtest/build" --parallel "$(nproc)" >/dev/null
  cmake --install "$gtest/build" >/dev/null
fi

cmake -G Ninja -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DZEKLOR_WERROR=ON -DGTest_DIR="$gtest/prefix/lib/cmake/GTest" \
  -DZEKLOR_HOST_DEMO_DB="$host/tools/demo/zeklor-demo-db" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$repo/scripts/wine-test-run.sh" >/dev/null
cmake --build "$dir" --parallel "$(nproc)"
echo "Windows tier: built after $((SECONDS - started)) s"

run_ctest_tier "Windows tier (under Wine)" "$dir" --parallel "$(nproc)"
echo "Windows tier: tests passed after $((SECONDS - started)) s"

# The kept outputs, written by zeklor.exe.
ZEKLOR_PROGRAM="wine $repo/$dir/src/zeklor.exe" bash tests/e2e/golden_output.sh "$host" tests/e2e/golden

# zeklor-cipher.exe writes the bytes the host's zeklor-cipher writes, and exits as it does.
same_as_host() {
  local input=$1
  shift
  local linux windows linux_status=0 windows_status=0
  linux=$(printf '%s' "$input" | "$host/tools/cipher/zeklor-cipher" "$@" | od -An -tx1) || linux_status=$?
  windows=$(printf '%s' "$input" | wine "$dir/tools/cipher/zeklor-cipher.exe" "$@" | od -An -tx1) ||
    windows_status=$?
  if [ "$linux" != "$windows" ] || [ "$linux_status" != "$windows_status" ]; then
    echo "zeklor-cipher.exe $* differs from the host's: $windows ($windows_status), not $linux ($linux_status)" >&2
    exit 1
  fi
}
export ZEKLOR_CREDENTIAL_KEY='Kq7#vT2'
same_as_host 'MyDsn'
same_as_host $'MyDsn\r\n'
same_as_host $'Stempel#2024\x1a more\n'
same_as_host "$(printf 'MyDsn' | "$host/tools/cipher/zeklor-cipher")" -d
same_as_host 'not hex' -d
same_as_host '' --help
unset ZEKLOR_CREDENTIAL_KEY
echo "zeklor-cipher.exe: the same bytes and exit codes as on Linux"

# zeklor.exe's wrong calls, which stop before any connection: the same console bytes and exit
# codes (90) as the host's zeklor.
calls=$(mktemp -d)
long_path=$(printf 'x%.0s' {1..200})
for call in "" "out.imp" "$long_path MND"; do
  read -ra args <<<"$call"
  linux_status=0 windows_status=0
  linux=$(cd "$calls" && "$host/src/zeklor" "${args[@]}" | od -An -tx1) || linux_status=$?
  windows=$(cd "$calls" && wine "$repo/$dir/src/zeklor.exe" "${args[@]}" | od -An -tx1) ||
    windows_status=$?
  if [ "$linux" != "$windows" ] || [ "$linux_status" != "$windows_status" ] ||
     [ "$windows_status" != 90 ]; then
    echo "zeklor.exe ${call:0:40}: exit $windows_status, not $linux_status as on Linux (or not 90)," \
         "or other bytes on standard output" >&2
    exit 1
  fi
done
rm -rf "$calls"
echo "zeklor.exe: the same banner bytes and exit code 90 for wrong calls as on Linux"

(cd "$dir" && cpack -G ZIP >/dev/null && ls -1 "$PWD"/zeklor-*-win64.zip)
echo "Windows tier: done after $((SECONDS - started)) s"
