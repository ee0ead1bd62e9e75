#!/bin/bash
# The console in a real terminal (tmux, 80 x 25) on a sample installation of three nodes: the
# main screen, menus opened by Alt+letter and by the mouse, a command run from a menu, the help
# in the viewer, a shell run and returned from, the goodbye screen, the idle CPU of the clock, and the terminal restored after Exit, SIGTERM and
# Ctrl-\.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command tmux
need_python
temp_root 'T kill-server 2>/dev/null'
install_sample --nodes 3 --help-files "$TESTS/../help"
# The interpreter the Shell runs: notes its arguments and the terminal's modes, then returns.
cat >"$ROOT/shell.sh" <<SH
#!/bin/sh
echo "args: \$#" > "$ROOT/shell.args"
stty -a > "$ROOT/shell.stty"
echo SHELL-WAS-HERE
sleep 1
SH
chmod +x "$ROOT/shell.sh"

# start NAME: the console in a pane of its own; its status and stty -a land in $ROOT/NAME.*.
start() {
  CURRENT=$1
  T new-session -d -x 80 -y 25 -s "$1" -e LANG=C.UTF-8 \
    "cd '$ROOT' && env TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 CRONELLA_DRIVES='C=$ROOT' \
     CRONELLA='C:\\CRON' COMSPEC='$ROOT/shell.sh' sh -c 'trap : INT QUIT; timeout --foreground 120 \"$CRONELLA_BIN\"; \
     echo \$? > \"$ROOT/$1.rc\"; stty -a > \"$ROOT/$1.stty\"; exec sleep 600'"
  wait_for "[ESC] Exit" 10 "$1" || fail "$1: no main screen"
}
click() {
  T send-keys -t "$CURRENT" -l $'\e[<0;'"$2;$1M"
  T send-keys -t "$CURRENT" -l $'\e[<0;'"$2;$1m"
}
console_pid() { pgrep -f -n "^$CRONELLA_BIN\$"; }

# --- The main screen, menus by Alt+letter and by the mouse -----------------------------------
start main
[[ $(row 1) == "  Applications  Utilities  Help"*"am" || $(row 1) == "  Applications  Utilities  Help"*"pm" ]] ||
  fail "menu bar row: '$(row 1)'"
[[ $(row 25) == " DS      [F1] Help           [H] HotKeys Help              [ESC] Exit" ]] ||
  fail "status line: '$(row 25)'"
T send-keys -t main M-u
wait_for "│ Shell to DOS      S │" 3 || fail "Alt+U did not open Utilities"
T send-keys -t main Escape
sleep 0.5
screen | grep -qF "Good BYE" && fail "Escape closing a menu also left the console"
screen | grep -qF "Shell to DOS" && fail "Escape left the menu open"
click 1 4
wait_for "│ Reset All Nodes             4 │" 3 || fail "a click on Applications did not open it"
click 1 18
wait_for "│ File Maintenance  F │" 3 || fail "a click on Utilities did not switch menus"
# (a pause as a person makes: Escape and a letter sent together are Alt+letter)
T send-keys -t main Escape
sleep 0.4
# A command from its short-cut: the sound dialog, answered No, then the tone list, cancelled.
T send-keys -t main t
wait_for "Sound is now" 3 || fail "t did not open the sound dialog"
T send-keys -t main Tab Enter
wait_for "Select Tone" 3 || fail "no tone list after the sound dialog"
T send-keys -t main Escape
sleep 0.5
screen | grep -qF "Select Tone" && fail "the tone list stayed"
# Narrowed below 80 x 25 while it runs: the notice, keys held back, then the screen again.
T resize-window -t main -x 70 -y 25
wait_for "Cronella needs a terminal of at least 80 x 25" 3 || fail "no size notice at 70 x 25"
T send-keys -t main t
sleep 0.5
T resize-window -t main -x 80 -y 25
wait_for "[ESC] Exit" 3 || fail "main screen not back at 80 x 25"
sleep 0.3
screen | grep -qF "Sound is now" && fail "a key typed under the size notice reached the console"
screen | grep -qF "Applications  Utilities  Help" || fail "menu bar not redrawn after the notice"
# The Menu help in the viewer: the counter, scrolling by key and by a click on the frame.
T send-keys -t main F1
wait_for " Menu Help " 3 || fail "F1 did not open the menu help"
wait_for " Line 1 of " 3 || fail "no line counter"
T send-keys -t main Down Down
wait_for " Line 3 of " 3 || fail "Down did not scroll"
T send-keys -t main PageDown
wait_for " Line 22 of " 3 || fail "PgDn did not go 19 lines on"
click 23 40
wait_for " Line 41 of " 3 || fail "a click on the bottom frame did not page down"
T send-keys -t main -l $'\eOH'
wait_for " Line 1 of " 3 || fail "Home did not go back to line 1"
T send-keys -t main Escape
sleep 0.5
screen | grep -qF " Menu Help " && fail "Escape did not close the viewer"
# Shell to DOS: the child gets a cooked terminal, then the console comes back whole.
T send-keys -t main s
wait_for "SHELL-WAS-HERE" 5 || fail "the shell did not run"
wait_for "[ESC] Exit" 5 || fail "the console did not come back after the shell"
grep -qw icanon "$ROOT/shell.stty" || fail "the shell got the terminal in raw mode"
[ "$(cat "$ROOT/shell.args" 2>/dev/null)" = "args: 0" ] || fail "the shell got arguments: $(cat "$ROOT/shell.args")"
screen | grep -qF "The ultimate event manager for PCBoard." || fail "main screen not redrawn after the shell"
# Idle: the clock runs, the process sleeps.
pid=$(console_pid)
if [ -n "$pid" ]; then
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 10
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  echo "idle CPU of the console: $((t1 - t0)) ticks of 1/100 s in 10 s"
  ((t1 - t0 <= 5)) || fail "idle console used $((t1 - t0)) ticks in 10 s (over 0.5% of a core)"
else
  fail "no console process"
fi
# Exit by Escape: the goodbye screen stays, status 0, the terminal restored.
T send-keys -t main Escape
wait_end main || fail "Escape did not end the console"
[ "$(cat "$ROOT/main.rc")" = 0 ] || fail "exit status after Escape: $(cat "$ROOT/main.rc")"
screen | grep -qF "Good BYE from Cronella v3.1        Stay tuned for more in v4.0!" ||
  fail "no goodbye screen left after Exit"
check_restored main

# --- Exit by a click on ESC in the status line ------------------------------------------------
start click
click 25 62
wait_end click || fail "a click on ESC did not end the console"
[ "$(cat "$ROOT/click.rc")" = 0 ] || fail "exit status after the ESC click: $(cat "$ROOT/click.rc")"
check_restored click

# --- Ended by a signal: the terminal restored, the signal's status ---------------------------
while read -r name how status; do
  start "$name"
  case $how in
    key:*) T send-keys -t "$name" "${how#key:}" ;;
    *) kill "-$how" "$(console_pid)" ;;
  esac
  wait_end "$name" || { fail "$name: the console did not end"; continue; }
  [ "$(cat "$ROOT/$name.rc")" = "$status" ] || fail "$name: status $(cat "$ROOT/$name.rc"), want $status"
  check_restored "$name"
done <<'EOF'
term TERM 143
quit key:C-\ 131
EOF

((FAILED == 0)) && echo "ok: console main screen, menus by key and mouse, a command, idle CPU, exits restore the terminal"
exit $FAILED
