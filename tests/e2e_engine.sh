#!/bin/bash
# The node reset run through the built cronella: /N1, /N1:10 and /R with no terminal and a fixed
# clock, against the sample installation of make_sample.py (drive C is a temp directory, home
# C:\CRON, nodes in C:\PCB\NODEn). 2026-03-15 is a Sunday.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command faketime
need_python
temp_root

node() { echo "$ROOT/PCB/NODE$1"; }
# line N FILE: line N of a DOS text file, CR removed.
line() { sed -n "${1}p" "$2" | tr -d '\r'; }
lines_of() { wc -l <"$1" | tr -d ' '; }
# nextevent N: the next-event block of node N's record (offsets 54-124), zero bytes as '.'.
nextevent() {
  "$PY" -c "import sys; d=open(sys.argv[1],'rb').read()[(int(sys.argv[2])-1)*170:][54:125]; print(d.replace(b'\0',b'.').decode())" \
    "$ROOT/CRON/Cronella.cfg" "$1"
}
logof() { tr -d '\r' <"$ROOT/CRON/CRONELLA.00$1"; }
STARS=$(printf '%063d' 0 | tr 0 '*')
pad() { printf '%-*s' "$1" "$2"; }
# ci N NAME: a file of node N's directory, whatever case its name has on disk.
ci() { find "$(node "$1")" -maxdepth 1 -iname "$2" | head -1; }

# --- /N1 at 03:10: today's 04:00 -------------------------------------------------------------
install_sample
cp "$(node 1)/PCBoard.dat" "$ROOT/board.orig"
cp "$(node 1)/Cronella.dat" "$ROOT/sched.orig"
run_cronella '2026-03-15 03:10:00' /N1
check "/N1: exit 0 and the goodbye screen" eval '[ $RC = 0 ] && has "Good BYE from Cronella v3.1"'
check "/N1: PCBoard.dat event lines" eval '[ "$(line 112 "$(node 1)/PCBoard.dat")" = -1 ] &&
  [ "$(line 113 "$(node 1)/PCBoard.dat")" = 04:00 ] && [ "$(line 114 "$(node 1)/PCBoard.dat")" = 10 ] &&
  [ "$(line 115 "$(node 1)/PCBoard.dat")" = -1 ] && [ "$(line 116 "$(node 1)/PCBoard.dat")" = 0 ] &&
  [ "$(line 172 "$(node 1)/PCBoard.dat")" = 15 ] && [ "$(lines_of "$(node 1)/PCBoard.dat")" = 198 ]'
check "/N1: other lines carried through" eval '[ "$(line 111 "$(node 1)/PCBoard.dat")" = "PCBoard setting 111" ] &&
  [ "$(line 30 "$(node 1)/PCBoard.dat")" = "C:\\PCB\\NODE1\\CALLER" ]'
check "/N1: PCBoard.da\$ and Cronella.da\$ are the files as they were" eval 'cmp -s "$ROOT/board.orig" "$(ci 1 PCBoard.da\$)" &&
  cmp -s "$ROOT/sched.orig" "$(ci 1 Cronella.da\$)"'
check "/N1: no write-back from a batch file" cmp -s "$ROOT/sched.orig" "$(node 1)/Cronella.dat"
want=$(printf '%s\r\n' "ECHO OFF" "Rem * Node 1 EVENT.SYS File" "Rem * This Event Will Be Executed At 04:00" \
  "Rem * DOS Version 5.0 Detected By Cronella v3.1" "Rem * Modified Batch File Command With 'CALL'" \
  "CALL C:\\PCB\\EVENT2.BAT" "C:" "$(pad 51 'CD \PCB\NODE1')" "BOARD" | od -An -tx1 -v)
check "/N1: EVENT.SYS byte for byte, CR LF" eval '[ "$(od -An -tx1 -v "$(node 1)/EVENT.SYS")" = "$want" ]'
want="04:00N10Y15$(pad 50 'C:\PCB\EVENT2.BAT')XXXXXXXYES"
check "/N1: the record's next event" eval '[ "$(nextevent 1)" = "$want" ]'
check "/N1: node 2 untouched" eval '[ ! -e "$(node 2)/EVENT.SYS" ] && [ ! -e "$ROOT/CRON/CRONELLA.002" ] &&
  [ "$(nextevent 2)" = "00:00N00N00$(pad 50 None)       ..." ]'
