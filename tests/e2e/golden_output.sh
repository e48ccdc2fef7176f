#!/usr/bin/env bash
# Runs every file type and a selective job of the built tool on a small demo workspace at a
# fixed moment and compares each file, byte for byte, with the one kept in tests/e2e/golden:
# work on speed must never change the output. With ZEKLOR_UPDATE_GOLDEN=1 the kept files are
# rewritten instead (review the difference before committing it). ZEKLOR_GOLDEN_DATABASE may
# name a script that moves the workspace's database elsewhere (mssql_workspace.sh: to a
# SQL Server data source), run with the workspace and BUILD_DIR. ZEKLOR_GOLDEN_ANY_ORDER may
# list files (as "SLD.imp IDN.imp") whose records come in an order the database chooses
# (their queries impose none): each is compared as the same records, byte for byte, in any
# order; every other file byte for byte as a whole.
# Usage: golden_output.sh BUILD_DIR GOLDEN_DIR
# ZEKLOR_PROGRAM, when set, is the command that runs the tool instead of BUILD_DIR/src/zeklor
# (the Windows tier: "wine .../zeklor.exe"); BUILD_DIR still provides the host's demo tools.
set -euo pipefail
build=$(cd "$1" && pwd)
mkdir -p "$2"; golden=$(cd "$2" && pwd)
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

faketime_lib=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n 1)
[ -n "$faketime_lib" ] || { echo "libfaketime is not installed" >&2; exit 1; }

work=$(mktemp -d)

# The demo data and the database's "now" both follow the clock: fix it, and the zone.
export TZ=UTC FAKETIME="@2026-03-02 09:30:00" LD_PRELOAD="$faketime_lib${LD_PRELOAD:+:$LD_PRELOAD}"
# libfaketime shares its clock through a semaphore and a memory segment that the first process
# without them makes and removes when it exits; so does every forked copy of that process that
# exits (a shell script's subshells), taking them from the processes still using them. Made by
# a process that only runs another in its place, they stay until this script removes them.
# They are named by that process's id: a pair of that name that a killed process of the same
# id left would make libfaketime make none (tests/support/own_clock.sh), and is removed first.
FAKETIME_SHARED=$(
  [ -n "${FAKETIME_SHARED:-}" ] || rm -f "/dev/shm/sem.faketime_sem_$BASHPID" "/dev/shm/faketime_shm_$BASHPID"
  exec env printenv FAKETIME_SHARED
)
[ -n "$FAKETIME_SHARED" ] || { echo "libfaketime made no shared clock" >&2; exit 1; }
export FAKETIME_SHARED
read -r faketime_sem faketime_shm <<<"$FAKETIME_SHARED"
trap 'rm -rf "$work"; rm -f "/dev/shm/sem.${faketime_sem#/}" "/dev/shm/${faketime_shm#/}"' EXIT
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
ZEKLOR_BUILD_DIR="$build" bash "$repo/tools/demo/make-workspace.sh" "$work/ws" \
  --tenants 3 --badges-per-tenant 40 >/dev/null
[ -z "${ZEKLOR_GOLDEN_DATABASE:-}" ] || bash "$ZEKLOR_GOLDEN_DATABASE" "$work/ws" "$build"
# shellcheck source=/dev/null
source "$work/ws/demo.env"
cd "$work/ws/app/bin"
read -ra zeklor <<<"${ZEKLOR_PROGRAM:-$build/src/zeklor}"

# Every file type of the tool's table (code, file name, update file), each file checked
# record by record by zeklor-check as well.
checker=$build/tools/check/zeklor-check
mapfile -t file_types < <("$checker" --list)
[ "${#file_types[@]}" -gt 0 ] || { echo "zeklor-check --list gave no file types" >&2; exit 1; }
outputs=()
checked=()  # file, type
for entry in "${file_types[@]}"; do
  read -r type _ update_file <<<"$entry"
  "${zeklor[@]}" "$work/ws/out/$type.imp" "$type" >/dev/null ||
    { echo "$type: exit code $?" >&2; exit 1; }
  outputs+=("$type.imp")
  checked+=("$type.imp" "$type")
done
mkdir "$work/ws/out/job"
"${zeklor[@]}" "$work/ws/out/job" DEMOJOB0000001 >/dev/null ||
  { echo "DEMOJOB0000001: exit code $?" >&2; exit 1; }
for entry in "${file_types[@]}"; do
  read -r type _ update_file <<<"$entry"
  [ "$update_file" != - ] || continue
  [ -f "$work/ws/out/job/$update_file" ] || { echo "DEMOJOB0000001: no $update_file" >&2; exit 1; }
  mv "$work/ws/out/job/$update_file" "$work/ws/out/job-$update_file"
  outputs+=("job-$update_file")
  checked+=("job-$update_file" "$type")
done
leftover=$(ls "$work/ws/out/job")
[ -z "$leftover" ] || { echo "DEMOJOB0000001 wrote files of no type: $leftover" >&2; exit 1; }

if [ "${ZEKLOR_UPDATE_GOLDEN:-}" = 1 ]; then
  mkdir -p "$golden"
  for name in "${outputs[@]}"; do cp "$work/ws/out/$name" "$golden/$name"; done
  echo "golden files rewritten in $golden"
  exit 0
fi

status=0
reordered=0
for ((i = 0; i < ${#checked[@]}; i += 2)); do
  "$checker" "${checked[i + 1]}" "$work/ws/out/${checked[i]}" || status=1
done
for name in "${outputs[@]}"; do
  cmp -s "$golden/$name" "$work/ws/out/$name" && continue
  if [[ " ${ZEKLOR_GOLDEN_ANY_ORDER:-} " == *" $name "* ]] &&
    cmp -s <(LC_ALL=C sort "$golden/$name") <(LC_ALL=C sort "$work/ws/out/$name"); then
    echo "$name: the same records, in the server's order"
    reordered=$((reordered + 1))
    continue
  fi
  if ! cmp "$golden/$name" "$work/ws/out/$name"; then
    diff <(tr -d '\r' <"$golden/$name") <(tr -d '\r' <"$work/ws/out/$name") | head -n 10
    status=1
  fi
done
[ "$(ls "$golden" | wc -l)" -eq "${#outputs[@]}" ] || { echo "golden files differ in number" >&2; status=1; }
if [ "$status" -eq 0 ] && [ "$reordered" -eq 0 ]; then
  echo "${#outputs[@]} files identical"
elif [ "$status" -eq 0 ]; then
  echo "$((${#outputs[@]} - reordered)) files identical, $reordered the same records in the server's order"
fi
exit "$status"
