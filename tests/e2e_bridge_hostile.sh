#!/bin/bash
# Requests the DOS side would never write, written straight into the spool: each gets an
# answer with its errorlevel and a log line, and nothing runs; links, FIFOs and strange names
# in the spool are told and left alone. A request rewritten under a running one's name; a
# directory swapped while its request waits; receipts and reruns across restarts; a flood of
# directories that cannot be watched. Thousands of requests at once; a 600-second wait that
# holds up no other node.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_built BRIDGE_BIN cronella-bridge
need_built CRONELLA_BIN cronella
need_built PORTCULL_BIN portcull
need_python
bridge_install 4
mkdir -p "$ROOT/outside"
ln -s "$ROOT/outside" "$DRIVE_C/PCB/ESCAPE"
wrappers

# A directory of the BBS linked into the spool by a member of its group, with files that look
# like requests (PCBoard's USERS and CALLER have no extension) and one that is a request.
mkdir -p "$ROOT/victim"
printf 'PCBoard users\r\n' >"$ROOT/victim/USERS"
printf 'caller log\r\n' >"$ROOT/victim/CALLER"
request "$ROOT/victim" NWLRBBMQ PORTCULL 'C:\PCB\NODE1' ' RESET' 00000099
victim_before=$(ls -A "$ROOT/victim" | md5sum)
ln -s "$ROOT/victim" "$SPOOL/EVIL"
bridge_start - --grace 0 --poll 100 "${WRAPPED[@]}"
ln -s "$ROOT/victim" "$SPOOL/LATER"
N=$SPOOL/N1
request "$N" CLIMB CRONELLA 'C:\PCB\..\..\ETC' ' /N1' 00000001
request "$N" UNMAPPED CRONELLA 'E:\' ' /N1' 00000002
request "$N" SYMLINK CRONELLA 'C:\PCB\ESCAPE' ' /N1' 00000003
request "$N" COMMAND COMMAND 'C:\PCB\NODE1' ' /C DEL *.*' 00000004
request "$N" BADBYTES PORTCULL 'C:\PCB\NODE1' $' 1:5\e[2J\xe9' 00000005
request "$N" HOSTPATH CRONELLA '/etc' ' /R' 00000006
printf 'CRB 9\r\nPROG=CRONELLA\r\nDIR=C:\\\r\nNONCE=00000007\r\nTAIL=\r\nEND\r\n' >"$N/VERSION"
{ printf 'CRB 1\r\nPROG=CRONELLA\r\nDIR=C:\\\r\nNONCE=00000008\r\nTAIL='; head -c 10485760 /dev/zero | tr '\0' A; } >"$N/.HUGE" && mv "$N/.HUGE" "$N/HUGE"
printf 'CRB 1\r\nPROG=CRONELLA\r\nDIR=C:\\\r\nNONCE=00000010\r\nTAIL= /N1\r\nEND\r\n\032' >"$N/AFTEREND"
printf 'CRB 1\nPROG=CRONELLA\nDIR=C:\\\nNONCE=00000011\nTAIL= /N1\nEND\n' >"$N/LFONLY"
request "$N" TABBED PORTCULL 'C:\PCB\NODE1' $'\t1:5' 00000012
# In a request's place: a link to a file of the BBS, a FIFO; beside them, files that are not
# requests at all.
ln -s "$ROOT/victim/CALLER" "$N/LINKREQ"
mkfifo "$N/FIFOREQ"
printf 'PCBoard users\r\n' >"$N/USERS"
echo notes >"$N/notes.txt"
request "$N" SHELL PORTCULL 'C:\PCB\NODE1' " 1:5;touch $ROOT/pwned;\$(touch $ROOT/pwned2)" 00000009
# answered NAME NONCE STATUS: NAME.ANS starts with the header for NONCE and STATUS.
answered() { wait_file "$N/$1.ANS" 5 && [ "$(head -1 "$N/$1.ANS" | tr -d '\r')" = "CRB 1 $2 $3" ]; }
for c in "CLIMB 00000001 252" "UNMAPPED 00000002 252" "SYMLINK 00000003 252" "COMMAND 00000004 251" \
         "BADBYTES 00000005 251" "HOSTPATH 00000006 251" "VERSION 00000007 251" "HUGE 00000008 251" \
         "AFTEREND 00000010 251" "LFONLY 00000011 251"; do
  read -r rq nonce level <<<"$c"
  check "$rq: refused with errorlevel $level, a log line and its reason on the DOS screen" eval \
    'answered $rq $nonce $level && logged "node=N1 request=$rq refused status=$level reason=\"" &&
     grep -q "cronella-bridge: " "$N/$rq.ANS" && ! [ -e "$N/$rq" ]'