want="$STARS
Working on Node 1 at 03:10 on 03-15-26
Set Event Status ON and Next Event to 04:00 in C:\\PCB\\NODE1\\PCBoard.dat
Updated  C:\\PCB\\NODE1\\PCBOARD.DAT For Next Event.
Updated C:\\PCB\\NODE1\\EVENT.SYS with batch file C:\\PCB\\EVENT2.BAT
Node Updated Successfully"
check "/N1: the activity log" eval '[ "$(logof 1)" = "$want" ]'

# Event.bat left by PCBoard goes; a second reset keeps appending to the log.
printf 'copy\r\n' >"$(node 1)/EVENT.BAT"
run_cronella '2026-03-15 05:00:00' /N1
check "/N1 at 05:00: tomorrow's 02:00, Event.bat gone" eval '[ "$(line 113 "$(node 1)/PCBoard.dat")" = 02:00 ] &&
  [ ! -e "$(node 1)/EVENT.BAT" ] && [ "$(grep -c "Working on Node 1" "$ROOT/CRON/CRONELLA.001")" = 2 ]'

# --- /N1:10: the pause is kept; 03:59:55 + 10 s passes the 04:00 event ------------------------
install_sample
run_cronella '@2026-03-15 03:59:55 x20' /N1
check "/N1 at 03:59:55 arms 04:00" eval '[ "$(line 113 "$(node 1)/PCBoard.dat")" = 04:00 ]'
install_sample
run_cronella '@2026-03-15 03:59:55 x20' /N1:10
check "/N1:10 resets after the pause: tomorrow's 02:00" eval '[ $RC = 0 ] &&
  [ "$(line 113 "$(node 1)/PCBoard.dat")" = 02:00 ] && grep -q "Working on Node 1 at 04:00" "$ROOT/CRON/CRONELLA.001"'

# --- /R: every node ---------------------------------------------------------------------------
install_sample
run_cronella '2026-03-15 03:10:00' /R
check "/R: exit 0" eval '[ $RC = 0 ] && has "Good BYE from Cronella v3.1"'
check "/R: each node armed by its own schedule" eval '[ "$(line 113 "$(node 1)/PCBoard.dat")" = 04:00 ] &&
  [ "$(line 113 "$(node 2)/PCBoard.dat")" = 05:15 ] && [ "$(line 113 "$(node 3)/PCBoard.dat")" = 12:00 ] &&
  [ "$(nextevent 3 | cut -c1-5)" = 12:00 ] && [ "$(nextevent 3 | cut -c62-71)" = "X X X XYES" ]'
check "/R: three logs, no write-back" eval 'grep -q "Node Updated Successfully" "$ROOT/CRON/CRONELLA.001" &&
  grep -q "Node Updated Successfully" "$ROOT/CRON/CRONELLA.002" &&
  grep -q "Node Updated Successfully" "$ROOT/CRON/CRONELLA.003" && ! grep -q Sorted "$ROOT/CRON/CRONELLA.001"'

# --- No event within 24 hours: event off, caller log note -------------------------------------
install_sample
printf '1\r\n02:00\r\n  X    \r\n00\r\nN\r\nN\r\n00\r\nC:\\PCB\\EVENT1.BAT\r\n' >"$(node 1)/Cronella.dat"
: >"$(node 1)/CALLER"
run_cronella '2026-03-15 03:10:00' /N1
check "no event: line 112 0, 113 00:00, record None/NO" eval '[ "$(line 112 "$(node 1)/PCBoard.dat")" = 0 ] &&
  [ "$(line 113 "$(node 1)/PCBoard.dat")" = 00:00 ] && [ "$(nextevent 1 | cut -c1-5)" = 00:00 ] &&
  [ "$(nextevent 1 | cut -c12-15,69-71)" = "NoneNO " ] && [ ! -e "$(node 1)/EVENT.SYS" ]'
