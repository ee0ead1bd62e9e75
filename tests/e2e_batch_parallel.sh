#!/bin/bash
# About forty stamps of one caller log at the same moment, in parallel processes: every
# record is kept, none overwrites another.
source "$(dirname "$0")/e2e_batch.sh" "$@"

LOG=$ROOT/PCB/NODE1/CALLER
install 1
: >"$LOG"
pids=()
for i in $(seq 1 40); do
  if ((i % 2)); then tail=/START:1; else tail=/END:1; fi
  (TIMEOUT=60 run -- "$tail"; exit "$RC") &
  pids+=($!)
done
rcs=0
for p in "${pids[@]}"; do wait "$p" || rcs=$((rcs + 1)); done
RC=$rcs
OUT=$(od -c "$LOG" | head -20)

size=$(stat -c %s "$LOG")
check "every run ended with 0" rc_is 0
check "1 separator + 20 x (date, start) + 20 x (end, separator): 81 records" eval '[ "$size" = $((81 * 64)) ]'
check "20 start lines, 20 end lines, 20 date lines" eval '
  [ "$(grep -ac "     Event Started At 03:10:00" "$LOG")" = 20 ] &&
  [ "$(grep -ac "     Event Ended At 03:10:00" "$LOG")" = 20 ] &&
  [ "$(grep -ac "^03-15-26 (03:10) Cronella " "$LOG")" = 20 ] &&
  [ "$(grep -ac "^\*\{62\}" "$LOG")" = 21 ]'
check "every record ends in CR LF at its 64-byte boundary" eval '
  "$PY" -c "import sys; d=open(sys.argv[1],\"rb\").read(); sys.exit(any(d[i*64+62:i*64+64]!=b\"\\r\\n\" for i in range(len(d)//64)))" "$LOG"'

finish_tests