done
check "a 10 MB request is refused from its size" logged 'request=HUGE refused .*10485' 
check "a tail with shell syntax is one argument to portcull, no shell runs it" eval \
  'answered SHELL 00000009 0 && ! [ -e "$ROOT/pwned" ] && ! [ -e "$ROOT/pwned2" ] && grep -q "Comparing Times" "$N/SHELL.ANS"'
check "a TAB after the program name is a blank" eval \
  'answered TABBED 00000012 0 && logged "node=N1 program=PORTCULL args=\" 1:5\" .*status=0"'
check "nothing else ran" eval '[ "$(wc -l <"$ROOT/runs")" = 2 ] && grep -q "^portcull [0-9]* [^ ]* 1:5;touch" "$ROOT/runs" &&
  grep -q "^portcull [0-9]* [^ ]* 1:5$" "$ROOT/runs"'
sleep 0.5  # five more looks of the poll
check "a linked directory in the spool is told and never served: nothing in it touched" eval \
  '[ "$(ls -A "$ROOT/victim" | md5sum)" = "$victim_before" ] &&
   logged "node=- entry=\"EVIL\" is a symbolic link, not a node directory: not served" &&
   logged "node=- entry=\"LATER\" is a symbolic link, not a node directory: not served"'
check "a link or a FIFO in a request's place: told once, answered, the link's target untouched" eval \
  '[ "$(grep -c "entry=\"LINKREQ\" is a symbolic link, not a request: left alone" "$ROOT/bridge.log")" = 1 ] &&
   [ "$(grep -c "entry=\"FIFOREQ\" is a FIFO, not a request: left alone" "$ROOT/bridge.log")" = 1 ] &&
   answered LINKREQ 00000000 251 && answered FIFOREQ 00000000 251 && [ -L "$N/LINKREQ" ] && [ -p "$N/FIFOREQ" ] &&
   [ "$(cat "$ROOT/victim/CALLER")" = "$(printf "caller log\r")" ]'
check "files that are no requests are told once and left as they are, unanswered" eval \
  '[ "$(grep -c "entry=\"USERS\" does not begin with \\\"CRB \\\", not a request: left alone" "$ROOT/bridge.log")" = 1 ] &&
   [ "$(grep -c "entry=\"notes.txt\" is no request name: left alone" "$ROOT/bridge.log")" = 1 ] &&
   [ -f "$N/USERS" ] && [ -f "$N/notes.txt" ] && ! [ -e "$N/USERS.ANS" ]'

# Node 2 waits for 600 seconds; node 3's /N3 is served meanwhile.
request "$SPOOL/N2" LONGWAIT CRONELLA 'C:\PCB\NODE2' ' /WAITDOWN:1:600' 0000000A
wait_file "$SPOOL/N2/LONGWAIT.RUN"
request "$SPOOL/N3" RESET3 CRONELLA 'C:\PCB\NODE3' ' /N3' 0000000B
check "node 3's /N3 is answered while node 2's 600-second wait runs" eval \
  'wait_file "$SPOOL/N3/RESET3.ANS" 15 && [ -e "$SPOOL/N2/LONGWAIT.RUN" ] && ! [ -e "$SPOOL/N2/LONGWAIT.ANS" ] &&
   [ -s "$DRIVE_C/PCB/NODE3/EVENT.SYS" ]'

# Node 4's DOS side dies during a long wait and, started again, asks under the same name (as
# DOSBox does after each start): the dead wait is ended, the new request served.
request "$SPOOL/N4" NWLRBBMQ CRONELLA 'C:\PCB\NODE4' ' /WAITDOWN:1:600' 0000000C
wait_file "$SPOOL/N4/NWLRBBMQ.RUN"
request "$SPOOL/N4" NWLRBBMQ PORTCULL 'C:\PCB\NODE4' ' RESET' 0000000D
check "a request under a dead one's name ends the dead one and is served" eval \
  'wait_file "$SPOOL/N4/NWLRBBMQ.ANS" 15 && [ "$(head -1 "$SPOOL/N4/NWLRBBMQ.ANS" | tr -d "\r")" = "CRB 1 0000000D 0" ] &&
   logged "node=N4 request=NWLRBBMQ superseded" && ! logged "node=N4 program=CRONELLA"'