check "no event: four caller log records" eval '[ "$(stat -c %s "$(node 1)/CALLER")" = 256 ] &&
  grep -q "    No Available Event - Shut down Event Activity" "$(node 1)/CALLER"'

# The sample as make demo builds it has its caller logs: a node switched off by /R gets its
# note there, and the run does not end on "File not found".
install_sample
printf '1\r\n02:00\r\n  X    \r\n00\r\nN\r\nN\r\n00\r\nC:\\PCB\\EVENT1.BAT\r\n' >"$(node 2)/Cronella.dat"
run_cronella '2026-03-15 03:10:00' /R
check "sample: a node without an event gets the note in its caller log, every node is reset" eval '[ $RC = 0 ] &&
  grep -q "    No Available Event - Shut down Event Activity" "$(node 2)/CALLER" &&
  [ $(($(stat -c %s "$(node 2)/CALLER") % 64)) = 0 ] && [ ! -e "$(node 2)/CRONELLA.ERR" ] &&
  grep -q "Node Updated Successfully" "$ROOT/CRON/CRONELLA.003"'

# --- Bad input ----------------------------------------------------------------------------------
install_sample
printf '1\r\n04:00\r\nXXXXXXX\r\n05\r\n' >"$(node 1)/Cronella.dat"   # 29 bytes
cp "$(node 1)/PCBoard.dat" "$ROOT/board.orig"
run_cronella '2026-03-15 03:10:00' /R
# The format error ends that node's reset; the others are still armed, and the exit status
# and standard error name the node.
check "schedule under 30 bytes: node 1 fails, nodes 2 and 3 are armed, exit 2" eval '[ $RC = 2 ] &&
  has "cronella: node 1 not armed" &&
  grep -q "\*\*\* ERROR Can not continue. C:.PCB.NODE1.Cronella.dat NOT in Proper FORMAT!" "$ROOT/CRON/CRONELLA.001" &&
  cmp -s "$ROOT/board.orig" "$(node 1)/PCBoard.dat" &&
  grep -q "Node Updated Successfully" "$ROOT/CRON/CRONELLA.002" &&
  grep -q "Node Updated Successfully" "$ROOT/CRON/CRONELLA.003"'

install_sample
printf '2\r\n15\r\n' >"$ROOT/CRON/Cronella.mth"
run_cronella '2026-03-15 03:10:00' /N1
check "monthly file under 30 bytes ends the program, exit 2" eval '[ $RC = 2 ] && ! has "Good BYE" &&
  grep -q "ERROR Can not continue. C:.CRON.CRONELLA.MTH NOT in Proper FORMAT!" "$ROOT/CRON/CRONELLA.001" &&
  [ "$(line 112 "$(node 1)/PCBoard.dat")" = 0 ]'

install_sample
printf '2\r\n04:00\r\nXXX\r\n05\r\nY\r\nN\r\n00\r\nC:\\PCB\\EVENT1.BAT\r\n04:30\r\n' >"$(node 1)/Cronella.dat"
run_cronella '2026-03-15 03:10:00' /N1
check "count line larger than the entries: error handler, nothing armed, exit 2" eval '[ $RC = 2 ] &&
  [ "$(line 112 "$(node 1)/PCBoard.dat")" = 0 ] && [ ! -e "$(node 1)/EVENT.SYS" ] && [ -e "$(node 1)/CRONELLA.ERR" ]'

install_sample
printf '2\r\nab:cd\r\nXXXXX\r\n05\r\nY\r\nN\r\n00\r\nC:\\PCB\\EVENT1.BAT\r\n3:00\r\nXXXXXXX\r\n05\r\nY\r\nN\r\n00\r\nC:\\PCB\\EVENT1.BAT\r\n' >"$(node 1)/Cronella.dat"
run_cronella '2026-03-15 03:10:00' /N1
check "times that are not HH:MM (ab:cd, 3:00) are never armed, and the log says so" eval '[ $RC = 0 ] &&
  [ "$(line 112 "$(node 1)/PCBoard.dat")" = 0 ] && [ ! -e "$(node 1)/EVENT.SYS" ] &&
  grep -q "Skipped Event 1 of .*: its time ab:cd is not HH:MM" "$ROOT/CRON/CRONELLA.001" &&
  grep -q "Skipped Event 2 of .*: its time 3:00 is not HH:MM" "$ROOT/CRON/CRONELLA.001"'

