#!/bin/bash
# A night of three nodes in DOSBox, end to end. A stand-in for PCBoard 14.5 (tests/dos/pcb14.asm)
# runs from each node's BOARD.BAT and leaves for the armed event as PCBoard does: its copy of
# EVENT.SYS becomes EVENT.BAT, which calls the sysop's event batch file and reloads BOARD. The
# event batch files call CRONELLA /START, /END, /WAITDOWN, /WAITUP, /Nn and PORTCULL through the
# bridge. The host's clock and the nodes' clocks run together from 02:58:55, at real speed; the
# night ends when every event has run (C:\OUT\NIGHT.END).
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_dosbox_bridge
need_built CRONELLA_BIN cronella
need_tool nasm
bridge_install 3
nasm -f bin -w+all -o "$DRIVE_C/CRON/PCB14.COM" "$TESTS/dos/pcb14.asm" || { echo "FAIL: pcb14.asm"; exit 1; }
# One offset from the real clock for every program: each child of the bridge goes on from where
# its parent's clock is, instead of starting again at a fixed time.
OFF=$(($(date -d '2026-03-16 02:58:55' +%s) - $(date +%s)))

sched() {  # sched NODE TIME BATCH [TIME BATCH ...]: the node's schedule, every day
  local n=$1 lines=()
  shift
  lines=("$(($# / 2))")
  while (($#)); do lines+=("$1" XXXXXXX 00 N N 00 "$2"); shift 2; done
  printf '%s\r\n' "${lines[@]}" >"$DRIVE_C/PCB/NODE$n/Cronella.dat"
}
sched 1 02:59 'C:\PCB\N1A.BAT' 03:00 'C:\PCB\N1B.BAT'
sched 2 02:59 'C:\PCB\N2A.BAT' 03:00 'C:\PCB\N2B.BAT'
sched 3 03:00 'C:\PCB\N3A.BAT'

# Node 1 waits for node 2 to be down in its event; node 2 waits for node 1 to be up again.
dos_batch PCB/N1A.BAT 'CRONELLA /START:1' 'ECHO ran >> C:\OUT\N1A.TXT' \
  'CRONELLA /WAITDOWN:2:60' "$(branch W2 W2.TXT)" 'CRONELLA /END:1' \
  'CRONELLA /N1' "$(branch R1A R1A.TXT)"
dos_batch PCB/N2A.BAT 'ECHO ran >> C:\OUT\N2A.TXT' 'CRONELLA /WAITUP:1:60' "$(branch U1 U1.TXT)" \
  'CRONELLA /N2' "$(branch R2A R2A.TXT)"
dos_batch PCB/N1B.BAT 'ECHO ran >> C:\OUT\N1B.TXT' 'PORTCULL 1:5' "$(branch P1 P1.TXT)" \
  'CRONELLA /N1' "$(branch R1B R1B.TXT)"
dos_batch PCB/N2B.BAT 'ECHO ran >> C:\OUT\N2B.TXT' 'CRONELLA /N2' "$(branch R2B R2B.TXT)"
# Node 3 deletes its running EVENT.BAT from inside DOS: that ends it, BOARD never comes back.
dos_batch PCB/N3A.BAT 'ECHO ran >> C:\OUT\N3A.TXT' 'DEL C:\PCB\NODE3\EVENT.BAT' 'CRONELLA /N3'
for n in 1 2 3; do
  # PCBoard's manual: BOARD.BAT loads PCBoard; on an event PCBoard leaves and EVENT runs.
  dos_batch "PCB/NODE$n/BOARD.BAT" '@ECHO OFF' "CD \\PCB\\NODE$n" "ECHO board >> C:\\OUT\\BOARD$n.TXT" \
    'PCB14 C:\OUT\NIGHT.END' 'IF ERRORLEVEL 1 GOTO END' 'EVENT' ':END'
  node_conf "$n" "C:\\PCB\\NODE$n\\BOARD.BAT"
done
: >"$DRIVE_C/PCB/NODE1/CALLER"

run_cronella "$OFF" /R
check "the night starts armed: 02:59, 02:59, 03:00" eval 'rc_is 0 &&
  [ "$(sed -n 113p "$DRIVE_C/PCB/NODE1/PCBoard.dat" | tr -d "\r")" = 02:59 ] &&
  [ "$(sed -n 113p "$DRIVE_C/PCB/NODE3/PCBoard.dat" | tr -d "\r")" = 03:00 ]'
bridge_start "$OFF"
DOSBOX_FAKETIME=$OFF
for n in 1 2 3; do
  dosbox_node "$n" 200
  eval "node$n=\$DOSBOX_PID"
done
lines() { tr -d '\r' <"$DRIVE_C/OUT/$1" 2>/dev/null | grep -c .; }
# The night is over once both nodes that come back are back after their second event.
end=$((SECONDS + 150))
until [ "$(lines BOARD1.TXT)" -ge 3 ] && [ "$(lines BOARD2.TXT)" -ge 3 ] || ((SECONDS > end)); do
  sleep 0.5
done
sleep 2  # a node back in BOARD later than it should be would show here
echo end >"$DRIVE_C/OUT/NIGHT.END"
# shellcheck disable=SC2154
wait "$node1" "$node2" "$node3"
for e in N1A N1B N2A N2B N3A; do
  check "event $e ran once" test "$(lines $e.TXT)" = 1
done
check "node 1 came back to BOARD after each event" test "$(lines BOARD1.TXT)" = 3
check "node 2 came back to BOARD after each event" test "$(lines BOARD2.TXT)" = 3
check "node 3 deleted its running EVENT.BAT inside DOS: it ended there, BOARD never came back" \
  test "$(lines BOARD3.TXT)" = 1
check "each /Nn through the bridge armed the next event (errorlevel 0)" eval \
  'out_is R1A.TXT "R1A 0" && out_is R2A.TXT "R2A 0" && out_is R1B.TXT "R1B 0" && out_is R2B.TXT "R2B 0"'
check "after the night, nodes 1 and 2 are armed for tomorrow's 02:59" eval \
  '[ "$(sed -n 113p "$DRIVE_C/PCB/NODE1/PCBoard.dat" | tr -d "\r")" = 02:59 ] &&
   [ "$(sed -n 113p "$DRIVE_C/PCB/NODE2/PCBoard.dat" | tr -d "\r")" = 02:59 ]'
check "/WAITDOWN:2 saw node 2 down in its event" out_is W2.TXT "W2 0"
check "/WAITUP:1 saw node 1 up again" out_is U1.TXT "U1 0"
check "/START:1 and /END:1 stamped node 1's caller log" eval \
  'grep -q "Event Started At 02:59" "$DRIVE_C/PCB/NODE1/CALLER" && grep -q "Event Ended At 02:59" "$DRIVE_C/PCB/NODE1/CALLER"'
check "PORTCULL 1:5 answered through the bridge (0 or 10)" eval 'out_is P1.TXT "P1 10" || out_is P1.TXT "P1 0"'
bridge_stop
finish_tests
