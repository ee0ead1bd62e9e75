#!/bin/bash
# portcull in a real 80 x 25 terminal (tmux): the title box is drawn while the report waits
# for its reader, and a key ends that wait.
source "$(dirname "$0")/lib.sh" "$@"
need_built PORTCULL portcull
need_command tmux
need_command faketime
if ! nm -D --undefined-only "$PORTCULL" 2>/dev/null | grep -qE '\b(newterm|initscr|setupterm)\b'; then
  echo "SKIP: this portcull has no terminal backend built in"
  exit 77
fi
need_python
temp_root 'T kill-server 2>/dev/null'

make_cfg HOME 1
make_board 1 14:30 0
[ "$(stat -c %s "$ROOT/HOME/Cronella.cfg")" = 170 ] || { echo "FAIL: fixture record size"; exit 1; }

T new-session -d -x 80 -y 25 -s app -e LANG=C.UTF-8 \
  "env TERM=xterm-256color CRONELLA_DRIVES=C=$ROOT 'CRONELLA=C:\\HOME' \
   faketime -f '@2026-03-15 14:20:00' '$PORTCULL' 1:10; echo \$? > '$ROOT/rc'; exec sleep 600"

fail() {
  echo "FAIL: $1"
  T capture-pane -p -t app | sed 's/^/    | /'
  exit 1
}

wait_for "The DOS Errorlevel has been set to ->  10" || fail "no report on the screen"
screen=$(T capture-pane -p -t app)
row1=$(sed -n 1p <<<"$screen")
row2=$(sed -n 2p <<<"$screen")
row6=$(sed -n 6p <<<"$screen")
[[ $row1 == "╔══════════════════════════════════════╗"* ]] || fail "row 1 is not the box top: '$row1'"
[[ $row2 == "║       Portcull  Version  1.3a        ║"* ]] || fail "row 2: '$row2'"
[[ $row6 == "╚══════════════════════════════════════╝"* ]] || fail "row 6 is not the box bottom: '$row6'"
grep -qF "Event Time -> 14:30   Time Now -> 14:20" <<<"$screen" || fail "no event time line"

# The report holds the screen for two seconds; a key ends the wait at once.
T send-keys -t app Enter
end=$((SECONDS + 5))
while [ ! -s "$ROOT/rc" ] && ((SECONDS < end)); do sleep 0.1; done
[ -s "$ROOT/rc" ] || fail "portcull did not end"
[ "$(cat "$ROOT/rc")" = 10 ] || fail "exit code $(cat "$ROOT/rc"), want 10"
echo "ok: title box drawn in the terminal, errorlevel 10"
