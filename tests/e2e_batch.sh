#!/bin/bash
# The built cronella's batch keywords against a temporary installation: drive C is a temp
# directory, the home C:\CRON holds Cronella.opt (29 bytes) and Cronella.cfg (170-byte records),
# C:\PCB\NODEn holds PCBoard.dat (198 lines, caller log C:\PCB\NODEn\CALLER on line 30, USERNET
# C:\PCB\USERNET on line 41). No terminal: the final screen text comes on stdout.
# Sourced by the other e2e_batch_*.sh tests for its fixture; run alone it runs its own cases.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command faketime
need_python
temp_root

# install NODES: a fresh installation with that many nodes (0: an empty Cronella.cfg), none of
# them with a schedule or a caller log yet.
install() { install_sample --nodes "$1" --no-schedules --no-caller-logs; }

# run [FAKETIME-SPEC] -- ARGS...: runs cronella with no terminal; sets OUT and RC.
# CRON_VAR (default C:\CRON) and KEYS (CRONELLA_KEYS) are taken from the caller.
run() {
  local spec='2026-03-15 03:10:00'
  if [ "$1" != -- ]; then spec=$1; shift; fi
  shift
  run_cronella "$spec" "$@"
}

# rec TEXT: one caller log record (62 characters blank-padded, CR LF), as hex.
rec() { printf '%-62.62s\r\n' "$1" | od -An -v -tx1 | tr -d ' \n'; }
hexof() { od -An -v -tx1 "$1" | tr -d ' \n'; }
# optsize: the length of the options file, whatever case the program gave its name.
optsize() { find "$ROOT/CRON" -maxdepth 1 -iname cronella.opt -printf '%s'; }
STARS=$(printf '%062d' 0 | tr 0 '*')

[[ "${BASH_SOURCE[0]}" == "$0" ]] || return 0

# --- Syntax window and the console -------------------------------------------------------
install 2
run -- /X
check "/X: the syntax window, then the end, exit 0" eval 'rc_is 0 && has "Cronella v3.1" && ! has "Good BYE"'
KEYS=ESC run -- "   "
check "blank tail: the console, Escape exits with the goodbye" eval 'rc_is 0 && has "Good BYE from Cronella v3.1" && has "Stay tuned for more in v4.0!"'
KEYS=ESC run -- /
check "a lone slash is the blank tail" eval 'rc_is 0 && has "Good BYE from Cronella v3.1"'
KEYS='ALT:A,END,ENTER' run --
check "Exit Cronella from the Applications menu" eval 'rc_is 0 && has "Good BYE from Cronella v3.1"'
run --
check "the console with nobody to answer ends at once, exit 1" eval 'rc_is 1 && has "the menu bar needs an answer"'

# --- Stamps -------------------------------------------------------------------------------
LOG=$ROOT/PCB/NODE1/CALLER
install 2
: >"$LOG"
run -- /start:1
want=$(rec "$STARS")$(rec "03-15-26 (03:10) Cronella")$(rec "     Event Started At 03:10:00")
check "start stamp on an empty caller log: separator, date, start" eval '[ "$(hexof "$LOG")" = "$want" ] && rc_is 0'
check "start stamp shows its message window" has "Event Started On Node 1"

# A typo in line 30 names a log that is not there: the failure handler, no new file.
install 2
run -- /START:1
check "missing caller log: File not found, nothing created" \
  eval 'has "File not found:" && has "Caller Log" && grep -qaF "File not found:Caller Log C:\\PCB\\NODE1\\CALLER" "$ROOT/PCB/NODE1/CRONELLA.ERR" && [ ! -e "$LOG" ]'

install 2
: >"$LOG"
run -- '\END:1'
want=$(rec "$STARS")$(rec "     Event Ended At 03:10:00")$(rec "$STARS")
check "end stamp on an empty caller log: separator, end, separator" eval '[ "$(hexof "$LOG")" = "$want" ]'

