#!/bin/bash
# Nodes on several hosts, on one machine: two services share one spool, each with its own
# --nodes, under load from two DOSBox nodes each. No request runs twice, none is lost, and
# neither service touches the other's directories. A service for a node that another one
# serves refuses it by name. With inotify off (as for writers on other hosts), --poll alone
# serves the requests.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_dosbox_bridge
bridge_install 5
wrappers
HOST=$(hostname)

# Left in node 3's directory before either service starts: a request still pending, an answer
# and a receipt that nobody wants any more.
request "$SPOOL/N3" PENDING3 PORTCULL 'C:\PCB\NODE3' ' RESET' 00000301
printf 'CRB 1 00000302 0\r\n' >"$SPOOL/N3/OLDANS.ANS"
printf 'CRB 1 00000303 4 running\r\n' >"$SPOOL/N3/GONE.RUN"
touch -d '-2 hours' "$SPOOL/N3/OLDANS.ANS" "$SPOOL/N3/GONE.RUN"

BRIDGE_LOG=$ROOT/a.log bridge_start - --nodes 1-2 "${WRAPPED[@]}"
A=$BRIDGE_PID
A_SERVICE=$(service_pid)
sleep 0.3
check "a service serves only its nodes: node 3's files stay as they were" eval \
  '[ "$(ls "$SPOOL/N3" | tr "\n" " ")" = "GONE.RUN OLDANS.ANS PENDING3 " ] && ! grep -q "node=N3" "$ROOT/a.log" &&
   grep -q "serving .*(2 node directories: N1,N2)" "$ROOT/a.log"'
BRIDGE_LOG=$ROOT/b.log bridge_start - --nodes 3-4 "${WRAPPED[@]}"
B=$BRIDGE_PID
check "the service of node 3 serves its pending request and sweeps its old files" eval \
  'wait_file "$SPOOL/N3/PENDING3.ANS" 5 && [ "$(ls "$SPOOL/N3")" = PENDING3.ANS ] &&
   grep -q "answer=OLDANS.ANS removed" "$ROOT/b.log" && grep -q "receipt=GONE.RUN removed" "$ROOT/b.log"'

# A third service, for nodes already served: it waits (a restarting init system would only
# start it again and again), here until timeout stops it after 2 seconds.
run_third() { OUT=$(cd / && CRONELLA='C:\CRON' CRONELLA_DRIVES="C=$DRIVE_C" timeout 2 "$BRIDGE_BIN" --spool "$SPOOL" "$@" 2>&1 </dev/null); RC=$?; }
run_third --nodes 2
check "a service for a node that another serves refuses it, naming the node and the holder, and waits" eval \
  'rc_is 124 && has "node N2 is already served by cronella-bridge pid $A_SERVICE on host $HOST: not served by this one" &&
   has "every node asked for is served by another service or cannot be claimed: waiting" && has "stopped"'
# A claim locked by a service that has not written its name into it yet (it started a moment
# before): refused all the same, and the log line says so without a holder's name.
mkdir -p "$SPOOL/N7"
python3 -c 'import fcntl, os, struct, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o664)
fcntl.fcntl(fd, fcntl.F_OFD_SETLK, struct.pack("hhqqi", fcntl.F_WRLCK, 0, 0, 0, 0))
open(sys.argv[2], "w").close()
time.sleep(15)' "$SPOOL/.N7.claim" "$ROOT/n7.locked" &
LOCKER=$!
wait_file "$ROOT/n7.locked" 5
run_third --nodes 7
kill "$LOCKER" 2>/dev/null; wait "$LOCKER" 2>/dev/null
rm -rf "$SPOOL/N7" "$SPOOL/.N7.claim"
check "a claim locked but not yet named is refused, as held by another service" eval \
  'rc_is 124 && has "node N7 is already served by another cronella-bridge (its claim names no process yet): not served by this one"'
# Of a list partly served, and without a list, it serves what is free.
BRIDGE_LOG=$ROOT/c.log bridge_start - --nodes 2,5 "${WRAPPED[@]}"
check "of a list partly served, the free nodes are served" eval \
  'grep -q "node N2 is already served by cronella-bridge pid $A_SERVICE" "$ROOT/c.log" &&
   grep -q "serving .*(1 node directories: N5)" "$ROOT/c.log"'
BRIDGE_LOG=$ROOT/c.log bridge_stop
BRIDGE_LOG=$ROOT/e.log bridge_start - "${WRAPPED[@]}"
check "without --nodes, the served nodes are refused the same way, the others served" eval \
  'for n in 1 2 3 4; do grep -q "node N$n is already served" "$ROOT/e.log" || exit 1; done &&
   grep -q "serving .*(1 node directories: N5, and the spool directory itself)" "$ROOT/e.log"'
