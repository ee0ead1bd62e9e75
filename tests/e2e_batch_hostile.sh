#!/bin/bash
# The batch keywords against what a hostile or careless installation holds: special files in
# place of PCBoard.dat or the USERNET file, a huge PCBoard.dat, names that are not 8.3, and a
# NUL in the caller log's name. Nothing may hang, crash or write where it should not.
source "$(dirname "$0")/e2e_batch.sh" "$@"

NODE1=$ROOT/PCB/NODE1
LOG=$NODE1/CALLER
FAST='@2026-03-15 03:10:00 x50'
# node_path N DOSPATH: record N's NodePath in Cronella.cfg.
node_path() {
  "$PY" - "$ROOT/CRON/Cronella.cfg" "$1" "$2" <<'PYEOF'
import sys
path, n, dos = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode()
data = bytearray(open(path, 'rb').read())
data[(n - 1) * 170 + 4:(n - 1) * 170 + 54] = dos.ljust(50)
open(path, 'wb').write(bytes(data))
PYEOF
}
# board_line N TEXT: line N of node 1's PCBoard.dat (TEXT may hold \0 escapes, printf style).
board_line() {
  "$PY" - "$NODE1/PCBoard.dat" "$1" "$2" <<'PYEOF'
import sys
path, n, text = sys.argv[1], int(sys.argv[2]), sys.argv[3].encode().decode('unicode_escape').encode('latin-1')
lines = open(path, 'rb').read().split(b'\r\n')
lines[n - 1] = text
open(path, 'wb').write(b'\r\n'.join(lines))
PYEOF
}

# --- Special files: only regular files are opened as files ---------------------------------
# A FIFO is no PCBoard.dat: the stamps report it, the UserNet wait finds no PCBoard.dat.
for case in '/START:1|Path/file access error opening:' '/END:1|Path/file access error opening:' \
            '/UNWAITDOWN:1:30|PCBoard.dat not found!'; do
  tail=${case%%|*} want=${case#*|}
  install 2
  rm "$NODE1/PCBoard.dat"
  mkfifo "$NODE1/PCBoard.dat"
  TIMEOUT=15 run "$FAST" -- $tail
  check "$tail with PCBoard.dat a FIFO: no hang, '$want'" \
    eval '[ $RC != 124 ] && has "$want" && [ -p "$NODE1/PCBoard.dat" ]'
done
install 2
mkfifo "$ROOT/PCB/USERNET.XXX"
TIMEOUT=15 run "$FAST" -- /UNWAITUP:1:30
check "/UNWAITUP with the USERNET file a FIFO: no hang, exit 10" eval 'rc_is 10 && has "Path/file access error"'

install 2
: >"$LOG"
rm "$NODE1/PCBoard.dat"
ln -s /dev/zero "$NODE1/PCBoard.dat"
TIMEOUT=15 run -- /START:1
check "/START with PCBoard.dat linked to /dev/zero: no crash, the handler" \
  eval 'rc_is 0 && has "Path/file access error opening:" && [ ! -s "$LOG" ]'
install 2
: >"$LOG"
truncate -s 20M "$NODE1/PCBoard.dat"
TIMEOUT=15 run -- /START:1
check "/START with a 20 MB PCBoard.dat: out of memory through the handler, not a crash" \
  eval 'rc_is 0 && has "Out of memory" && [ ! -s "$LOG" ]'

# --- Names that are not 8.3: the presence test sees the file the open sees ------------------
install 2
mv "$NODE1" "$ROOT/PCB/NODE1LONGNAME"
node_path 1 'C:\PCB\NODE1LONGNAME'
touch "$ROOT/PCB/NODE1LONGNAME/endpcb" "$ROOT/PCB/NODE1LONGNAME/Event.bat"
run "$FAST" -- /WAITUP:1:20
check "long node directory, node down: /WAITUP does not call it up" eval 'rc_is 10 && ! has "is up"'
run "$FAST" -- /WAITDOWN:1:60
check "long node directory, node down: /WAITDOWN sees it down" eval 'rc_is 0 && has "Node 1 is down."'

install_sample --nodes 2 --events 3
mv "$NODE1" "$ROOT/PCB/NODE+1"
node_path 1 'C:\PCB\NODE+1'
run "$FAST" -- /N1
check "node directory with '+': /N1 arms it at once" \
  eval 'rc_is 0 && ! has "RETRY" && [ "$(sed -n 112p "$ROOT/PCB/NODE+1/PCBoard.dat" | tr -d "\r")" = -1 ]'

install_sample --nodes 2 --events 3
mv "$ROOT/CRON" "$ROOT/CRONELLAHOME"
printf '1\r\n15\r\n' >"$ROOT/CRONELLAHOME/Cronella.mth"   # too short: it stops the run, if seen
CRON_VAR='C:\CRONELLAHOME' run -- /N1
check "long home directory: Cronella.mth is seen (it stops the run: exit 2)" \
  eval 'rc_is 2 && grep -qiF "Cronella.mth NOT in Proper FORMAT!" "$ROOT/CRONELLAHOME/CRONELLA.001"'

# --- A failure the error log cannot take ---------------------------------------------------
install 2
node_path 1 'C:\PCB\GONE'
run -- /START:1
check "missing node directory: the failure on screen and standard error, not a run-time error" \
  eval 'rc_is 0 && ! has "run-time error" && has "Path/file access error opening:" &&
    has "cronella: Path/file access error opening:C:\PCB\GONE\PCBoard.dat" && [ ! -e "$ROOT/PCB/GONE" ]'

# --- Control characters --------------------------------------------------------------------
install 2
: >"$LOG"
board_line 30 'C:\\PCB\\NODE1\\CALLER\x00\\..\\..\\..\\ESCAPED'
run -- /START:1
check "a NUL in the caller log name: bad file name, nothing written" \
  eval 'rc_is 0 && has "Bad file name:" && [ ! -s "$LOG" ] && [ -z "$(find "$ROOT" -iname "escaped*")" ]'

finish_tests
