#!/bin/bash
# The re-arming run (cronella --rearm) and what every reset now spares: a node in its event,
# a node due this minute or the next, a failure on one node, a half-made arming, a console's
# save made while /R runs. Sample installation; 2026-03-16 is a Monday.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command faketime
need_python
temp_root
# Event.bat's time is read as written (libfaketime would shift it by the fake clock's offset).
export NO_FAKE_STAT=1

node() { echo "$ROOT/PCB/NODE$1"; }
line() { sed -n "${1}p" "$2" | tr -d '\r'; }
armed() { echo "$(line 112 "$(node "$1")/PCBoard.dat") $(line 113 "$(node "$1")/PCBoard.dat")"; }
sched() {  # sched N TIME [DAYS] [BATCH]: node N's schedule of one event
  printf '1\r\n%s\r\n%s\r\n00\r\nN\r\nN\r\n00\r\n%s\r\n' "$2" "${3:-XXXXXXX}" \
    "${4:-C:\\PCB\\EVENT1.BAT}" >"$(node "$1")/Cronella.dat"
}
# snapshot: every file's name, size and time, to see that a run wrote nothing.
snapshot() { find "$ROOT/PCB" "$ROOT/CRON" -type f -printf '%p %s %T@\n' | sort; }

# --- It arms what is off, then writes nothing ---------------------------------------------------
install_sample
run_cronella '@2026-03-16 22:00:00' --rearm
check "fresh installation: every node armed, each said" eval 'rc_is 0 &&
  [ "$(armed 1)" = "-1 23:30" ] && [ "$(armed 2)" = "-1 03:45" ] && [ "$(armed 3)" = "-1 01:00" ] &&
  has "node 1: re-armed (event off, but a reset now arms 23:30 C:\PCB\EVENT1.BAT)" &&
  grep -q "Re-armed by cronella --rearm: event off" "$ROOT/CRON/CRONELLA.002"'
before=$(snapshot)
run_cronella '@2026-03-16 22:01:00' --rearm
check "nothing to do: no output, no file written, no lock file made" eval 'rc_is 0 && [ -z "$OUT" ] &&
  [ "$before" = "$(snapshot)" ]'

run_cronella '@2026-03-16 22:02:00' --rearm --node 1
check "a word after --rearm: refused, exit 1, nothing run" eval 'rc_is 1 && has "unknown option \"--node\"" &&
  [ "$before" = "$(snapshot)" ]'

# --- /N1 in its event's minute switches the node off; the run brings it back -------------------
install_sample --nodes 1
sched 1 03:00
run_cronella '@2026-03-16 03:00:10' /N1
check "/N1 in the minute of its only event: switched off (as /N1 always did)" eval '[ "$(armed 1)" = "0 00:00" ]'
run_cronella '@2026-03-16 03:01:10' --rearm
check "a minute on: armed for tomorrow's 03:00" eval 'rc_is 0 && [ "$(armed 1)" = "-1 03:00" ] &&
  grep -q "CALL C:.PCB.EVENT1.BAT" "$(node 1)/EVENT.SYS"'

# --- What it leaves alone, what it puts right (one table) ------------------------------------
# case NAME SETUP EXPECT: node 1 of a fresh one-node installation with one event at 04:00,
# armed by /N1 at 02:00; SETUP changes it; --rearm at 03:00; EXPECT is what node 1 then has.
case_() {
  install_sample --nodes 1
  sched 1 04:00
  run_cronella '@2026-03-16 02:00:00' /N1
  eval "$2"
  cp "$(node 1)/PCBoard.dat" "$ROOT/board.before"
  run_cronella "${SPEC:-@2026-03-16 03:00:00}" --rearm
  check "$1" eval "$3"
}
same() { cmp -s "$ROOT/board.before" "$(node 1)/PCBoard.dat"; }
case_ "armed as its schedule says: untouched" : 'rc_is 0 && [ -z "$OUT" ] && same'
# PCBoard down in its event: endpcb, and an Event.bat newer than PCBoard.dat's last arming.
case_ "in its event, armed off: untouched, Event.bat stays" \
  'sed -i "112s/.*/0\r/" "$(node 1)/PCBoard.dat"; touch -d "2026-03-16 02:00" "$(node 1)/PCBoard.dat"
   echo x >"$(node 1)/EVENT.BAT"; : >"$(node 1)/ENDPCB"; touch -d "2026-03-16 02:55" "$(node 1)/EVENT.BAT"' \
  'rc_is 0 && same && [ -e "$(node 1)/EVENT.BAT" ]'
case_ "an Event.bat left over (PCBoard loaded again), node off: re-armed, Event.bat stays" \
  'sed -i "112s/.*/0\r/" "$(node 1)/PCBoard.dat"; echo x >"$(node 1)/EVENT.BAT"; touch -d "2026-03-15 02:55" "$(node 1)/EVENT.BAT"' \
  'rc_is 0 && [ "$(armed 1)" = "-1 04:00" ] && [ -e "$(node 1)/EVENT.BAT" ]'
SPEC='@2026-03-16 03:59:20' case_ "due within the minute, though EVENT.SYS runs another file: untouched" \
  'sed -i "s/EVENT1.BAT/EVENT9.BAT/" "$(node 1)/EVENT.SYS"' 'rc_is 0 && same && grep -q EVENT9 "$(node 1)/EVENT.SYS"'
case_ "EVENT.SYS runs another batch file than line 113's event: re-armed" \
  'sed -i "s/EVENT1.BAT/EVENT9.BAT/" "$(node 1)/EVENT.SYS"' \
  'rc_is 0 && has "EVENT.SYS does not run the armed 04:00" && grep -q "CALL C:.PCB.EVENT1.BAT" "$(node 1)/EVENT.SYS"'