install 2
printf '%-62s\r\n' "CALLER ONE" >"$LOG"
before=$(hexof "$LOG")
run -- START:1
want=$before$(rec "03-15-26 (03:10) Cronella")$(rec "     Event Started At 03:10:00")
check "64-byte caller log: the stamp starts at record 2" eval '[ "$(hexof "$LOG")" = "$want" ]'

install 2
for i in $(seq 1 100); do printf '%-62s\r\n' "CALLER $i"; done >"$LOG"
before=$(hexof "$LOG")
run -- /START:1
want=$before$(rec "03-15-26 (03:10) Cronella")$(rec "     Event Started At 03:10:00")
check "6,400-byte caller log: records 101 and 102" eval '[ "$(hexof "$LOG")" = "$want" ] && [ $(stat -c %s "$LOG") = 6528 ]'

install 2
printf 'PARTIAL' >"$LOG"
run -- /END:1
want=$(printf 'PARTIAL%57s' '' | od -An -v -tx1 | tr -d ' \n')$(rec "$STARS")$(rec "     Event Ended At 03:10:00")$(rec "$STARS")
check "a partial record is kept, the stamp follows it" eval '[ "$(hexof "$LOG")" = "$want" ]'

install 2
for tail in /START:0 /START:3 /START3 /END:-1; do
  run -- "$tail"
  check "$tail: syntax window, caller log untouched" \
    eval 'rc_is 0 && ! has "Stamping Caller Log" && [ ! -e "$LOG" ] && [ ! -e "$ROOT/PCB/NODE2/CALLER" ]'
done

install 0
run -- /START:1
check "no node configured: nothing stamped" eval 'rc_is 0 && ! has "Syntax Information" && [ ! -e "$LOG" ]'

# --- Failures -------------------------------------------------------------------------------
install 2
rm "$ROOT/PCB/NODE2/PCBoard.dat"
run -- /START:2
check "missing PCBoard.dat: error box, log in the node directory" \
  eval 'rc_is 0 && has "File not found:" && grep -qaF "File not found:C:\\PCB\\NODE2\\PCBoard.dat" "$ROOT/PCB/NODE2/CRONELLA.ERR" && grep -qaF "  Error Code 0:7" "$ROOT/PCB/NODE2/CRONELLA.ERR" && [ ! -e "$ROOT/PCB/NODE2/CALLER" ]'
check "error log header" eval 'head -2 "$ROOT/PCB/NODE2/CRONELLA.ERR" | grep -qaF "03-15-26 (03:10) Cronella v3.1"'

install 2
run -- /START:70000
check "node 70000 overflows: Error 6 through the minimal handler of the command-line parsing" \
  eval 'rc_is 0 && has "Error  6" && ! has "Misc Error" && [ ! -e "$ROOT/CRONELLA.ERR" ] && [ ! -e "$LOG" ]'

install 2
CRON_VAR='C:\NOPE' run -- /START:1
check "home directory that does not exist: path error naming Cronella.opt" \
  eval 'rc_is 0 && grep -qaF "  Path/file access error opening C:\\NOPE\\Cronella.opt" "$ROOT/CRONELLA.ERR"'

install 2
cp "$ROOT/CRON/Cronella.opt" "$ROOT/Cronella.opt"
cp "$ROOT/CRON/Cronella.cfg" "$ROOT/Cronella.cfg"
: >"$LOG"
CRON_VAR='ns;ns;ns;ns;ns;ns;C:\NOPE' run -- /START:1
check "a seventh CRONELLA item is not seen" eval 'rc_is 0 && [ ! -e "$ROOT/CRONELLA.ERR" ] && [ -s "$LOG" ]'

install 2
: >"$LOG"
CRON_VAR=' c:\cron ; nocall;bb:board2' run -- /START:1
check "home directory item is upper-cased, trimmed, gets its backslash" eval 'rc_is 0 && [ -s "$LOG" ]'

