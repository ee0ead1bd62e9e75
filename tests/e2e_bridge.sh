#!/bin/bash
# The nodes' own batch files, unchanged, in DOSBox: CRONELLA.COM and PORTCULL.COM hand their
# command lines to cronella-bridge on the host. Two nodes run at once against one sample
# installation; the service's clock (and its programs') is set by faketime, ten times fast.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_dosbox_bridge
bridge_install 3

# Node 1 arms its event and asks the guard at 03:10 (the event is at 04:00), then waits for
# node 3, which never goes down, and for node 2, which does meanwhile.
dos_batch NODE1.BAT 'CD \PCB\NODE1' 'CRONELLA /N1 > C:\OUT\N1.TXT' "$(branch N1 N1EL.TXT)" \
  'PORTCULL 1:5 > C:\OUT\P1.TXT' "$(branch P1 P1EL.TXT)" \
  'CRONELLA /WAITDOWN:3:60' "$(branch W3 W3EL.TXT)" \
  'CRONELLA /WAITDOWN:2:60 > C:\OUT\W2.TXT' "$(branch W2 W2EL.TXT)"
# Node 2 arms itself and then goes down into its event (PCBoard's two marker files).
dos_batch NODE2.BAT 'CD \PCB\NODE2' 'CRONELLA /N2' "$(branch N2 N2EL.TXT)" \
  'PORTCULL 2:5' "$(branch P2 P2EL.TXT)" \
  'ECHO down > C:\PCB\NODE2\ENDPCB' 'ECHO down > C:\PCB\NODE2\EVENT.BAT'
bridge_start '@2026-03-15 03:10:00 x10'
node_conf 1 'C:\NODE1.BAT'
node_conf 2 'C:\NODE2.BAT'
start=$SECONDS
dosbox_node 1 60
node1=$DOSBOX_PID
dosbox_node 2 60
node2=$DOSBOX_PID
wait "$node2"
node1_running=0
kill -0 "$node1" 2>/dev/null && node1_running=1
wait "$node1"
echo "    (both nodes done in $((SECONDS - start)) s)"
check "node 2's calls are served while node 1 waits" eval '[ $node1_running = 1 ] && out_is N2EL.TXT "N2 0" && out_is P2EL.TXT "P2 0"'
check "CRONELLA /N1 arms node 1 (errorlevel 0, EVENT.SYS, 04:00 in PCBoard.dat)" eval \
  'out_is N1EL.TXT "N1 0" && [ -s "$DRIVE_C/PCB/NODE1/EVENT.SYS" ] &&
   [ "$(sed -n 113p "$DRIVE_C/PCB/NODE1/PCBoard.dat" | tr -d "\r")" = 04:00 ]'
check "the program's screen text reaches the DOS screen" eval \
  'grep -q "Good BYE from Cronella" "$DRIVE_C/OUT/N1.TXT" && grep -q "Event Time -> 04:00" "$DRIVE_C/OUT/P1.TXT"'
check "the screen text comes as CP437 lines with CR LF" eval \
  'grep -q $'"'"'\xc9\xcd\xcd'"'"' "$DRIVE_C/OUT/P1.TXT" && [ "$(grep -c $'"'"'\r$'"'"' "$DRIVE_C/OUT/P1.TXT")" = "$(wc -l <"$DRIVE_C/OUT/P1.TXT")" ]'
check "PORTCULL 1:5 at 03:10 against 04:00: errorlevel 0" out_is P1EL.TXT "P1 0"
check "CRONELLA /WAITDOWN:3:60, node 3 never down: errorlevel 10" out_is W3EL.TXT "W3 10"
check "CRONELLA /WAITDOWN:2:60, node 2 went down: errorlevel 0" eval \
  'out_is W2EL.TXT "W2 0" && grep -q "Node 2 is down." "$DRIVE_C/OUT/W2.TXT"'
check "one log line per request: node, program, arguments, status, time" eval \
  'logged "node=N1 program=CRONELLA args=\" /WAITDOWN:3:60\" dir=C:\\\\PCB\\\\NODE1 status=10 time=[0-9.]+s" &&
   logged "node=N2 program=PORTCULL args=\" 2:5\" dir=C:\\\\PCB\\\\NODE2 status=0 time=" &&
   [ "$(grep -c " program=" "$ROOT/bridge.log")" = 6 ]'
check "the spool is empty afterwards" eval '[ -z "$(ls -A "$SPOOL/N1" "$SPOOL/N2" | grep -v "^$\|:$")" ]'
bridge_stop

# 03:57: the guard now locks the door; PCBoard copies EVENT.SYS to EVENT.BAT and runs it, and
# the sysop's event batch file stamps the caller log and re-arms the node through the bridge.
dos_batch PCB/EVENT2.BAT 'CRONELLA /START:1' "$(branch S1 S1EL.TXT)" 'ECHO event > C:\OUT\EVENT.TXT' \
  'CRONELLA /END:1' 'CRONELLA /N1' "$(branch R1 R1EL.TXT)"
dos_batch NODE1B.BAT 'CD \PCB\NODE1' 'PORTCULL 1:5' "$(branch Q1 Q1EL.TXT)" 'CALL C:\EVENT.BAT' 'CD > C:\OUT\CWD.TXT'
cp "$DRIVE_C/PCB/NODE1/EVENT.SYS" "$DRIVE_C/EVENT.BAT"
: >"$DRIVE_C/PCB/NODE1/CALLER"
bridge_start '@2026-03-15 03:57:00 x10'
node_conf 1 'C:\NODE1B.BAT'
dosbox_node 1 60
wait "$DOSBOX_PID"
check "PORTCULL 1:5 at 03:57 against 04:00: errorlevel 10" out_is Q1EL.TXT "Q1 10"
check "EVENT.SYS runs the event batch file, then BOARD in the node directory" eval \
  'out_is EVENT.TXT event && out_is BOARD1.TXT "board 1" && grep -q "C:\\\\PCB\\\\NODE1" "$DRIVE_C/OUT/CWD.TXT"'
check "CRONELLA /START:1 and /END:1 stamp the caller log" eval \
  'out_is S1EL.TXT "S1 0" && grep -q "Event Started At 03:5" "$DRIVE_C/PCB/NODE1/CALLER" &&
   grep -q "Event Ended At 03:5" "$DRIVE_C/PCB/NODE1/CALLER" && [ $(($(stat -c %s "$DRIVE_C/PCB/NODE1/CALLER") % 64)) = 0 ]'
check "the event batch file re-arms the node" out_is R1EL.TXT "R1 0"
bridge_stop
finish_tests
