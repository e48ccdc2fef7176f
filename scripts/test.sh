#!/usr/bin/env bash
# Command 2: installs the prerequisites, builds, and runs every test: plainly, on the SQL
# Server texts (on the T-SQL engine beside the clone when it is there), as the Windows build
# under Wine, under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target
# for a while.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-floors.sh

# Debug builds: they compile in little more than half the time, and the tests are small.
bash scripts/build.sh build-test -DCMAKE_BUILD_TYPE=Debug -DZEKLOR_WERROR=ON
(cd build-test && ctest --output-on-failure --parallel "$(nproc)")
bash scripts/mssql-tier.sh build-test  # the SQL Server texts, on the T-SQL engine when at hand
bash scripts/test-windows.sh build-test  # zeklor.exe and its tests under Wine

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZEKLOR_SANITIZE=ON -DZEKLOR_WERROR=ON
(cd build-asan && ctest --output-on-failure --parallel "$(nproc)")

bash scripts/fuzz.sh "${ZEKLOR_FUZZ_SECONDS:-20}"
echo "All tests passed (plain, SQL Server, Windows and sanitized builds, fuzz targets)."
