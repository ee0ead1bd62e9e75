#!/bin/bash
# The terminal backend in a real terminal (tmux), driven through termdemo: box characters and
# colours arrive, keys come as DOS codes, SGR mouse reports as row/column/buttons, a child
# command gets the terminal and gives it back, the idle wait costs no CPU, every way out leaves
# the terminal as it was, and a small terminal gets the notice.
source "$(dirname "$0")/lib.sh" "$@"
need_built DEMO termdemo
need_command tmux
temp_root 'T kill-server 2>/dev/null'

# The child command of termdemo's 's' key: notes the modes it got, then holds the terminal
# until the test lets it go (10 s at most).
cat >"$ROOT/child.sh" <<CHILD
#!/bin/sh
stty -a > "$ROOT/child.stty"
echo CHILD-WAS-HERE
i=0
while [ ! -e "$ROOT/child.go" ] && [ \$i -lt 100 ]; do sleep 0.1; i=\$((i + 1)); done
CHILD
chmod +x "$ROOT/child.sh"

# start NAME COLS ROWS [TERM] [LANG]: termdemo in a pane of its own; rc and stty -a land in $ROOT/NAME.*
# (the shell traps SIGINT so that it outlives a Ctrl-C and reports termdemo's status; timeout
# stays in the foreground so that termdemo owns the terminal)
start() {
  CURRENT=$1
  T new-session -d -x "$2" -y "$3" -s "$1" -e LANG=C.UTF-8 \
    "env TERM=${4:-xterm-256color} LANG=${5:-C.UTF-8} LC_ALL=${5:-C.UTF-8} TERMDEMO_CHILD=$ROOT/child.sh sh -c 'trap : INT QUIT; timeout --foreground 120 \"$DEMO\"; echo \$? > \"$ROOT/$1.rc\"; \
     stty -a > \"$ROOT/$1.stty\"; exec sleep 600'"
}

