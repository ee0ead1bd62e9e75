#!/bin/bash
# The editors on a new installation. Without a terminal: on an empty home directory the
# installation questions, then the automatic installation of two nodes (their paths and first
# events) run at start-up from scripted keys; /R then arms every node. In a real terminal
# (tmux): the same questions and a node set up by typing, then in the console an event added
# through the event list and the monthly event made; the node is armed.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
command -v faketime >/dev/null || { echo "FAIL: faketime not installed"; exit 1; }
PY=$(command -v /usr/bin/python3 || command -v python3) || { echo "FAIL: python3 not installed"; exit 1; }
command -v tmux >/dev/null || { echo "FAIL: tmux not installed"; exit 1; }
temp_root 'T kill-server 2>/dev/null'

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

# --- In a real terminal ----------------------------------------------------------------------
# Start-up sets up node 1; in the console an event is added to it and the monthly event made.
rm -rf "$ROOT/CRON" "$ROOT/PCB"
mkdir -p "$ROOT/CRON"
make_board 1 "00:00" 0
printf '@ECHO OFF\r\n' >"$ROOT/PCB/EVENT1.BAT"
printf '@ECHO OFF\r\n' >"$ROOT/PCB/NODE1/EVENT2.BAT"
CURRENT=app
T new-session -d -x 80 -y 25 -s app -e LANG=C.UTF-8 \
  "env TERM=xterm-256color CRONELLA='C:\\CRON' CRONELLA_DRIVES='C=$ROOT' sh -c 'timeout --foreground 120 faketime -f \"@2026-03-17 00:30:00\" \"$CRONELLA_BIN\"; echo \$? > \"$ROOT/app.rc\"; exec sleep 600'"
# step TEXT KEYS...: once TEXT shows, the keys (tmux names, or "-l text").
step() {
  local text=$1
  shift
  wait_for "$text" || { OUT=$(T capture-pane -p -t app); RC=-; check "screen shows: $text" false; return 1; }
  if [ "$1" = -l ]; then T send-keys -t app -l "$2"; else T send-keys -t app "$@"; fi
}
keys() { T send-keys -t app "$@"; }
text() { T send-keys -t app -l "$1"; }
click_save() { text $'\e[<0;5;21M' && text $'\e[<0;5;21m'; }
pcb='C:\PCB'
step "Installing Cronella Options for v3.1" Enter &&
  step "5) Maximum KBytes" Enter &&
  step "Command to load TEXT Editor:" -l QE && keys Enter &&
  step "Command to load the Viewer:" Enter &&
  step "Maximum Kbytes for Cronella Log(s):" Enter &&
  step "Minutes for screen burn:" Enter &&
  step "Turn Sound On?" Enter &&
  step "Select Tone" Escape &&
  step "Turn Display On?" Tab Enter &&
  step "AUTO INSTALL will set up all nodes" Enter &&
  step "Number of Nodes to Install:" -l 1 && keys Enter &&
  step "Path to PCBoard.dat:" -l "$pcb\NODE1" && keys Enter &&
  step " Edit Event " -l "01:30" &&
  keys Tab Tab Tab && text "$pcb\EVENT1.BAT" &&
  for _ in 1 2 3 4 5 6 7; do keys Tab Space; done &&
  click_save && step "Save Changes?" Enter &&
  # The event list: Add, with its defaults, saved; then back to the menu.
  step "] HotKeys Help" 2 &&
  step "Select Node to Configure" Enter &&
  step " Event Information For Node 1 " Tab Tab Tab Enter &&
  step "Add an Event?" Enter &&
  wait_for "Event Number 2 of Node 1" && click_save && step "Save Changes?" Enter &&
  step "Select Node to Configure" Escape &&
  # The monthly event: 04:00 on the 20th on node 1.
  step "] HotKeys Help" 3 &&
  step " Edit Monthly Event " -l "04:00" && keys Tab && text 20 && keys Tab Tab Tab &&
  text 1 && keys Tab && text "$pcb\EVENT1.BAT" && click_save && step "Save Changes?" Enter &&
  step "] HotKeys Help" Escape &&
  wait_for "Good BYE from Cronella" 30
# The goodbye is on the screen a moment before the program has ended and its status is noted.
for _ in $(seq 100); do [ -s "$ROOT/app.rc" ] && break; sleep 0.1; done
check "terminal: the run ended" test "$(cat "$ROOT/app.rc" 2>/dev/null)" = 0
check "terminal: node record" test "$(stat -c %s "$ROOT/CRON/CRONELLA.CFG" 2>/dev/null)" = 170
check "terminal: two events, sorted by the reset" test "$(tr -d '\r' <"$ROOT/PCB/NODE1/CRONELLA.DAT" | sed -n '1p;2p;9p;15p' | tr '\n' ' ')" = "2 00:01 01:30 C:\PCB\EVENT1.BAT "
check "terminal: the added event's batch file" grep -q 'C:\\PCB\\NODE1\\EVENT2.BAT' "$ROOT/PCB/NODE1/CRONELLA.DAT"
check "terminal: armed in PCBoard.dat" test "$(line 1 112) $(line 1 113)" = "-1 01:30"
check "terminal: EVENT.SYS" grep -q 'C:\\PCB\\EVENT1.BAT' "$ROOT/PCB/NODE1/EVENT.SYS"
check "terminal: monthly event" test "$(tr -d '\r' <"$ROOT/CRON/CRONELLA.MTH" | tr '\n' ' ')" = "1 20 04:00 00 N N 00 C:\PCB\EVENT1.BAT "
finish_tests
