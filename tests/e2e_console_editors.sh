#!/bin/bash
# The editors on a new installation, without a terminal: on an empty home directory the
# installation questions, then the automatic installation of two nodes (their paths and first
# events) run at start-up from scripted keys; /R then arms every node.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
command -v faketime >/dev/null || { echo "FAIL: faketime not installed"; exit 1; }
need_python
temp_root

mkdir -p "$ROOT/CRON"
make_board 1 "00:00" 0
make_board 2 "00:00" 0
printf '@ECHO OFF\r\n' >"$ROOT/PCB/EVENT1.BAT"

INSTALL="ENTER,ENTER,'QE',ENTER,ENTER,ENTER,ENTER,ENTER,ESC,TAB,ENTER"
# Time, batch file, every day ticked, Save and "Yes".
first_event() {
  printf "'%s',TAB,TAB,TAB,'C:\\\\PCB\\\\EVENT1.BAT',TAB,SPACE,TAB,SPACE,TAB,SPACE,TAB,SPACE,TAB,SPACE,TAB,SPACE,TAB,SPACE,CLICK:21:5,ENTER" "$1"
}
KEYS="$INSTALL,ENTER,'2',ENTER,'C:\\PCB\\NODE1',ENTER,$(first_event 01:00),'C:\\PCB\\NODE2',ENTER,$(first_event 02:00)"
run_cronella '@2026-03-17 00:30:00' /R

line() { sed -n "$2p" "$ROOT/PCB/NODE$1/PCBoard.dat" | tr -d '\r'; }
check "the run ends normally" rc_is 0
check "two node records" test "$(stat -c %s "$ROOT/CRON/CRONELLA.CFG" 2>/dev/null)" = 340
check "options written" test -s "$ROOT/CRON/CRONELLA.OPT"
for n in 1 2; do
  check "node $n schedule" grep -q "^0$n:00" "$ROOT/PCB/NODE$n/CRONELLA.DAT"
  check "node $n every day" grep -q "^XXXXXXX" "$ROOT/PCB/NODE$n/CRONELLA.DAT"
  check "node $n event on in PCBoard.dat" test "$(line "$n" 112)" = -1
  check "node $n event time in PCBoard.dat" test "$(line "$n" 113)" = "0$n:00"
  check "node $n EVENT.SYS runs the batch file" grep -q 'C:\\PCB\\EVENT1.BAT' "$ROOT/PCB/NODE$n/EVENT.SYS"
  check "node $n activity log" grep -q "Editing Config file for node  $n " "$ROOT/CRON/CRONELLA.00$n"
done

# A batch run with no node and nobody to answer goes on to its keyword's own notice.
rm -rf "$ROOT/CRON"/*
cp "$ROOT/PCB/NODE1/CRONELLA.DAT" "$ROOT/kept.dat"
KEYS="$INSTALL"
run_cronella '@2026-03-17 00:30:00' /N1
check "no node: the run ends normally" rc_is 0
check "no node: no record made" test "$(stat -c %s "$ROOT/CRON/CRONELLA.CFG" 2>/dev/null || echo 0)" = 0
check "no node: nothing written to the nodes" cmp -s "$ROOT/PCB/NODE1/CRONELLA.DAT" "$ROOT/kept.dat"
finish_tests
