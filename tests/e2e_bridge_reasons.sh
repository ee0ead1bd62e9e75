#!/bin/bash
# What went wrong reaches the DOS side and the log: a program's own reason for failing (on its
# standard error) comes after its screen in the answer and in the log line; a directory the
# service cannot enter is named. And the queue holds as many requests as --queue says.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_built BRIDGE_BIN cronella-bridge
need_python
bridge_install 2

# answer_of FILE: the answer's text, without CR.
answer_of() { tr -d '\r' <"$1"; }

# A read-only EVENT.SYS: cronella says why on its standard error.
bridge_start - --grace 0
chmod 0444 "$DRIVE_C/PCB/NODE1/EVENT.SYS" 2>/dev/null || { : >"$DRIVE_C/PCB/NODE1/EVENT.SYS"; chmod 0444 "$DRIVE_C/PCB/NODE1/EVENT.SYS"; }
request "$SPOOL/N1" READONLY CRONELLA 'C:\PCB\NODE1' ' /N1' 00000051
check "a program's reason is the last lines of its answer, after its screen" eval \
  'wait_file "$SPOOL/N1/READONLY.ANS" 10 && answer_of "$SPOOL/N1/READONLY.ANS" | head -1 | grep -q "^CRB 1 00000051 [0-9]*$" &&
   answer_of "$SPOOL/N1/READONLY.ANS" | tail -2 | head -1 | grep -q "^cronella: permission denied: C:.PCB.NODE1.EVENT.SYS" &&
   answer_of "$SPOOL/N1/READONLY.ANS" | tail -1 | grep -q "^cronella: node 1 not armed"'
check "and the log line gives it as the reason" \
  logged 'node=N1 program=CRONELLA args=" /N1" .* status=[0-9]+ time=[0-9.]+s reason="cronella: permission denied: C:\\\\PCB\\\\NODE1\\\\EVENT.SYS'
bridge_stop

# The queue: 2 running and 3 waiting (--jobs 2 --queue 3) of 10 requests pending at the start;
# the other 5 are told the service is busy.
for i in 0 1 2 3 4 5 6 7 8 9; do request "$SPOOL/N2" "QUEUE$i" CRONELLA 'C:\PCB\NODE2' ' /WAITDOWN:1:601' "0000006$i"; done
: >"$ROOT/bridge.log"
bridge_start - --grace 0 --jobs 2 --queue 3
sleep 0.5
busy=$(cat "$SPOOL"/N2/QUEUE*.ANS 2>/dev/null | tr -d '\r' | grep -c '^CRB 1 0000006[0-9] 248$')
check "--queue 3 beside --jobs 2: 5 of 10 requests taken up, 5 told the service is busy" eval \
  '[ "$(ls "$SPOOL/N2" | grep -c "\.RUN$")" = 5 ] && [ "$busy" = 5 ]'
bridge_stop
rm -f "$SPOOL"/N2/*

# A node directory that the service's user cannot enter: 249, naming the directory.
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$ROOT"
  chmod 777 "$SPOOL" "$SPOOL"/N*
  chmod 700 "$DRIVE_C/PCB/NODE2"
  rm -f "$SPOOL"/.*.claim "$SPOOL/.claim"  # the claims of the services before were root's
  BRIDGE_WRAP="setpriv --reuid=65534 --regid=65534 --clear-groups --" bridge_start - --grace 0
  request "$SPOOL/N2" SHUT PORTCULL 'C:\PCB\NODE2' ' 1:5' 00000071
  check "a directory the service cannot enter: 249, and the answer and the log name it" eval \
    'wait_file "$SPOOL/N2/SHUT.ANS" 5 && answer_of "$SPOOL/N2/SHUT.ANS" | head -1 | grep -q "^CRB 1 00000071 249$" &&
     answer_of "$SPOOL/N2/SHUT.ANS" | grep -q "cannot enter directory C:.PCB.NODE2 ($DRIVE_C/PCB/NODE2): Permission denied" &&
     logged "request=SHUT refused status=249 reason=\"cannot enter directory C:.*PCB.*NODE2 .*Permission denied\""'
  bridge_stop
  chmod 755 "$DRIVE_C/PCB/NODE2"
fi
finish_tests
