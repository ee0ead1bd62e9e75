#!/bin/bash
# The file work of a reset per node stays at its floor: /R over 40 and 80 nodes of 50 events,
# counted by the benchmark's table (strace), takes at most 25 stat calls and 14 opens per node.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command strace
need_python
OUT=$("$(dirname "$0")/../bench/syscalls.sh" "$CRONELLA_BIN" 40 50 --max-stat 25 --max-open 14 2>&1)
RC=$?
check "/R per node: at most 25 stat calls and 14 opens" rc_is 0
finish_tests
