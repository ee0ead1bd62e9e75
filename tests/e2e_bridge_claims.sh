#!/bin/bash
# Claims fail closed: a node whose claim file cannot be made is not served, a claim of another
# host renewed lately counts even where this host's lock call succeeds (sshfs, bindfs), a
# holder whose claim file is removed or replaced notices it within a heartbeat, and a service
# that waits for a node takes it over when its holder stops. No request runs twice.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_built BRIDGE_BIN cronella-bridge
need_python
bridge_install 3
wrappers
HOST=$(hostname)
: >"$ROOT/runs"

# wait_log FILE PATTERN [SECONDS]: FILE gets a line matching PATTERN within SECONDS (12).
wait_log() {
  local end=$((SECONDS + ${3:-12}))
  until grep -qE -- "$2" "$1"; do ((SECONDS < end)) || return 1; sleep 0.1; done
}

# Node 1's claim file is a link; node 2's names a service on another host that renewed it
# 15 seconds ago (its lock there is not seen here).
ln -s "$ROOT/elsewhere" "$SPOOL/.N1.claim"
printf 'cronella-bridge host=bbs2 pid=4711 renewed=2026-03-15 03:10:00\n' >"$SPOOL/.N2.claim"
touch -d '-15 seconds' "$SPOOL/.N2.claim"
BRIDGE_LOG=$ROOT/a.log bridge_start - --nodes 1-3 "${WRAPPED[@]}"
A=$BRIDGE_PID
A_SERVICE=$(service_pid)
request "$SPOOL/N1" LINKED PORTCULL 'C:\PCB\NODE1' ' RESET' 00000101
request "$SPOOL/N2" FRESH PORTCULL 'C:\PCB\NODE2' ' RESET' 00000201
sleep 1
check "a claim file that is a link: the node is not served, and the log says why" eval \
  'grep -q "not serving (cannot claim) node directory N1: its claim file is a symbolic link" "$ROOT/a.log" &&
   [ ! -e "$SPOOL/N1/LINKED.ANS" ] && [ ! -e "$SPOOL/N1/LINKED.RUN" ] && [ -L "$SPOOL/.N1.claim" ]'
check "a claim of another host renewed lately is respected although the lock here is free" eval \
  'grep -q "node N2 is already served by cronella-bridge pid 4711 on host bbs2: not served by this one" "$ROOT/a.log" &&
   grep -q "serving .*(1 node directories: N3)" "$ROOT/a.log" && [ ! -e "$SPOOL/N2/FRESH.ANS" ]'
check "once that claim is stale, the node is taken over and its pending request served" eval \
  'wait_log "$ROOT/a.log" "node N2 is served by this one from now on" && wait_file "$SPOOL/N2/FRESH.ANS" 3 &&
   head -1 "$SPOOL/N2/FRESH.ANS" | grep -q "^CRB 1 00000201 0" && grep -q "host=$HOST pid=$A_SERVICE " "$SPOOL/.N2.claim"'

# Node 3's claim file removed under its holder: claimed again at the next heartbeat.
rm "$SPOOL/.N3.claim"
check "a holder whose claim file is removed claims it again" eval \
  'wait_log "$ROOT/a.log" "node N3: its claim file was removed; claimed again" 7 &&
   grep -q "host=$HOST pid=$A_SERVICE " "$SPOOL/.N3.claim"'

# Removed, and a second service starts at once and takes the name: of the two, one serves
# node 3 from the next heartbeat on, and 20 requests run once each.
rm "$SPOOL/.N3.claim"
BRIDGE_LOG=$ROOT/b.log bridge_start - --nodes 3 "${WRAPPED[@]}"
B=$BRIDGE_PID
B_SERVICE=$(service_pid)
for i in $(seq 10 29); do request "$SPOOL/N3" "TWICE$i" PORTCULL 'C:\PCB\NODE3' ' RESET' "000003$i"; done
one_left() {
  wait_log "$ROOT/a.log" "node N3: its claim file was replaced, and it is held by cronella-bridge pid $B_SERVICE on host $HOST: no longer served by this one" 7 ||
    grep -q "node N3 is already served by cronella-bridge pid $A_SERVICE" "$ROOT/b.log"
}
check "the holder notices at its next request that another service claimed its node" one_left
answered() {
  local end=$((SECONDS + 10))
  until [ "$(ls "$SPOOL/N3" | grep -c '^TWICE[0-9]*\.ANS$')" = 20 ]; do ((SECONDS < end)) || return 1; sleep 0.05; done
}
check "20 requests after that: 20 runs, each answered with 0" eval \
  'answered && sleep 0.5 && [ "$(grep -c "/PCB/NODE3 RESET$" "$ROOT/runs")" = 20 ] &&
   [ "$(cat "$SPOOL"/N3/TWICE*.ANS | tr -d "\r" | grep -c "^CRB 1 000003[0-9][0-9] 0$")" = 20 ]'

# The one that serves node 3 stops: the other, which waits for it, takes it over.
if grep -q "no longer served by this one" "$ROOT/a.log"; then
  BRIDGE_PID=$B BRIDGE_LOG=$ROOT/b.log bridge_stop
  waiting=$ROOT/a.log
else
  BRIDGE_PID=$A BRIDGE_LOG=$ROOT/a.log bridge_stop
  A=$B
  waiting=$ROOT/b.log
fi
request "$SPOOL/N3" AFTER PORTCULL 'C:\PCB\NODE3' ' RESET' 00000330
check "a stop frees the claim at once: the waiting service takes the node and serves it" eval \
  'wait_log "$waiting" "node N3 is served by this one from now on" 7 && wait_file "$SPOOL/N3/AFTER.ANS" 3 &&
   [ "$(grep -c "/PCB/NODE3 RESET$" "$ROOT/runs")" = 21 ]'
BRIDGE_PID=$A BRIDGE_LOG=$waiting bridge_stop
finish_tests