wait_row() {
  local end=$((SECONDS + 5))
  while ((SECONDS < end)); do
    [ "$(row "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  return 1
}

# The pane runs sh, which runs timeout, which runs termdemo.
demo_pid() {
  local sh wrapper
  sh=$(T display -p -t "$CURRENT" '#{pane_pid}')
  wrapper=$(ps -o pid= --ppid "$sh" | head -1 | tr -d ' ')
  [ -n "$wrapper" ] && ps -o pid= --ppid "$wrapper" | head -1 | tr -d ' '
}

# --- The screen, keys and mouse in 80 x 25 -------------------------------------------------
start main 80 25
wait_for "Cronella terminal demo" || fail "no demo screen"
[[ $(row 2) == "    ╔═══"*"═══ Cronella terminal demo ═══"*"═╗" ]] || fail "box top: '$(row 2)'"
[[ $(row 15) == "    ╚═"*"═╝" ]] || fail "box bottom: '$(row 15)'"
[[ $(row 4) == "    ║  Grey on blue"*"║" ]] || fail "box side: '$(row 4)'"
[[ $(row 8) == *"░▒▓█ ↑↓→← «» ☺☻♥ ─│┌┐"* ]] || fail "glyphs: '$(row 8)'"
coloured=$(T capture-pane -p -e -t main)
# Bright yellow on blue as a bright colour (not bold), and the blinking line as blink.
grep -qE $'\e\\[(93|38;5;11)m(\e\\[[0-9;]*m)*Bright yellow' <<<"$coloured" ||
  fail "bright yellow is not a bright colour"
grep -qE $'\e\\[5m(\e\\[[0-9;]*m)*Bright white on red' <<<"$coloured" || fail "no blink escape"
[ "$(T display -p -t main '#{mouse_any_flag}#{mouse_sgr_flag}')" = 11 ] ||
  fail "mouse movement reports not asked for"

# Keys: tmux key names (or literal text after -l) and the DOS code each must give.
while read -r how what code; do
  if [ "$how" = lit ]; then T send-keys -t main -l "$(printf '%b' "$what")"; else T send-keys -t main "$what"; fi
  wait_row 20 "KEY $code" || fail "$what should give KEY $code, row 20 is '$(row 20)'"
done <<'EOF'
key F1 315
key F10 324
key Escape 27
key Tab 9
key BTab 271
key Enter 13
key BSpace 8
key Up 328
key Down 336
key Left 331
key Right 333
key PageUp 329
key PageDown 337
key IC 338
key DC 339
lit \eOH 327
lit \eOF 335
lit a 97
lit é 130
EOF

# Mouse, as SGR reports: press, release, movement, the right button (row col buttons).
while read -r report want; do
  T send-keys -t main -l "$(printf '%b' "$report")"
  want=${want//_/ }  # the table's _ stands for a blank
  wait_row 21 "MOUSE $want" || fail "mouse $report should give MOUSE $want, row 21 is '$(row 21)'"
done <<'EOF'
\e[<0;11;25M 25_11_1
\e[<0;11;25m 25_11_0
\e[<35;40;10M 10_40_0
\e[<2;80;1M 1_80_2
\e[<2;80;1m 1_80_0
EOF

# A child command gets the terminal as the shell had it, and the screen comes back after it.
T send-keys -t main s
wait_for CHILD-WAS-HERE || fail "child command did not get the terminal"
[ "$(T display -p -t main '#{mouse_any_flag}#{alternate_on}')" = 00 ] ||
  fail "mouse reports or alternate screen left on for the child"
grep -qwE -- '-echo|-icanon' "$ROOT/child.stty" && fail "child got raw modes: $(cat "$ROOT/child.stty")"
touch "$ROOT/child.go"
wait_row 22 "CHILD 0" || fail "no return from the child, row 22 is '$(row 22)'"
[[ $(row 2) == "    ╔═══"*"═══ Cronella terminal demo ═══"*"═╗" ]] || fail "box not redrawn: '$(row 2)'"
screen | grep -qF CHILD-WAS-HERE && fail "child's output left on the screen"
[ "$(T display -p -t main '#{mouse_any_flag}')" = 1 ] || fail "mouse reports not back after the child"
T send-keys -t main -l $'\e[<0;7;3M'
wait_row 21 "MOUSE 3 7 1" || fail "mouse after the child: row 21 is '$(row 21)'"

# Idle CPU while waiting for input, over 10 s.
pid=$(demo_pid)
if [ -n "$pid" ] && [ -r "/proc/$pid/stat" ]; then
  hz=$(getconf CLK_TCK)
  t0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 10
  t1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  ticks=$((t1 - t0))
  echo "idle CPU of termdemo: $ticks ticks of 1/$hz s in 10 s ($(awk -v t="$ticks" -v h="$hz" 'BEGIN{printf "%.2f", t * 100 / h / 10}')% of a core)"
  ((ticks * 1000 <= hz * 10 * 5)) || fail "idle wait uses $ticks ticks in 10 s (over 0.5%)"
else
  fail "termdemo's process not found"
fi

T send-keys -t main q
wait_end main || fail "q did not end termdemo"
[ "$(cat "$ROOT/main.rc" 2>/dev/null)" = 0 ] || fail "exit code after q: $(cat "$ROOT/main.rc" 2>/dev/null)"
check_restored main
# Finish leaves the last screen's text in the terminal.
screen | grep -qF "╔═══════════════════════ Cronella terminal demo" || fail "last screen not left readable"

# --- Ended by a signal or by exit() without Finish: the terminal is restored, the status kept --
while read -r name how status; do
  start "$name" 80 25
  wait_for "Cronella terminal demo" || fail "$name: no demo screen"
  case $how in
    key:*) T send-keys -t "$name" "${how#key:}" ;;
    *) kill "-$how" "$(demo_pid)" ;;
  esac
  wait_end "$name" || { fail "$name: termdemo did not end"; continue; }
  [ "$(cat "$ROOT/$name.rc")" = "$status" ] || fail "$name: status $(cat "$ROOT/$name.rc"), want $status"
  check_restored "$name"
done <<'EOF'
term TERM 143
hup HUP 129
int key:C-c 130
exit key:x 3
quit key:C-\ 131
throw key:t 134
crash key:v 139
EOF

# --- Eight colours: bright by bold; no UTF-8: ASCII stand-ins for the lines --------------------
start eight 80 25 xterm
wait_for "Cronella terminal demo" || fail "eight: no demo screen"
coloured=$(T capture-pane -p -e -t eight)
grep -qE $'\e\\[1m(\e\\[[0-9;]*m)*║' <<<"$coloured" || fail "eight: bright frame not bold"
grep -qE $'\e\\[(9[0-7]|38;5;)' <<<"$coloured" && fail "eight: bright colour sent to an 8-colour terminal"
T send-keys -t eight q
wait_end eight || fail "eight: q did not end termdemo"

start ascii 80 25 xterm-256color C
wait_for "Cronella terminal demo" || fail "ascii: no demo screen"
[[ $(row 2) == "    +-----"*" Cronella terminal demo -"*"-+" ]] || fail "ascii: box top '$(row 2)'"
[[ $(row 4) == "    |  Grey on blue"*"|" ]] || fail "ascii: box side '$(row 4)'"
T send-keys -t ascii q
wait_end ascii || fail "ascii: q did not end termdemo"

# --- Too small a terminal: the notice, then the screen once it is large enough ---------------
start small 60 20
wait_for "Cronella needs a terminal of at least 80 x 25" || fail "no notice in 60 x 20"
wait_for "(this one is 60 x 20)" 2 || fail "notice does not give the size"
screen | grep -qF "╔" && fail "clipped screen drawn in 60 x 20"
T resize-window -t small -x 80 -y 25
wait_for "Cronella terminal demo" || fail "screen not redrawn at 80 x 25"
screen | grep -qF "needs a terminal" && fail "notice left on the screen at 80 x 25"
[[ $(row 25) == " q Quit  │  Idle for a minute ends the demo" ]] || fail "status row after resize: '$(row 25)'"
# Narrowed again while it runs: the notice on one line, since it fits.
T resize-window -t small -x 70 -y 25
wait_for "Cronella needs a terminal of at least 80 x 25 (this one is 70 x 25)" ||
  fail "no notice after narrowing to 70 x 25"
screen | grep -qF "╔" && fail "clipped screen drawn in 70 x 25"
# A key typed under the notice never reaches the hidden screen.
T send-keys -t small q
sleep 1
[[ -e "$ROOT/small.rc" ]] && fail "small: q under the notice reached termdemo"
T resize-window -t small -x 80 -y 25
wait_for "Cronella terminal demo" || fail "screen not redrawn after the second notice"
T send-keys -t small q
wait_end small || fail "small: q did not end termdemo"

((FAILED == 0)) && echo "ok: terminal screen, keys, mouse, idle CPU, restore on exit and signals, size notice"
exit $FAILED