# --- Options file: missing or corrupt ---------------------------------------------------------
# A batch run cannot ask the installation questions: it leaves the file as it is, says once
# on standard error what is wrong, and goes on with the defaults, so the nodes get armed.
for what in missing 28 30 version; do
  install_sample --nodes 2
  opt=$ROOT/CRON/Cronella.opt
  case $what in
    missing) rm "$opt" ;;
    28) truncate -s 28 "$opt" ;;
    30) printf '\032' >>"$opt" ;;   # a trailing Ctrl-Z
    version) printf 'v3.0 ' | dd of="$opt" conv=notrunc 2>/dev/null ;;
  esac
  [ -e "$opt" ] && cp "$opt" "$ROOT/opt.before"
  KEYS= run '@2026-03-15 03:10:00 x100' -- /N1
  check "options $what, batch run: node armed, one warning, file left as it was" \
    eval 'rc_is 0 && [ "$(grep -c "Cronella.opt" <<<"$OUT")" = 1 ] && has "running with the defaults" &&
      [ "$(sed -n 112p "$ROOT/PCB/NODE1/PCBoard.dat" | tr -d "\r")" = -1 ] &&
      if [ $what = missing ]; then [ -z "$(optsize)" ]; else cmp -s "$opt" "$ROOT/opt.before"; fi'
done
install 2
truncate -s 30 "$ROOT/CRON/Cronella.opt"
: >"$LOG"
KEYS= run -- /START:1
check "options damaged, batch stamp still stamps" eval 'rc_is 0 && [ -s "$LOG" ] && [ "$(optsize)" = 30 ]'

install 2
rm "$ROOT/CRON/Cronella.opt"
KEYS="ENTER,ESC" run -- /X
check "Quit ends the installation; the next start asks again" \
  eval 'rc_is 0 && [ "$(optsize)" = 0 ]'

# A full upgrade with scripted answers: OK, Continue, editor, viewer, log limit, screen
# burn, sound Yes, tone entry 3 (Home first: the list opens on the tone in use), memory No;
# then every node is reset.
install 2
printf 'v3.0 ' | dd of="$ROOT/CRON/Cronella.opt" conv=notrunc 2>/dev/null
# The nodes have no schedules: the reset's retries pass quickly on a fast clock.
KEYS="ENTER,ENTER,'VI',ENTER,ENTER,ENTER,ENTER,ENTER,HOME,DOWN,DOWN,ENTER,TAB,ENTER" run '@2026-03-15 03:10:00 x100' -- /X
opt=$(find "$ROOT/CRON" -maxdepth 1 -iname cronella.opt)
check "upgrade with answers writes a valid options file" \
  eval 'rc_is 0 && [ "$(optsize)" = 29 ] && [ "$(head -c 6 "$opt")" = "v3.1 1" ] && [ "$(od -An -tu2 -j27 -N2 "$opt" | tr -d " ")" = 100 ]'
check "upgrade resets every node" eval 'ls "$ROOT/CRON" | grep -qi "cronella.001" && ls "$ROOT/CRON" | grep -qi "cronella.002"'

# --- The drive map ------------------------------------------------------------------------
# A map that is set but malformed is refused, naming its entry, before any file is touched.
# MAP|ENTRY named in the message (ROOT stands for the drive's directory).
for case in 'C=|"C="' 'C=ROOT;D=|"D="' 'C=ROOT;C=ROOT/CRON|"C=ROOT/CRON" maps drive C: a second time'; do
  map=${case%%|*} map=${map//ROOT/$ROOT} entry=${case#*|} entry=${entry//ROOT/$ROOT}
  install_sample --nodes 2
  touch "$ROOT/stamp"
  for tail in /N1 /WAITUP:1:5; do
    EXTRA_ENV="CRONELLA_DRIVES=$map" run -- $tail
    want=1
    [ $tail = /N1 ] || want=10
    check "CRONELLA_DRIVES=$map $tail: refused with $want, the entry named, nothing touched" \
      eval 'rc_is $want && has "CRONELLA_DRIVES refused: the entry $entry" &&
        [ -z "$(find "$ROOT" -newer "$ROOT/stamp" ! -type d)" ] && [ ! -e /CRONELLA.ERR ]'
  done
done

finish_tests