# Lines after 198, as later PCBoard versions write them, are kept; a file far longer than any
# PCBoard.dat is refused before anything is written.
install_sample
"$PY" - "$(node 1)/PCBoard.dat" <<'PYEOF'
import sys
open(sys.argv[1], 'ab').write(b''.join(b'extra %d\r\n' % i for i in range(3)))
PYEOF
run_cronella '2026-03-15 03:10:00' /N1
check "PCBoard.dat of 201 lines: armed, lines 199-201 kept" eval '[ $RC = 0 ] && [ -e "$(node 1)/EVENT.SYS" ] &&
  [ "$(lines_of "$(node 1)/PCBoard.dat")" = 201 ] && [ "$(line 201 "$(node 1)/PCBoard.dat")" = "extra 2" ] &&
  [ "$(line 113 "$(node 1)/PCBoard.dat")" = 04:00 ]'
install_sample
"$PY" - "$(node 1)/PCBoard.dat" <<'PYEOF'
import sys
open(sys.argv[1], 'ab').write(b''.join(b'extra %d\r\n' % i for i in range(3899)))
PYEOF
cp "$(node 1)/PCBoard.dat" "$ROOT/board.orig"
run_cronella '2026-03-15 03:10:00' /N1
check "PCBoard.dat of 4097 lines: nothing written, exit 2" eval '[ $RC = 2 ] && cmp -s "$ROOT/board.orig" "$(node 1)/PCBoard.dat" &&
  [ ! -e "$(node 1)/EVENT.SYS" ] && grep -q "Misc Error =  9" "$(node 1)/CRONELLA.ERR"'

install_sample
rm -r "$(node 2)"
run_cronella '@2026-03-15 03:10:00 x100' /N2
check "missing node directory: 20 attempts, then the file error, exit 2" eval '[ $RC = 2 ] &&
  grep -q "\* File Error \* 03:1[0-9] on 03-15-26" "$ROOT/CRON/CRONELLA.002" &&
  grep -q "\*\*\* Update NOT Successful \*\*\*" "$ROOT/CRON/CRONELLA.002"'
check "missing node directory: about 105 seconds of retries" eval 'grep -q "File Error \* 03:1[12] on" "$ROOT/CRON/CRONELLA.002"'

install_sample
mv "$(node 1)/Cronella.dat" "$ROOT/sched.hold"
(sleep 0.3; mv "$ROOT/sched.hold" "$(node 1)/Cronella.dat") &
run_cronella '@2026-03-15 03:10:00 x50' /N1
wait
check "Cronella.dat appearing during the retries: the reset goes on" eval '[ $RC = 0 ] &&
  grep -q "Node Updated Successfully" "$ROOT/CRON/CRONELLA.001" && ! grep -q "File Error" "$ROOT/CRON/CRONELLA.001" &&
  [ "$(line 112 "$(node 1)/PCBoard.dat")" = -1 ]'

# --- Settings from CRONELLA and CRONELLA_DOSVER ----------------------------------------------
install_sample
CRON_VAR='C:\CRON;NOCALL;NOLOAD' EXTRA_ENV=CRONELLA_DOSVER=4.00 TIMEOUT=60 run_cronella '2026-03-15 03:10:00' /N1
check "NOCALL NOLOAD on DOS 4: no CALL, both remarks" eval '[ "$(tail -2 "$(node 1)/EVENT.SYS" | tr -d "\r")" = "REM * Environment Set = '"'NOCALL'"'
REM * Environment Set = '"'NOLOAD'"'" ] && ! grep -q CALL\  "$(node 1)/EVENT.SYS"'

finish_tests
