#!/bin/bash
# The console in a real terminal (tmux, 80 x 25): what it writes outside its full screen keeps
# its colours (the shell's banner after a clear, every time; the goodbye row, the terminal's
# own colours after it), a terminal without colours shows the selection bar and the focused
# button reversed, the wheel and the search in the viewer, the wheel in a list box, and the
# result of Reset All Nodes. Without UTF-8 (LANG=C) the desktop, the logo's frame and a scroll
# bar's track and thumb stay apart; TERM=dumb is named as the reason the console cannot run. Prints the goodbye row's and the banner's escapes and the bytes
# that 100 wheel notches in the viewer cost.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command tmux
need_python
temp_root 'T kill-server 2>/dev/null'
install_sample --nodes 2 --help-files "$TESTS/../help"
# The interpreter the Shell runs: says which run it is, then gives the terminal back.
cat >"$ROOT/shell.sh" <<SH
#!/bin/sh
n=\$((\$(cat "$ROOT/runs" 2>/dev/null || echo 0) + 1))
echo \$n > "$ROOT/runs"
echo "shell run \$n"
seq 1 3
while [ ! -e "$ROOT/go.\$n" ]; do sleep 0.05; done
SH
chmod +x "$ROOT/shell.sh"

# start NAME TERM [LANG]: the console in a pane of its own, its standard error in NAME.err;
# after it ends the pane prints AFTER.
start() {
  CURRENT=$1
  local lang=${3:-C.UTF-8}
  T new-session -d -x 80 -y 25 -s "$1" -e LANG=C.UTF-8 \
    "cd '$ROOT' && env TERM=$2 LANG=$lang LC_ALL=$lang CRONELLA_DRIVES='C=$ROOT' \
     CRONELLA='C:\\CRON' COMSPEC='$ROOT/shell.sh' sh -c 'timeout --foreground 60 \"$CRONELLA_BIN\" 2>\"$ROOT/$1.err\"; \
     echo \$? > \"$ROOT/$1.rc\"; echo AFTER; stty -a > \"$ROOT/$1.stty\"; exec sleep 600'"
  wait_for "[ESC] Exit" 10 "$1" || fail "$1: no main screen"
}
coloured() { T capture-pane -p -e -t "$CURRENT"; }
escapes() { sed 's/\x1b/\\e/g'; }  # escapes shown as \e
tone() { "$PY" -c "import sys; print(int.from_bytes(open(sys.argv[1],'rb').read()[27:29],'little'))" "$ROOT/CRON/Cronella.opt"; }
# wait_row N TEXT: row N holds TEXT within 5 s.
wait_row() {
  local end=$((SECONDS + 5))
  while ((SECONDS < end)); do
    row "$1" | grep -qF -- "$2" && return 0
    sleep 0.05
  done
  return 1
}

# --- Shell to DOS twice: a cleared terminal and the banner in 15 on 0 every time -------------
start main xterm-256color
for n in 1 2; do
  T send-keys -t main s
  wait_for "shell run $n" 5 || fail "shell run $n did not start"
  [[ $(row 1) == "╒═"*"═╕" ]] || fail "run $n: the banner's top edge is not on row 1: '$(row 1)'"
  [[ $(row 2) == "│"*"Cronella"*"│" ]] || fail "run $n: row 2 '$(row 2)'"
  [ "$(row 6)" = "shell run $n" ] || fail "run $n: row 6 is '$(row 6)', not the shell's first line"
  screen | grep -qF "shell run $((n - 1))" && fail "run $n: the earlier shell's output is still there"
  banner=$(coloured | sed -n 1p)
  [ "$n" = 2 ] && echo "banner row 1, capture-pane -e: $(grep -oE $'^(\e\\[[0-9;]*m)*╒══' <<<"$banner" | escapes)…╕"
  grep -qE $'^\e\\[(97|38;5;15)m\e\\[(40|48;5;0)m╒' <<<"$banner" ||
    fail "run $n: banner not in bright white on black: $(escapes <<<"$banner")"
  coloured | sed -n 6p | grep -qE $'\e\\[(97|40)m' && fail "run $n: the shell's output kept the banner's colours"
  touch "$ROOT/go.$n"
  wait_for "[ESC] Exit" 5 || fail "run $n: the console did not come back"
done

# --- The viewer: the wheel, Shift+wheel, the search ---------------------------------------------
T send-keys -t main o
wait_row 23 " Line 1 of " || fail "o did not open Cronella.doc"
T pipe-pane -t main -o "cat > '$ROOT/wheel.bytes'"
T send-keys -t main -l "$(for _ in $(seq 100); do printf '\e[<65;40;10M'; done)"
wait_row 23 " Line 101 of " || fail "100 notches down did not reach line 101: '$(row 23)'"
sleep 0.3
T pipe-pane -t main
echo "bytes written for 100 wheel notches in the viewer: $(stat -c %s "$ROOT/wheel.bytes")"
T send-keys -t main -l $'\e[<68;40;10M'
wait_row 23 " Line 98 of " || fail "Shift and a notch up did not go 3 lines back: '$(row 23)'"
T send-keys -t main F7
wait_for " Search " 3 || fail "F7 did not ask for a text"
T send-keys -t main -l "eVeNt.SyS"
T send-keys -t main Enter
sleep 0.4
row 4 | grep -qF "EVENT.SYS" || fail "the line found is not at the top: '$(row 4)'"
top=$(row 23)
for _ in 1 2 3 4 5 6 7 8; do
  T send-keys -t main n
  sleep 0.15
  row 25 | grep -qF "Not found" && break
done
row 25 | grep -qF "Not found" || fail "no 'Not found' after the last match: '$(row 25)'"
[ "$(row 23)" != "$top" ] || fail "n found no further line"
T send-keys -t main Escape
sleep 0.4

