#!/usr/bin/env bash
# Builds the Debian package from a Release build with warnings as errors and Debian's
# hardening flags (everything, the tests too: CI's one Release build), checks it with
# lintian (an error or a warning fails), installs it with apt-get as a user would, and runs
# the demo with the installed binaries; then checks that the man pages and the examples are
# where the package puts them.
# Usage: scripts/package-check.sh [BUILD_DIR]   (default: build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
bash scripts/install-deps.sh

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! command -v lintian >/dev/null; then
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends lintian >/dev/null
fi

# CMake reads CFLAGS, CXXFLAGS and LDFLAGS when it first configures a directory, not CPPFLAGS.
# No -g: the binaries are stripped, and debug information would slow the build by a third.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g \
        DEB_CXXFLAGS_MAINT_STRIP=-g dpkg-buildflags --export=sh)"
export CFLAGS="$CFLAGS $CPPFLAGS" CXXFLAGS="$CXXFLAGS $CPPFLAGS"
bash scripts/build.sh "${1:-build-release}" -DCMAKE_BUILD_TYPE=Release -DZEKLOR_WERROR=ON
build_dir="$(cd "${1:-build-release}" && pwd)"

rm -f "$build_dir"/zeklor_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
package=$(ls "$build_dir"/zeklor_*.deb)
echo "Package: $package"
dpkg-deb --field "$package" Package Version Maintainer Depends Recommends Installed-Size
# Lintian warns when run as root, which CI is; the package's tags are what count.
lintian --fail-on error,warning "$package" 2> >(grep -v 'root privileges' >&2) ||
  { echo "lintian found errors or warnings in $package" >&2; exit 1; }
echo "lintian: no errors, no warnings"
version=$(dpkg-deb --field "$package" Version)
dpkg-deb --fsys-tarfile "$package" | tar -xO ./usr/share/doc/zeklor/changelog.gz | gzip -dc |
  sed -n 1p | grep -q "^zeklor ($version) " ||
  { echo "the changelog has no entry for version $version (packaging/debian/changelog.in)" >&2; exit 1; }
$sudo apt-get install -y -qq "$package" >/dev/null

for file in /usr/bin/zeklor /usr/bin/zeklor-cipher /usr/bin/zeklor-check; do
  [ -x "$file" ] || { echo "missing after install: $file" >&2; exit 1; }
done
for page in zeklor zeklor-cipher zeklor-check; do
  dpkg -L zeklor | grep -q "/man1/$page\.1\.gz$" || { echo "man page $page(1) not installed" >&2; exit 1; }
done
dpkg -L zeklor | grep -q "examples/zeklor-export@.service" ||
  { echo "example units not installed" >&2; exit 1; }

# The workspace stays in the build directory, where the demo's closing lines point.
ZEKLOR_BUILD_DIR="$build_dir" ZEKLOR_BIN_DIR=/usr/bin bash scripts/demo.sh "$build_dir/package-demo"
echo "The installed package ran the demo."