BRIDGE_LOG=$ROOT/e.log bridge_stop
rm "$SPOOL/N3/PENDING3.ANS"

# Two DOSBox nodes for each service, 30 calls each, all at once.
for n in 1 2 3 4; do
  dos_batch LOOP$n.BAT "CD \\PCB\\NODE$n" 'SET N=' ':LOOP' 'PORTCULL RESET' 'IF ERRORLEVEL 1 GOTO BAD' 'SET N=%N%x' \
    'IF NOT "%N%"=="xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx" GOTO LOOP' "ECHO done > C:\\OUT\\DONE$n.TXT" 'GOTO END' \
    ':BAD' "ECHO bad > C:\\OUT\\BAD$n.TXT" ':END'
  node_conf "$n" "C:\\LOOP$n.BAT"
done
: >"$ROOT/runs"
start=$SECONDS
pids=
for n in 1 2 3 4; do
  dosbox_node "$n" 25
  pids="$pids $DOSBOX_PID"
done
# shellcheck disable=SC2086
wait $pids
echo "    (4 nodes, 120 calls: $((SECONDS - start)) s)"
served_by() { grep -c "node=N$2 program=PORTCULL" "$ROOT/$1.log"; }
check "every call of every node is answered, without a failure" eval \
  'out_is DONE1.TXT done && out_is DONE2.TXT done && out_is DONE3.TXT done && out_is DONE4.TXT done &&
   ! ls "$DRIVE_C/OUT" | grep -q BAD'
check "each request ran once: 30 runs in each node directory" eval \
  'for n in 1 2 3 4; do [ "$(grep -c "/PCB/NODE$n RESET$" "$ROOT/runs")" = 30 ] || exit 1; done'
# (node 3's service also ran the request left pending before it started)
check "each service ran only its own nodes' requests" eval \
  '[ "$(served_by a 1)" = 30 ] && [ "$(served_by a 2)" = 30 ] && [ "$(served_by b 3)" = 31 ] && [ "$(served_by b 4)" = 30 ] &&
   ! grep -qE "node=N[345]" "$ROOT/a.log" && ! grep -qE "node=N[125] " "$ROOT/b.log" && ! grep -q "node=N5" "$ROOT/b.log"'
check "the spool is empty afterwards" eval '[ -z "$(find "$SPOOL"/N? -mindepth 1)" ]'
BRIDGE_PID=$A BRIDGE_LOG=$ROOT/a.log bridge_stop
BRIDGE_PID=$B BRIDGE_LOG=$ROOT/b.log bridge_stop

# Without inotify only the poll sees the requests: as for nodes writing from another host.
OUT=$(cd / && CRONELLA_BRIDGE_NO_INOTIFY=1 CRONELLA_DRIVES="C=$DRIVE_C" timeout 10 "$BRIDGE_BIN" --spool "$SPOOL" 2>&1 </dev/null); RC=$?
check "without inotify and without --poll the service does not start" eval 'rc_is 1 && has "--poll is needed"'
BRIDGE_LOG=$ROOT/d.log BRIDGE_ENV=CRONELLA_BRIDGE_NO_INOTIFY=1 bridge_start - --nodes 5 --poll 100 "${WRAPPED[@]}"
for i in $(seq 10 29); do request "$SPOOL/N5" "POLL$i" PORTCULL 'C:\PCB\NODE5' ' RESET' "000005$i"; done
all_polled() {
  local end=$((SECONDS + 5))
  until [ "$(ls "$SPOOL/N5" | grep -c '^POLL[0-9]*\.ANS$')" = 20 ]; do ((SECONDS < end)) || return 1; sleep 0.05; done
}
check "--poll alone serves the requests, each once" eval \
  'all_polled && grep -q "serving .*without inotify; read every 100 ms" "$ROOT/d.log" &&
   [ "$(grep -c "node=N5 program=PORTCULL" "$ROOT/d.log")" = 20 ] && head -1 "$SPOOL/N5/POLL17.ANS" | grep -q "^CRB 1 00000517 0"'
rm -r "$SPOOL/N5"
mkdir "$SPOOL/N5"
request "$SPOOL/N5" REMADE PORTCULL 'C:\PCB\NODE5' ' RESET' 00000530
check "a node directory made anew is read by the poll too" eval \
  'wait_file "$SPOOL/N5/REMADE.ANS" 3 && head -1 "$SPOOL/N5/REMADE.ANS" | grep -q "^CRB 1 00000530 0"'
BRIDGE_LOG=$ROOT/d.log bridge_stop
finish_tests
