#!/usr/bin/env bash
# Runs a command in this process's place, whose libfaketime (preloaded, or the faketime
# wrapper) makes the clock that the command's processes share under this process's id, as
# /dev/shm/sem.faketime_sem_ID and /dev/shm/faketime_shm_ID, and removes it when it exits.
# A process killed with SIGKILL leaves its pair behind; when a later process gets the same id,
# libfaketime finds the names taken: the faketime wrapper fails, a preloaded one makes no
# shared clock. Such a pair is a dead process's: nothing live has this id but this process,
# which execs the command and so keeps it.
# Run without libfaketime preloaded: this shell must make no clock of its own.
# Usage: own_clock.sh COMMAND [ARGUMENT...]
[ -n "${FAKETIME_SHARED:-}" ] || rm -f "/dev/shm/sem.faketime_sem_$$" "/dev/shm/faketime_shm_$$"
exec "$@"
