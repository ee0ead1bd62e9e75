#!/bin/bash
# Requests the DOS side would never write, written straight into the spool: each gets an
# answer with its errorlevel and a log line, and nothing runs. Thousands of requests at once;
# a 600-second wait that holds up no other node.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_built BRIDGE_BIN cronella-bridge
need_built CRONELLA_BIN cronella
need_built PORTCULL_BIN portcull
need_python
bridge_install 4
mkdir -p "$ROOT/outside"
ln -s "$ROOT/outside" "$DRIVE_C/PCB/ESCAPE"

# The programs through wrappers that note every run.
for p in cronella portcull; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/runs"\nexec "%s" "$@"\n' "$p" "$ROOT" "$BUILD/$p" >"$ROOT/$p"
  chmod +x "$ROOT/$p"
done
bridge_start - --grace 0 --cronella "$ROOT/cronella" --portcull "$ROOT/portcull"
N=$SPOOL/N1
request "$N" CLIMB CRONELLA 'C:\PCB\..\..\ETC' ' /N1' 00000001
request "$N" UNMAPPED CRONELLA 'E:\' ' /N1' 00000002
request "$N" SYMLINK CRONELLA 'C:\PCB\ESCAPE' ' /N1' 00000003
request "$N" COMMAND COMMAND 'C:\PCB\NODE1' ' /C DEL *.*' 00000004
request "$N" BADBYTES PORTCULL 'C:\PCB\NODE1' $' 1:5\e[2J\xe9' 00000005
request "$N" HOSTPATH CRONELLA '/etc' ' /R' 00000006
printf 'CRB 9\r\nPROG=CRONELLA\r\nDIR=C:\\\r\nNONCE=00000007\r\nTAIL=\r\nEND\r\n' >"$N/VERSION"
{ printf 'CRB 1\r\nPROG=CRONELLA\r\nDIR=C:\\\r\nNONCE=00000008\r\nTAIL='; head -c 10485760 /dev/zero | tr '\0' A; } >"$N/HUGE"
request "$N" SHELL PORTCULL 'C:\PCB\NODE1' " 1:5;touch $ROOT/pwned;\$(touch $ROOT/pwned2)" 00000009
# answered NAME NONCE STATUS: NAME.ANS starts with the header for NONCE and STATUS.
answered() { wait_file "$N/$1.ANS" 5 && [ "$(head -1 "$N/$1.ANS" | tr -d '\r')" = "CRB 1 $2 $3" ]; }
for c in "CLIMB 00000001 252" "UNMAPPED 00000002 252" "SYMLINK 00000003 252" "COMMAND 00000004 251" \
         "BADBYTES 00000005 251" "HOSTPATH 00000006 251" "VERSION 00000007 251" "HUGE 00000008 251"; do
  read -r rq nonce level <<<"$c"
  check "$rq: refused with errorlevel $level, a log line and its reason on the DOS screen" eval \
    'answered $rq $nonce $level && logged "node=N1 request=$rq refused status=$level reason=\"" &&
     grep -q "cronella-bridge: " "$N/$rq.ANS" && ! [ -e "$N/$rq" ]'
done
check "a 10 MB request is refused from its size" logged 'request=HUGE refused .*10485' 
check "a tail with shell syntax is one argument to portcull, no shell runs it" eval \
  'answered SHELL 00000009 0 && ! [ -e "$ROOT/pwned" ] && ! [ -e "$ROOT/pwned2" ] && grep -q "Comparing Times" "$N/SHELL.ANS"'
check "nothing else ran" eval '[ "$(wc -l <"$ROOT/runs")" = 1 ] && grep -q "^portcull 1:5;touch" "$ROOT/runs"'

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
bridge_stop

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
