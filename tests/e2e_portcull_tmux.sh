#!/bin/bash
# portcull in a real 80 x 25 terminal (tmux): the title box is drawn while the report waits
# for its reader, and a key ends that wait.
set -u
BUILD=${1:?build directory}
PORTCULL=$(cd "$BUILD" 2>/dev/null && pwd)/portcull
[ -x "$PORTCULL" ] || { echo "FAIL: $PORTCULL not built"; exit 1; }
command -v tmux >/dev/null || { echo "SKIP: tmux not installed"; exit 77; }
command -v faketime >/dev/null || { echo "SKIP: faketime not installed"; exit 77; }
if ! nm -D --undefined-only "$PORTCULL" 2>/dev/null | grep -qE '\b(newterm|initscr|setupterm)\b'; then
  echo "SKIP: this portcull has no terminal backend built in"
  exit 77
fi

ROOT=$(mktemp -d)
SOCK=$ROOT/tmux.sock
T() { tmux -S "$SOCK" -f /dev/null "$@"; }
trap 'T kill-server 2>/dev/null; rm -rf "$ROOT"' EXIT

mkdir -p "$ROOT/HOME" "$ROOT/PCB/NODE1"
{
  printf '\0\0\0\0%-50s' 'C:\PCB\NODE1'
  printf '%116s' ''
} >"$ROOT/HOME/Cronella.cfg"
for n in $(seq 1 198); do
  case $n in 113) printf '14:30\r\n' ;; 116) printf '0\r\n' ;; *) printf 'line %d\r\n' "$n" ;; esac
done >"$ROOT/PCB/NODE1/PCBoard.dat"
[ "$(stat -c %s "$ROOT/HOME/Cronella.cfg")" = 170 ] || { echo "FAIL: fixture record size"; exit 1; }

T new-session -d -x 80 -y 25 -s app -e LANG=C.UTF-8 \
  "env TERM=xterm-256color CRONELLA_DRIVES=C=$ROOT 'CRONELLA=C:\\HOME' \
   faketime -f '@2026-03-15 14:20:00' '$PORTCULL' 1:10; echo \$? > '$ROOT/rc'; exec sleep 600"

wait_for() {
  local end=$((SECONDS + ${2:-10}))
  while ((SECONDS < end)); do
    T capture-pane -p -t app | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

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
