#!/bin/bash
# What a bridged call costs: 20 PORTCULL calls from a DOSBox batch loop, timed between two
# marker files the batch file writes, against the same 20 calls made directly on the host.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_built BRIDGE_BIN cronella-bridge
need_built PORTCULL_BIN portcull
need_tool dosbox
need_python
bridge_install 1
calls='1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20'
# DOSBox 0.74 has no FOR: the loop counts with a growing variable.
dos_batch LOOP.BAT 'CD \PCB\NODE1' 'SET N=' 'ECHO start > C:\OUT\T0.TXT' ':LOOP' 'PORTCULL 1:5 > NUL' 'SET N=%N%x' \
  'IF NOT "%N%"=="xxxxxxxxxxxxxxxxxxxx" GOTO LOOP' 'ECHO end > C:\OUT\T1.TXT' 'ECHO done > C:\OUT\DONE.TXT'
bridge_start
node_conf 1 'C:\LOOP.BAT'
dosbox_node 1 60
wait "$DOSBOX_PID"
bridged=$(stat -c %.3Y "$DRIVE_C/OUT/T0.TXT" "$DRIVE_C/OUT/T1.TXT" | tr '\n' ' ' | awk '{printf "%.3f", $2 - $1}')
bridge_stop

t0=$(date +%s.%N)
(cd "$DRIVE_C/PCB/NODE1" && CRONELLA='C:\CRON' CRONELLA_DRIVES="C=$DRIVE_C" timeout 30 \
  bash -c 'for _ in $1; do "$2" 1:5 >/dev/null </dev/null; done' - "$calls" "$PORTCULL_BIN")
direct=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
echo "    20 PORTCULL calls: ${bridged} s from a DOSBox batch loop, ${direct} s directly on the host"
check "all 20 bridged calls ran" eval 'out_is DONE.TXT done && [ "$(grep -c "program=PORTCULL" "$ROOT/bridge.log")" = 20 ]'
check "a bridged call adds well under a second" eval 'awk -v t="$bridged" "BEGIN { exit !(t < 20 * 0.5) }"'
finish_tests
