#!/bin/bash
# The node waits of the built cronella on a fast fake clock: marker files and the USERNET file
# change while the program waits; exit codes 0 (reached) and 10 (aborted, time limit).
source "$(dirname "$0")/e2e_batch.sh" "$@"

NODE1=$ROOT/PCB/NODE1
# usernet BYTE9 BYTE10: the USERNET file (6-byte header, two unused bytes, the node bits).
usernet() { printf "HEADER\x01\x02\\x$1\\x$2" >"$ROOT/PCB/USERNET.XXX.new" && mv "$ROOT/PCB/USERNET.XXX.new" "$ROOT/PCB/USERNET.XXX"; }
FAST='@2026-03-15 03:10:00 x50'

install 2
touch "$NODE1/endpcb" "$NODE1/Event.bat"
run "$FAST" -- /WAITDOWN:1:60
check "WAITDOWN with both markers: down, exit 0" eval 'rc_is 0 && has "Node 1 is down."'

install 2
touch "$NODE1/endpcb"
run "$FAST" -- /WAITDOWN:1:20
check "WAITDOWN with only endpcb: time limit, exit 10" \
  eval 'rc_is 10 && has "Max time limit reached.  Aborting wait." && ! has "is down"'

install 2
touch "$NODE1/Event.bat"
(sleep 0.5; rm -f "$NODE1/Event.bat") &
start=$SECONDS
run "$FAST" -- /WAITUP:1:120
wait
check "WAITUP: up once Event.bat is gone, at the next test" eval 'rc_is 0 && has "Node 1 is up."'

install 2
for tail in /WAITUP:1:0 /WAITUP:2 /UNWAITUP:1:0; do
  usernet 00 00
  run "$FAST" -- "$tail"
  check "$tail: maximum 0 ends at the first test, exit 10" eval 'rc_is 10 && has "Max time limit reached.  Aborting wait."'
done

install 2
for tail in /WAITUP:3:10 /WAITUP:0:10 /WAITUP:1:1000000 /WAITUP:1:-1 /UNWAITDOWN:-2:5; do
  run "$FAST" -- "$tail"
  check "$tail: refused, exit 10 (a wait that never watched is no success)" \
    eval 'rc_is 10 && ! has "Max time" && ! has "Node 1 is"'
done

install 2
KEYS="'q'" run "$FAST" -- /WAITDOWN:1:600
check "a key aborts the wait, exit 10" eval 'rc_is 10 && has "User Abort"'

# UNWAITDOWN for node 3: byte 9 = 0x07 (up) at the first test, 0x03 (down) by the second.
install 11
usernet 07 00
(sleep 2; usernet 03 00) &
t0=$(date +%s.%N)
run '@2026-03-15 03:10:00 x10' -- /UNWAITDOWN:3:300
t1=$(date +%s.%N)
wait
check "UNWAITDOWN: up at the first test, down and confirmed later, exit 0" \
  eval 'rc_is 0 && has "Node 3 is down." && awk "BEGIN{exit !($t1 - $t0 > 2.5)}"'

usernet ff 02
run "$FAST" -- /UNWAITUP:10:120
check "UNWAITUP node 10 reads bit value 2 of byte 10" eval 'rc_is 0 && has "Node 10 is up."'
usernet ff fd
run "$FAST" -- /UNWAITUP:10:20
check "UNWAITUP node 10 with that bit clear waits on" eval 'rc_is 10'
run "$FAST" -- /UNWAITUP:11:120
check "UNWAITUP node 11 ends at once, no message, exit 10" eval 'rc_is 10 && ! has "Waiting For Node" && ! has "is up"'

install 2
rm "$NODE1/PCBoard.dat"
run "$FAST" -- /UNWAITDOWN:1:60
check "UNWAITDOWN without PCBoard.dat, exit 10" eval 'rc_is 10 && has "PCBoard.dat not found!" && has "Exiting..."'

install 2
run "$FAST" -- /UNWAITDOWN:1:60
check "UNWAITDOWN without a USERNET file: the error log, exit 10" \
  eval 'rc_is 10 && has "File not found:" && grep -qaF "File not found:" "$NODE1/CRONELLA.ERR"'

finish_tests
