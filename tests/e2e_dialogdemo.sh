#!/bin/bash
# The toolkit in a real terminal: tmux 80x25 runs the dialog demo; the controls show, Tab moves
# the focus, typing reaches the edit field, F10 opens the menu bar and Escape closes it, and
# the menu loop with its clock running costs next to no CPU while idle.
source "$(dirname "$0")/lib.sh" "$@"
DEMO=$BUILD/dialogdemo
need_command tmux
[ -x "$DEMO" ] || { echo "SKIP: $DEMO not built"; exit 77; }

temp_root 'T kill-server 2>/dev/null'
fail() { echo "FAIL: $*"; echo "--- screen:"; T capture-pane -p -t "${2:-app}" 2>/dev/null; exit 1; }
gone() {  # text [seconds]
  local e=$((SECONDS + ${2:-5}))
  while ((SECONDS < e)); do
    T capture-pane -p -t app | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  return 1
}

cd "$ROOT"
T new-session -d -x 80 -y 25 -s app -e LANG=C.UTF-8 \
  "env TERM=xterm-256color sh -c 'timeout --foreground 120 $DEMO; echo \$? > rc; exec sleep 600'"
for _ in $(seq 100); do
  [ -s rc ] && break
  T capture-pane -p -t app | grep -qF "Toolkit Demo" && break
  sleep 0.1
done
if [ "$(cat rc 2>/dev/null)" = 3 ]; then
  echo "SKIP: the terminal backend is not available in this build"
  exit 77
fi
wait_for "Toolkit Demo" || fail "the dialog did not appear"
for text in "Name:" "Cronella" "[ ] Sound on" "(•) Slide this event" "( ) Keep it still" \
            "< OK >" "< Cancel >" "Demo" "Help" "■═" "╗" "╟─" "─╢"; do
  wait_for "$text" 3 || fail "missing: $text"
done
T capture-pane -p -t app | head -1 | grep -Eq '[ 1][0-9]:[0-5][0-9][ap]m' || fail "no menu clock on row 1"

# Typing goes to the focused edit field.
T send-keys -t app -l -- "-x"
wait_for "Cronella-x" 5 || fail "typing did not reach the edit field"
T send-keys -t app BSpace Home
T send-keys -t app -l "Z"
wait_for "ZCronella-" 5 || fail "Home and insert in the edit field"

# Tab to the check box, Space sets it; on to OK, whose look changes with the focus.
T send-keys -t app Tab Space
wait_for "[X] Sound on" 5 || fail "Tab then Space did not set the check box"
T send-keys -t app Tab Tab Tab
wait_for "[ OK ]" 5 || fail "Tab did not move the focus to OK"
T send-keys -t app Enter
wait_for "OK: ZCronella-" 5 || fail "OK did not report the edit field's text"
T send-keys -t app BTab
wait_for "< OK >" 5 || fail "Shift+Tab did not move the focus off OK"

# F10 opens the bar over the dialog; Escape closes it; F10 Enter selects the first item.
T send-keys -t app F10
wait_for "Say Hello" 5 || fail "F10 did not open the menu bar"
T send-keys -t app Escape
gone "Say Hello" || fail "Escape did not close the menu"
wait_for "Toolkit Demo" 2 || fail "the dialog is gone after the menu closed"
T send-keys -t app F10 Enter
wait_for "Selected menu 1 item 1" 5 || fail "F10 Enter did not select"

# Escape ends the demo with its goodbye screen.
T send-keys -t app Escape
wait_for "Good BYE from Cronella v3.1" 5 || fail "Escape did not end the demo"
for _ in $(seq 50); do [ -s rc ] && break; sleep 0.1; done
[ "$(cat rc)" = 0 ] || fail "exit status $(cat rc)"

# Idle CPU of the menu loop with the clock running, over about ten seconds.
T new-session -d -x 80 -y 25 -s idle -e LANG=C.UTF-8 \
  "env TERM=xterm-256color sh -c 'echo \$\$ > idle.pid; exec timeout --foreground 60 $DEMO menu'"
wait_for "Menu loop" 10 idle || fail "the menu loop did not start" idle
PID=$(pgrep -P "$(cat idle.pid)" -x dialogdemo || cat idle.pid)
ticks() { awk '{print $14 + $15}' "/proc/$PID/stat"; }
HZ=$(getconf CLK_TCK)
sleep 1
t0=$(ticks); s0=$(date +%s.%N)
sleep 10
t1=$(ticks); s1=$(date +%s.%N)
pct=$(awk -v a="$t0" -v b="$t1" -v hz="$HZ" -v s="$s0" -v e="$s1" \
  'BEGIN { printf "%.3f", (b - a) / hz / (e - s) * 100 }')
echo "menu loop idle CPU: $((t1 - t0)) ticks of 1/$HZ s, ${pct}% of a core over $(awk -v s="$s0" -v e="$s1" 'BEGIN{printf "%.1f", e-s}') s"
awk -v p="$pct" 'BEGIN { exit !(p < 1.0) }' || fail "idle CPU ${pct}% is not under 1%" idle
T send-keys -t idle Escape
for _ in $(seq 50); do [ -e "/proc/$PID" ] || break; sleep 0.1; done
[ -e "/proc/$PID" ] && fail "Escape did not end the menu loop" idle
echo "PASS"