# Started again within the same second, DOSBox asks under the same name with the same nonce,
# rewriting the file in place (same inode): the rewrite alone tells the new request.
request "$SPOOL/N4" BHCDARZO CRONELLA 'C:\PCB\NODE4' ' /WAITDOWN:1:603' 0000000F
end=$((SECONDS + 5))
until grep -q "NODE4 /WAITDOWN:1:603$" "$ROOT/runs"; do ((SECONDS < end)) || break; sleep 0.02; done
inode=$(stat -c %i "$SPOOL/N4/BHCDARZO")
printf 'CRB 1\r\nPROG=PORTCULL\r\nDIR=C:\\PCB\\NODE4\r\nNONCE=0000000F\r\nTAIL= RESET\r\nEND\r\n' >"$SPOOL/N4/BHCDARZO"
rewritten=$(stat -c %i "$SPOOL/N4/BHCDARZO" 2>/dev/null)
check "the same name and nonce rewritten in place ends the old run; the new request is answered" eval \
  '[ "$rewritten" = "$inode" ] && wait_file "$SPOOL/N4/BHCDARZO.ANS" 15 &&
   [ "$(head -1 "$SPOOL/N4/BHCDARZO.ANS" | tr -d "\r")" = "CRB 1 0000000F 0" ] &&
   logged "node=N4 request=BHCDARZO superseded" && ! logged "node=N4 program=CRONELLA" &&
   [ "$(grep -c "NODE4 RESET$" "$ROOT/runs")" = 2 ] && [ "$(grep -c "NODE4 /WAITDOWN:1:603$" "$ROOT/runs")" = 1 ]'
# A running request replaced by a link: told, its run ended, and its DOS side answered under
# its own nonce (from the receipt).
request "$SPOOL/N4" REPLACED CRONELLA 'C:\PCB\NODE4' ' /WAITDOWN:1:604' 00000040
end=$((SECONDS + 5))
until grep -q "NODE4 /WAITDOWN:1:604$" "$ROOT/runs"; do ((SECONDS < end)) || break; sleep 0.02; done
ln -sf "$ROOT/victim/CALLER" "$SPOOL/N4/REPLACED"
check "a running request replaced by a link: its run ends, its DOS side gets 251 under its nonce" eval \
  'wait_file "$SPOOL/N4/REPLACED.ANS" 5 && [ "$(head -1 "$SPOOL/N4/REPLACED.ANS" | tr -d "\r")" = "CRB 1 00000040 251" ] &&
   logged "node=N4 request=REPLACED superseded" && ! logged "args=\" /WAITDOWN:1:604\" .*status=" &&
   [ "$(cat "$ROOT/victim/CALLER")" = "$(printf "caller log\r")" ]'
bridge_stop

# Receipts carry on across restarts, so that the DOS side sees each one change. A run that the
# stop ended is run again at the next start; one that may have run to its end (the service was
# killed) never is.
: >"$ROOT/runs"
bridge_start - --grace 0 "${WRAPPED[@]}"
request "$SPOOL/N2" CARRYON CRONELLA 'C:\PCB\NODE2' ' /WAITDOWN:1:602' 00000020
wait_file "$SPOOL/N2/CARRYON.RUN"
sleep 0.2
first=$(receipt_of "$SPOOL/N2/CARRYON.RUN")
bridge_stop
stopped=$(receipt_of "$SPOOL/N2/CARRYON.RUN")
bridge_start - --grace 0 "${WRAPPED[@]}"
sleep 0.3
again=$(receipt_of "$SPOOL/N2/CARRYON.RUN")
check "a stop notes the run as ended; after the restart the count carries on and it runs again" eval \
  '[ "$first" = "2 running" ] && [ "$stopped" = "3 stopped" ] && [ "$again" = "5 running" ] &&
   [ "$(grep -c "WAITDOWN:1:602" "$ROOT/runs")" = 2 ]'
kill -KILL "$(service_pid)"
wait "$BRIDGE_PID" 2>/dev/null
BRIDGE_PID=
bridge_start - --grace 0 "${WRAPPED[@]}"
check "after the service was killed, a started program is not run again: 249 and the reason" eval \
  'wait_file "$SPOOL/N2/CARRYON.ANS" 5 && [ "$(head -1 "$SPOOL/N2/CARRYON.ANS" | tr -d "\r")" = "CRB 1 00000020 249" ] &&
   logged "node=N2 request=CARRYON refused status=249 reason=\"its program had started" &&
   [ "$(grep -c "WAITDOWN:1:602" "$ROOT/runs")" = 2 ]'
bridge_stop

# A directory swapped for a link out of the drive while its request waits for a free place:
# checked again when the program starts, and refused.
mkdir -p "$DRIVE_C/PCB/NODE9"
bridge_start - --grace 0 --jobs 1 "${WRAPPED[@]}"
request "$SPOOL/N2" HOLDER CRONELLA 'C:\PCB\NODE2' ' /WAITDOWN:1:601' 00000030
wait_file "$SPOOL/N2/HOLDER.RUN"
request "$SPOOL/N3" SWAPPED PORTCULL 'C:\PCB\NODE9' ' RESET' 00000031
wait_file "$SPOOL/N3/SWAPPED.RUN"
mv "$DRIVE_C/PCB/NODE9" "$DRIVE_C/PCB/NODE9.OLD"
ln -s "$ROOT/outside" "$DRIVE_C/PCB/NODE9"
sleep 0.1
kill -KILL "$(grep "WAITDOWN:1:601" "$ROOT/runs" | cut -d" " -f2)"
check "a directory swapped while its request waited: 252, and nothing runs outside the drive" eval \
  'wait_file "$SPOOL/N3/SWAPPED.ANS" 5 && [ "$(head -1 "$SPOOL/N3/SWAPPED.ANS" | tr -d "\r")" = "CRB 1 00000031 252" ] &&
   ! grep -q " $ROOT/outside " "$ROOT/runs" && ! grep -q "RESET" "$ROOT/runs"'
