#!/bin/bash
# The service stops and starts again while a node waits for its answer; no service at all;
# requests and answers left behind by nodes that died.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_dosbox_bridge
bridge_install 2
FAST='@2026-03-15 03:10:00 x10'

# No service: the DOS side gives up after its pickup limit (CRBWAIT) with a message.
dos_batch NOSVC.BAT 'PORTCULL 1:5 > C:\OUT\NOSVC.TXT' "$(branch NS NSEL.TXT)"
node_conf 1 'C:\NOSVC.BAT' 'SET CRBWAIT=2'
start=$SECONDS
dosbox_node 1 30
wait "$DOSBOX_PID"
check "no service: errorlevel 250 after the pickup limit, with a message, request removed" eval \
  'out_is NSEL.TXT "NS 250" && grep -q "PORTCULL: no answer from cronella-bridge" "$DRIVE_C/OUT/NOSVC.TXT" &&
   [ -z "$(ls -A "$SPOOL/N1")" ] && ((SECONDS - start < 15))'

# A spool directory that is not there: errorlevel 254 at once.
node_conf 1 'C:\NOSVC.BAT' 'SET CRBRIDGE=C:\NOSUCH'
dosbox_node 1 30
wait "$DOSBOX_PID"
check "no spool directory: errorlevel 254" eval \
  'out_is NSEL.TXT "NS 254" && grep -q "cannot write a request in C:\\\\NOSUCH\\\\" "$DRIVE_C/OUT/NOSVC.TXT"'

# A CRBRIDGE longer than a DOS path can be: errorlevel 254, naming the variable.
node_conf 1 'C:\NOSVC.BAT' 'SET CRBRIDGE=C:\SPOOL\N1\AAAAAAAA\BBBBBBBB\CCCCCCCC\DDDDDDDD\EEEEEEEE\FFFFFFFF\GG'
dosbox_node 1 30
wait "$DOSBOX_PID"
check "a CRBRIDGE over 64 characters: errorlevel 254, and the message names CRBRIDGE" eval \
  'out_is NSEL.TXT "NS 254" && grep -q "PORTCULL: CRBRIDGE is longer than 64 characters" "$DRIVE_C/OUT/NOSVC.TXT" &&
   [ -z "$(ls -A "$SPOOL/N1")" ]'

# The service starts only after the node has asked: the request waits and is served.
node_conf 1 'C:\NOSVC.BAT' 'SET CRBWAIT=20'
dosbox_node 1 40
node=$DOSBOX_PID
sleep 2
bridge_start "$FAST"
wait "$node"
check "a request made before the service started is served when it starts" eval \
  'out_is NSEL.TXT "NS 0" && grep -q "Comparing Times" "$DRIVE_C/OUT/NOSVC.TXT"'

# Stopped while a wait runs: the request stays pending, is run again at the next start, and
# the node's batch file gets the wait's own result.
dos_batch WAIT.BAT 'CRONELLA /WAITDOWN:2:60 > C:\OUT\WAIT.TXT' "$(branch WT WTEL.TXT)"
node_conf 1 'C:\WAIT.BAT'
dosbox_node 1 60
node=$DOSBOX_PID
receipt() { local end=$((SECONDS + 10)); until ls "$SPOOL/N1" | grep -q '\.RUN$'; do ((SECONDS < end)) || return 1; sleep 0.05; done; }
check "the wait is taken up (receipt written)" receipt
sleep 1
bridge_stop
pending=$(ls "$SPOOL/N1")
sleep 3
touch "$DRIVE_C/PCB/NODE2/endpcb" "$DRIVE_C/PCB/NODE2/Event.bat"
bridge_start "$FAST" --grace 0
wait "$node"
check "stopping leaves the running request pending, with its receipt" eval \
  'logged "args=\" /WAITDOWN:2:60\" left pending" && grep -qv "\." <<<"$pending" && grep -q "\.RUN$" <<<"$pending"'
check "after the restart the wait runs again and answers: node 2 down, errorlevel 0" eval \
  'out_is WTEL.TXT "WT 0" && grep -q "Node 2 is down." "$DRIVE_C/OUT/WAIT.TXT" &&
   logged "node=N1 program=CRONELLA args=\" /WAITDOWN:2:60\" .* status=0"'
bridge_stop

