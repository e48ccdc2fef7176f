#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for SECONDS (default 20) from its seed corpus in fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
bash scripts/install-deps.sh  # clang and its sanitizer runtime
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DZEKLOR_FUZZ=ON -DZEKLOR_SANITIZE=ON \
  -DZEKLOR_TESTS=OFF -DZEKLOR_WERROR=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG='-g -O1' >/dev/null
targets=()
for dir in fuzz/corpus/*/; do targets+=("fuzz_$(basename "$dir")"); done
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]}"
status=0
failures=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  work=$(mktemp -d)
  cp fuzz/corpus/"$name"/* "$work"/
  if (cd "$work" && "$OLDPWD/build-fuzz/fuzz/$target" -max_total_time="$seconds" \
        -print_final_stats=1 -timeout=10 "$work" >"$work/fuzz.log" 2>&1); then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/fuzz.log" | grep -o '[0-9]*$')
    echo "$target: ${runs:-?} executions in ${seconds}s, no failure"
  else
    echo "$target FAILED:"
    tail -n 40 "$work/fuzz.log"
    status=1
    failures+=("$target")
  fi
  rm -rf "$work"
done
failed=${#failures[@]}
line="Fuzz targets: ${#targets[@]} ran, $((${#targets[@]} - failed)) passed, 0 skipped"
[ "$failed" -eq 0 ] || line+=", $failed FAILED"
echo "$line"
[ -z "${ZEKLOR_TEST_SUMMARY:-}" ] || echo "$line" >>"$ZEKLOR_TEST_SUMMARY"
exit "$status"