case_ "armed for a time that has passed: re-armed" \
  'sed -i "113s/.*/02:30\r/" "$(node 1)/PCBoard.dat"' 'rc_is 0 && [ "$(armed 1)" = "-1 04:00" ]'
case_ "schedule changed since the arming: re-armed to the new event" \
  'sched 1 05:00' 'rc_is 0 && [ "$(armed 1)" = "-1 05:00" ]'
case_ "PCBoard.dat holding a NUL: named, exit 2, nothing written" \
  'printf "\0" >>"$(node 1)/PCBoard.dat"; cp "$(node 1)/PCBoard.dat" "$ROOT/nul.board"' \
  'rc_is 2 && has "node 1:" && cmp -s "$ROOT/nul.board" "$(node 1)/PCBoard.dat"'

# --- A reset that fails on one node goes on with the others ---------------------------------
install_sample
chmod 0444 "$(node 1)/PCBoard.dat"
mkdir "$(node 2)/EVENT.SYS"
cp "$(node 2)/PCBoard.dat" "$ROOT/board2.before"
run_cronella '@2026-03-16 22:00:00' /R
check "/R: node 1 read-only, node 2's EVENT.SYS not writable: exit 2, both named, node 3 armed" \
  eval 'rc_is 2 && has "cronella: nodes 1, 2 not armed" && [ "$(armed 3)" = "-1 01:00" ] &&
  [ -e "$(node 2)/CRONELLA.ERR" ]'
check "/R: node 2's PCBoard.dat put back, not left naming an event EVENT.SYS does not run" \
  eval 'cmp -s "$ROOT/board2.before" "$(node 2)/PCBoard.dat" &&
  grep -q "Put back C:.PCB.NODE2.PCBoard.dat: EVENT.SYS could not be written" "$ROOT/CRON/CRONELLA.002"'

# --- /R leaves a node in its event alone --------------------------------------------------------
install_sample
run_cronella '@2026-03-16 22:00:00' /R
touch -d '2026-03-16 22:00:00' "$(node 2)/PCBoard.dat"
echo event >"$(node 2)/Event.bat"; : >"$(node 2)/endpcb"   # PCBoard down in its event
touch -d '2026-03-17 03:45:05' "$(node 2)/Event.bat"
cp "$(node 2)/PCBoard.dat" "$ROOT/board2.before"
run_cronella '@2026-03-17 03:50:00' /R
check "/R while node 2 is in its event: its Event.bat stays, its PCBoard.dat too" eval 'rc_is 0 &&
  [ -e "$(node 2)/Event.bat" ] && cmp -s "$ROOT/board2.before" "$(node 2)/PCBoard.dat" &&
  grep -q "Node 2 is in its event: left as it is" "$ROOT/CRON/CRONELLA.002"'
run_cronella '@2026-03-17 03:50:10 x50' /WAITDOWN:2:60
check "/WAITDOWN:2 still sees it down" rc_is 0
run_cronella '@2026-03-17 03:50:20' /N2
# DOS reads a batch file anew for each line: deleted, the running Event.bat would end before
# its BOARD line. The arming after it marks it spent instead.
check "its own /N2 at the end of the event: the next event armed, the running Event.bat kept" \
  eval 'rc_is 0 && [ -e "$(node 2)/Event.bat" ] && [ "$(line 112 "$(node 2)/PCBoard.dat")" = -1 ]'
run_cronella '@2026-03-17 03:50:30 x50' /WAITDOWN:2:10
check "/WAITDOWN:2 no longer sees it down" rc_is 10
rm "$(node 2)/endpcb"   # PCBoard loaded again
run_cronella '@2026-03-17 03:50:40 x50' /WAITUP:2:60
check "/WAITUP:2 sees it up once PCBoard is loaded again" rc_is 0
run_cronella '@2026-03-17 03:50:50' /N2
check "a later /N2 with the node up deletes the spent Event.bat" eval 'rc_is 0 && [ ! -e "$(node 2)/Event.bat" ]'

# --- /R against a console's save: the read and the arming wait for the save ------------------
install_sample --nodes 1
sched 1 04:00
"$PY" - "$(node 1)" "$CRONELLA_BIN" "$ROOT" <<'PYEOF' >"$ROOT/race.out" 2>&1
import fcntl, os, subprocess, sys, time
node, prog, root = sys.argv[1:4]
lock = open(os.path.join(node, 'Cronella.lkd'), 'a+')
fcntl.lockf(lock, fcntl.LOCK_EX)            # the console's check-and-write lock
env = dict(os.environ, CRONELLA_DRIVES='C=' + root, CRONELLA='C:\\CRON')
r = subprocess.Popen(['faketime', '-f', '@2026-03-16 02:00:00', prog, '/R'], env=env,
                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1.5)
with open(os.path.join(node, 'Cronella.dat'), 'wb') as f:   # the save, under the lock
    f.write(b'1\r\n05:30\r\nXXXXXXX\r\n00\r\nN\r\nN\r\n00\r\nC:\\PCB\\EVENT2.BAT\r\n')
fcntl.lockf(lock, fcntl.LOCK_UN)
print('rc', r.wait(timeout=60))
PYEOF
check "/R started during a save arms the saved event, not the one it would have read before" \
  eval 'grep -q "rc 0" "$ROOT/race.out" && [ "$(armed 1)" = "-1 05:30" ] &&
  grep -q "CALL C:.PCB.EVENT2.BAT" "$(node 1)/EVENT.SYS"'

finish_tests