# --- The tone list: opens on the tone in use, the wheel moves the bar ---------------------------
tone0=$(tone)
T send-keys -t main t
wait_for "Sound is now" 3 || fail "no sound dialog"
T send-keys -t main Tab Enter
wait_for "Select Tone" 3 || fail "no tone list"
T send-keys -t main -l $'\e[<65;40;10M\e[<69;40;10M'
sleep 0.3
T send-keys -t main Enter
sleep 0.4
# A notch and a Shifted notch: four entries of 25 Hz on from the tone in use.
[ "$(tone)" = $((tone0 + 100)) ] || fail "tone list: $(tone) Hz chosen, want $((tone0 + 100)) (from $tone0)"

# --- Reset All Nodes: the result held on the status line --------------------------------------
T send-keys -t main 4
wait_row 25 "All 2 nodes reset" || fail "no result after Reset All Nodes: '$(row 25)'"
coloured | sed -n 25p | grep -qE $'\e\\[(44|48;5;4)m.*\e\\[(97|38;5;15)m *All 2 nodes reset' ||
  fail "the result is not in the status line's colours"
T send-keys -t main Space
wait_for "[ESC] Exit" 5 || fail "the main screen did not come back after the result"

# --- The goodbye row in its colours, the terminal's colours after it ---------------------------
T send-keys -t main Escape
wait_end main || fail "Escape did not end the console"
goodbye=$(coloured | grep -F "Good BYE")
echo "goodbye row, capture-pane -e: $(escapes <<<"$goodbye")"
grep -qE $'\e\\[(97|38;5;15)m\e\\[(44|48;5;4)m {9}Good BYE from Cronella v3.1 {8}\e\\[(96|38;5;14)mStay tuned for more in v4.0!' <<<"$goodbye" ||
  fail "the goodbye row is not 15 on 1 with 'Stay tuned' in 11 on 1"
after=$(coloured | grep -F AFTER)
grep -qE $'(44|97|96)m' <<<"$after" && fail "the colours were not reset after the goodbye row: $(escapes <<<"$after")"
check_restored main

# --- A terminal without colours: the bar and the focused button reversed ----------------------
start mono vt100
T send-keys -t mono F10
wait_for "Configure Cronella (Setup)" 3 || fail "vt100: F10 did not open the menu"
sleep 0.2
coloured | sed -n 3p | grep -qE $'\e\\[[0-9;]*7m Configure Cronella \\(Setup\\)  1' ||
  fail "vt100: the selection bar is not reversed: $(coloured | sed -n 3p | escapes)"
coloured | sed -n 4p | grep -qE $'\e\\[[0-9;]*7m Configure Node' && fail "vt100: an item off the bar is reversed"
T send-keys -t mono Escape
sleep 0.4
T send-keys -t mono t
wait_for "Sound is now" 3 || fail "vt100: no sound dialog"
sleep 0.2
coloured | grep -qE $'\e\\[[0-9;]*7m\\[ Yes \\]' || fail "vt100: the focused button is not reversed"
coloured | grep -qE $'\e\\[[0-9;]*7m< No >' && fail "vt100: the other button is reversed"
T send-keys -t mono Escape
sleep 0.3
T send-keys -t mono Escape
sleep 0.3
T send-keys -t mono Escape
wait_end mono || fail "vt100: the console did not end"

# --- LANG=C: the ASCII stand-ins keep the desktop, the frame, the track and the thumb apart -----
start ascii xterm-256color C
[ "$(row 2)" = "$(printf '.%.0s' $(seq 80))" ] || fail "LANG=C: the desktop is not dots: '$(row 2)'"
[[ $(row 5) == "..........."'#'*'#'"..........." ]] || fail "LANG=C: the logo's frame does not stand out: '$(row 5)'"
T send-keys -t ascii t
wait_for "Sound is now" 3 || fail "LANG=C: no sound dialog"
T send-keys -t ascii Tab Enter
wait_for "Select Tone" 3 || fail "LANG=C: no tone list"
sleep 0.2
# The scroll bar: the column of its up arrow, from the arrow down to the down arrow.
bar=$(screen | "$PY" -c '
import sys
rows = sys.stdin.read().split("\n")
top = next(i for i, r in enumerate(rows) if "Select Tone" in r) + 2
col = rows[top].rindex("^")
track = ""
for r in rows[top + 1:]:
    if r[col] == "v": break
    track += r[col]
print(track)')
[[ $bar =~ ^#\.+$ ]] || fail "LANG=C: the list's track and thumb are not apart: '$bar'"
echo "LANG=C scroll bar, thumb at the top: '$bar'"
for _ in 1 2 3; do T send-keys -t ascii Escape; sleep 0.3; done
wait_end ascii || fail "LANG=C: the console did not end"

# --- TERM=dumb on a real terminal: the message names TERM as the cause -------------------------
start dumb dumb
wait_end dumb || fail "TERM=dumb: the console did not end"
[ "$(cat "$ROOT/dumb.rc")" = 1 ] || fail "TERM=dumb: exit status $(cat "$ROOT/dumb.rc"), want 1"
grep -qF "TERM=dumb names a terminal that cannot move its cursor" "$ROOT/dumb.err" ||
  fail "TERM=dumb: the message does not name TERM: '$(cat "$ROOT/dumb.err")'"
grep -qF "there is no terminal" "$ROOT/dumb.err" && fail "TERM=dumb: still says there is no terminal"

((FAILED == 0)) && echo "ok: banner and goodbye colours, vt100 reverse video, viewer wheel and search, tone list, reset result, LANG=C stand-ins, TERM=dumb named"
exit $FAILED