bridge_stop

# Node directories that cannot be watched or claimed (here: no descriptors left) are told once
# for each cause, with a count, not once each.
BRIDGE_LOG=$ROOT/limits.log BRIDGE_WRAP="prlimit --nofile=40 --" bridge_start - --grace 0
for i in $(seq 10 209); do mkdir "$SPOOL/N$i"; done
sleep 0.5
for i in $(seq 10 209); do rmdir "$SPOOL/N$i"; done
sleep 0.5
BRIDGE_LOG=$ROOT/limits.log bridge_stop
cause='(cannot watch|not serving \(cannot claim\))'
check "200 directories that cannot be watched: one line for the cause, then one with the count" eval \
  '[ "$(grep -cE "cannot (watch|claim)" "$ROOT/limits.log")" -le 4 ] &&
   [ "$(grep -c "more of this cause are counted" "$ROOT/limits.log")" = "$(grep -c "more node directories" "$ROOT/limits.log")" ] &&
   grep -qE "$cause node directory N[0-9]*: (its claim file: )?Too many open files; more of this cause are counted" "$ROOT/limits.log" &&
   grep -qE "$cause (1[0-9][0-9]) more node directories: (its claim file: )?Too many open files" "$ROOT/limits.log" &&
   ! ls -A "$SPOOL" | grep -q "^\.N[0-9][0-9][0-9]*\.claim$"'

# A stop gives a running program its grace time, and a program done within it is answered.
bridge_start - --grace 10
request "$SPOOL/N2" SHORTWT CRONELLA 'C:\PCB\NODE2' ' /WAITDOWN:1:1' 0000000E
wait_file "$SPOOL/N2/SHORTWT.RUN"
bridge_stop
check "a program that ends within the stop's grace time is answered" eval \
  '[ "$(head -1 "$SPOOL/N2/SHORTWT.ANS" | tr -d "\r")" = "CRB 1 0000000E 10" ] && logged "node=N2 program=CRONELLA args=\" /WAITDOWN:1:1\" .* status=10"'

# 2000 requests at once over four nodes, more than the queue holds: every one is answered,
# served (0) or turned away as busy (248), each with its log line; none is lost or left.
: >"$ROOT/bridge.log"
bridge_start - --grace 0 --jobs 4 --queue 1000
start=$SECONDS
"$PY" - "$SPOOL" <<'PYEOF'
import os, sys
spool = sys.argv[1]
for i in range(2000):
    d = os.path.join(spool, "N%d" % (i % 4 + 1))
    name = "R%07d" % i
    body = "CRB 1\r\nPROG=PORTCULL\r\nDIR=C:\\PCB\r\nNONCE=%08X\r\nTAIL= RESET\r\nEND\r\n" % i
    with open(os.path.join(d, name), "w") as f:
        f.write(body)
PYEOF
all_answered() {
  local end=$((SECONDS + 40))
  until [ "$(ls "$SPOOL"/N? | grep -c '^R[0-9]*\.ANS$')" = 2000 ]; do ((SECONDS < end)) || return 1; sleep 0.2; done
}
check "2000 requests at once: all answered" all_answered
echo "    ($((SECONDS - start)) s; $(grep -c 'status=0' "$ROOT/bridge.log") served, $(grep -c 'status=248' "$ROOT/bridge.log") busy)"
check "each answer carries its own nonce and 0 or 248; no request left" "$PY" - "$SPOOL" <<'PYEOF'
import os, sys
spool = sys.argv[1]
bad = []
for i in range(2000):
    d = os.path.join(spool, "N%d" % (i % 4 + 1))
    head = open(os.path.join(d, "R%07d.ANS" % i), "rb").read().split(b"\r\n")[0].decode()
    if head not in ("CRB 1 %08X 0" % i, "CRB 1 %08X 248" % i) or os.path.exists(os.path.join(d, "R%07d" % i)):
        bad.append((i, head))
sys.exit(1 if bad else 0)
PYEOF
check "one log line per request" eval '[ "$(grep -cE "program=PORTCULL|request=R[0-9]+ refused" "$ROOT/bridge.log")" = 2000 ]'
bridge_stop
finish_tests
