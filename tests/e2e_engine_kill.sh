#!/bin/bash
# Resets under stress: cronella /R killed with SIGKILL at random moments must leave every
# PCBoard.dat and EVENT.SYS whole (the old file or the new one), and resets of two nodes at the
# same time must not disturb each other. The clock is fixed by preloading libfaketime directly.
# libfaketime keeps a shared-memory file and a semaphore per process and removes them at exit;
# a run killed with SIGKILL cannot, so the test removes those of the runs it kills (a later
# process with the same PID would otherwise fail to start its fake clock).
source "$(dirname "$0")/lib.sh" "$@"
need_built BIN cronella
LIB=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -e "$LIB" ] || { echo "SKIP: libfaketime not installed"; exit 77; }
need_python
temp_root
DRIVE_C=$ROOT/c
NODES=20
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# start TIME ARGS...: cronella in the background at a frozen TIME; PID set. With KILLABLE=1
# PID is cronella itself (no timeout in between, the loop kills every run).
start() {
  local t=$1 guard="timeout 60"
  shift
  [ "${KILLABLE-}" = 1 ] && guard=
  (cd "$ROOT/c" && exec env CRONELLA_DRIVES="C=$ROOT/c" CRONELLA='C:\CRON' LD_PRELOAD="$LIB" \
     FAKETIME="2026-03-15 $t" $guard "$BIN" "$@" </dev/null >/dev/null 2>&1) &
  PID=$!
}
sums() {  # sums NAME: "node hash" for each node's file NAME (or "node -" when absent)
  for n in $(seq 1 $NODES); do
    f=$ROOT/c/PCB/NODE$n/$1
    if [ -e "$f" ]; then echo "$n $(md5sum <"$f" | cut -c1-32)"; else echo "$n -"; fi
  done
}

# The whole files each node may hold: as installed, armed at 03:10, armed at 05:00.
install_sample --nodes $NODES --events 10
sums PCBoard.dat >"$ROOT/valid.board"
for t in 03:10:00 05:00:00; do
  install_sample --nodes $NODES --events 10
  start $t /R
  wait $PID || fail "clean /R at $t"
  sums PCBoard.dat >>"$ROOT/valid.board"
  sums EVENT.SYS >>"$ROOT/valid.sys"
done
echo "$(sort -u "$ROOT/valid.board" | wc -l) valid PCBoard.dat versions for $NODES nodes"

install_sample --nodes $NODES --events 10
killed=0
for i in $(seq 1 60); do
  t=03:10:00
  [ $((i % 2)) = 0 ] && t=05:00:00
  KILLABLE=1 start $t /R
  sleep "0.0$(printf '%02d' $((RANDOM % 100)))"
  kill -KILL $PID 2>/dev/null
  wait $PID 2>/dev/null
  [ $? = 137 ] && killed=$((killed + 1))
  rm -f "/dev/shm/faketime_shm_$PID" "/dev/shm/sem.faketime_sem_$PID"
  sums PCBoard.dat | while read -r n h; do
    grep -qx "$n $h" "$ROOT/valid.board" || echo "node $n PCBoard.dat"
  done >"$ROOT/bad"
  sums EVENT.SYS | while read -r n h; do
    [ "$h" = - ] || grep -qx "$n $h" "$ROOT/valid.sys" || echo "node $n EVENT.SYS"
  done >>"$ROOT/bad"
  [ "$(stat -c %s "$ROOT/c/CRON/Cronella.cfg")" = $((NODES * 170)) ] || echo "Cronella.cfg length" >>"$ROOT/bad"
  if [ -s "$ROOT/bad" ]; then fail "after kill $i: $(tr '\n' ' ' <"$ROOT/bad")"; break; fi
done
echo "ok: $killed of 60 runs killed in flight; every PCBoard.dat and EVENT.SYS whole after each"

# Temporary files of the killed runs: 8.3 names, and gone after the next clean run.
strays() { find "$ROOT/c" -type f \( -name '~CR*' -o -name '.cronella-*' \) | sort; }
left=$(strays | wc -l)
bad_names=$(strays | grep -v '/~CR[0-9A-Z]\{5\}\.\$[0-9A-Z]\{2\}$' || true)
[ -z "$bad_names" ] || fail "temporary files without an 8.3 name: $bad_names"
# Besides what the kills left: one of a writer that died in every node directory, and one of
# a live writer (this shell), which must stay.
b36() { "$PY" -c "import sys; n=int(sys.argv[1]); d=''
for _ in range(5): d='0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'[n%36]+d; n//=36
print(d)" "$1"; }
sh -c 'exit 0' & dead=$!
wait $dead
for n in $(seq 1 $NODES); do
  echo half >"$ROOT/c/PCB/NODE$n/~CR$(b36 $dead).\$7Q"
done
live=$ROOT/c/PCB/NODE1/~CR$(b36 $$).\$LV
echo busy >"$live"
start 03:10:00 /R
wait $PID || fail "clean /R after the kills"
[ "$(strays)" = "$live" ] || fail "temporary files after the clean run: $(strays | tr '\n' ' ')"
rm -f "$live"
[ "$failures" = 0 ] && echo "ok: $left temporary files left by the kills, $NODES planted; after the next clean run only a live writer's"

# Two nodes reset at the same moment, ten times over.
install_sample --nodes 3
for i in $(seq 1 10); do
  start 03:10:00 /N1
  p1=$PID
  start 03:10:00 /N2
  p2=$PID
  wait $p1 || fail "concurrent /N1 run $i"
  wait $p2 || fail "concurrent /N2 run $i"
done
line() { sed -n "${1}p" "$2" | tr -d '\r'; }
[ "$(line 113 "$ROOT/c/PCB/NODE1/PCBoard.dat")" = 04:00 ] || fail "node 1 armed"
[ "$(line 113 "$ROOT/c/PCB/NODE2/PCBoard.dat")" = 05:15 ] || fail "node 2 armed"
rec=$("$PY" -c "import sys; d=open(sys.argv[1],'rb').read(); print(d[54:59].decode(), d[170+54:170+59].decode(), len(d))" \
      "$ROOT/c/CRON/Cronella.cfg")
[ "$rec" = "04:00 05:15 510" ] || fail "records after concurrent resets: $rec"
for n in 1 2; do
  c=$(grep -c "Node Updated Successfully" "$ROOT/c/CRON/CRONELLA.00$n")
  [ "$c" = 10 ] || fail "node $n log has $c successful resets"
  [ "$(tr -d '\r' <"$ROOT/c/CRON/CRONELLA.00$n" | sort -u | wc -l)" = 6 ] || fail "node $n log lines mixed"
done
[ ! -e "$ROOT/c/CRON/CRONELLA.003" ] || fail "node 3 touched"
[ "$failures" = 0 ] && echo "ok: two nodes reset together ten times, each with its own files"

finish_tests
