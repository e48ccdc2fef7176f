#!/usr/bin/env bash
# Builds the Debian package from a build directory, installs it with apt-get as a user
# would, and runs the demo with the installed binaries; then checks that the man pages and
# the examples are where the package puts them.
# Usage: scripts/package-check.sh [BUILD_DIR]   (default: build-test, as the test command left it)
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"
build_dir="$(cd "${1:-build-test}" && pwd)"

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
rm -f "$build_dir"/zeklor_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
package=$(ls "$build_dir"/zeklor_*.deb)
echo "Package: $package"
dpkg-deb --field "$package" Package Version Depends Recommends
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get install -y -qq "$package" >/dev/null

for file in /usr/bin/zeklor /usr/bin/zeklor-cipher /usr/bin/zeklor-check; do
  [ -x "$file" ] || { echo "missing after install: $file" >&2; exit 1; }
done
for page in zeklor zeklor-cipher; do
  dpkg -L zeklor | grep -q "/man1/$page\.1" || { echo "man page $page(1) not installed" >&2; exit 1; }
done
dpkg -L zeklor | grep -q "examples/zeklor-export@.service" ||
  { echo "example units not installed" >&2; exit 1; }

workspace=$(mktemp -d)
trap 'rm -rf "$workspace"' EXIT
ZEKLOR_BUILD_DIR="$build_dir" ZEKLOR_BIN_DIR=/usr/bin bash scripts/demo.sh "$workspace/demo"
echo "The installed package ran the demo."