# A node's DOSBox killed during a wait and started again within the same second (its host
# clock put at the same second by faketime, every time, as a respawn loop does): DOSBox asks
# under the same name, from the same tick count. The old wait is ended, and the new call gets
# its own answer at once, not the old wait's 10.
dos_batch WAITR.BAT 'CD \PCB\NODE1' 'CRONELLA /WAITDOWN:2:100'
dos_batch GUARD.BAT 'CD \PCB\NODE1' 'PORTCULL 1:5 > C:\OUT\GUARD.TXT' "$(branch GD GDEL.TXT)"
bridge_start "$FAST"
node_conf 1 'C:\WAITR.BAT'
DOSBOX_FAKETIME='@2026-03-15 03:10:00' dosbox_node 1 30
node=$DOSBOX_PID
receipt
first_name=$(ls "$SPOOL/N1" | grep -v '\.')
dosbox_kill "$node"
wait "$node" 2>/dev/null
node_conf 1 'C:\GUARD.BAT'
start=$SECONDS
DOSBOX_FAKETIME='@2026-03-15 03:10:00' dosbox_node 1 30
wait "$DOSBOX_PID"
check "a node restarted within the same second: the old wait ends, the new call gets 0 at once" eval \
  'out_is GDEL.TXT "GD 0" && grep -q "Comparing Times" "$DRIVE_C/OUT/GUARD.TXT" && ((SECONDS - start < 6)) &&
   logged "node=N1 request=$first_name superseded" && logged "node=N1 program=PORTCULL args=\" 1:5\" .* status=0" &&
   ! logged "args=\" /WAITDOWN:2:100\" .* status="'
bridge_stop

# The service dies (SIGKILL) while a node waits: no receipt changes any more, and the DOS side
# ends with errorlevel 253 after its silence limit (CRBWAIT=pickup,silence) instead of waiting
# for ever.
rm -f "$DRIVE_C/PCB/NODE2/endpcb" "$DRIVE_C/PCB/NODE2/Event.bat"
dos_batch LOST.BAT 'CRONELLA /WAITDOWN:2:600 > C:\OUT\LOST.TXT' "$(branch LS LSEL.TXT)"
node_conf 1 'C:\LOST.BAT' 'SET CRBWAIT=5,10'
bridge_start "$FAST"
dosbox_node 1 40
node=$DOSBOX_PID
receipt
kill -KILL "$(service_pid)"
wait "$BRIDGE_PID" 2>/dev/null
BRIDGE_PID=
start=$SECONDS
wait "$node"
check "the service killed during a wait: errorlevel 253 after the silence limit, with a message" eval \
  'out_is LSEL.TXT "LS 253" && grep -q "CRONELLA: cronella-bridge stopped answering" "$DRIVE_C/OUT/LOST.TXT" &&
   ((SECONDS - start >= 5 && SECONDS - start < 20)) && [ -z "$(ls "$SPOOL/N1")" ]'

# Left behind by nodes that died: a complete request nobody waits for any more, a half-written
# one, an answer never collected, a receipt without its request. The start clears them, each
# with a log line, and runs nothing.
request "$SPOOL/N2" DEADREQ CRONELLA 'C:\PCB\NODE2' ' /N2'
printf 'CRB 1\r\nPROG=CRON' >"$SPOOL/N2/HALFREQ"
printf 'CRB 1 0000ABCD 0\r\n' >"$SPOOL/N2/OLDREQ.ANS"
printf 'CRB 1 0000ABCD 3\r\n' >"$SPOOL/N2/GONE.RUN"
request "$SPOOL/N2" FRESHREQ PORTCULL 'C:\PCB\NODE2' ' RESET'
touch -d '-2 hours' "$SPOOL/N2/DEADREQ" "$SPOOL/N2/HALFREQ" "$SPOOL/N2/OLDREQ.ANS" "$SPOOL/N2/GONE.RUN"
bridge_start
wait_file "$SPOOL/N2/FRESHREQ.ANS"
check "a fresh pending request is served at the start" eval 'head -1 "$SPOOL/N2/FRESHREQ.ANS" | grep -q "^CRB 1 0000ABCD 0"'
check "dead requests, stale answers and receipts are removed, with a log line each" eval \
  '[ "$(ls "$SPOOL/N2")" = FRESHREQ.ANS ] && logged "request=DEADREQ dropped" && logged "request=HALFREQ removed: incomplete" &&
   logged "answer=OLDREQ.ANS removed: not collected" && logged "receipt=GONE.RUN removed" && ! logged "args=\" /N2\"" && ! [ -e "$DRIVE_C/PCB/NODE2/EVENT.SYS" ]'
bridge_stop
finish_tests
