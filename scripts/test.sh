#!/usr/bin/env bash
# Command 2: installs the prerequisites, builds, and runs every test: plainly, on the SQL
# Server texts (on the T-SQL engine beside the clone when it is there), as the Windows build
# under Wine, under AddressSanitizer and UndefinedBehaviorSanitizer, then each fuzz target
# for a while. Every skipped test is shown with its reason; the command ends with one line
# per tier: how many tests ran, passed and were skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/test-report.sh
bash scripts/install-deps.sh
bash scripts/check-floors.sh
bash scripts/check-format.sh

ZEKLOR_TEST_SUMMARY=$(mktemp)
export ZEKLOR_TEST_SUMMARY
trap 'rm -f "$ZEKLOR_TEST_SUMMARY"' EXIT

# Debug builds: they compile in little more than half the time, and the tests are small.
bash scripts/build.sh build-test -DCMAKE_BUILD_TYPE=Debug -DZEKLOR_WERROR=ON
run_ctest_tier "Plain tests" build-test --parallel "$(nproc)"
bash scripts/mssql-tier.sh build-test  # the SQL Server texts, on the T-SQL engine when at hand
bash scripts/test-windows.sh build-test  # zeklor.exe and its tests under Wine

bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DZEKLOR_SANITIZE=ON -DZEKLOR_WERROR=ON
run_ctest_tier "Sanitized tests" build-asan --parallel "$(nproc)"

bash scripts/fuzz.sh "${ZEKLOR_FUZZ_SECONDS:-20}"
echo
echo "All tests passed (plain, SQL Server, Windows and sanitized builds, fuzz targets):"
sed 's/^/  /' "$ZEKLOR_TEST_SUMMARY"
