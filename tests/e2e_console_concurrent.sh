#!/bin/bash
# Two consoles on one installation save at the same instant (tmux, one window each, Enter sent
# to both in one tmux command): node 1's event list, where A adds 05:01 and B 05:02, and the
# monthly event, where A changes the time and B the day. Neither save may be lost: one goes
# through, the other shows the "changed by another program" notice and, saved again from the
# values it brings back, goes through too. REPEAT_LIST and REPEAT_MONTHLY (1 each) run the
# cases more often and print the tallies, to measure.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command tmux
need_python
temp_root 'T kill-server 2>/dev/null'

# console NAME: the console in a window of its own, 80 x 25.
console() {
  local cmd="cd $ROOT && env TERM=xterm-256color CRONELLA_DRIVES='C=$ROOT' CRONELLA='C:\\CRON' $CRONELLA_BIN; exec sleep 600"
  if T has-session -t app 2>/dev/null; then
    T new-window -d -t app -n "$1" "$cmd"
  else
    T new-session -d -x 80 -y 25 -s app -n "$1" -e LANG=C.UTF-8 "$cmd"
  fi
}
keys() { local w=$1; shift; T send-keys -t "app:$w" "$@"; }
tabs() { local i; for ((i = 0; i < $2; i++)); do keys "$1" Tab; done; }
on() { wait_for "$2" "${3:-10}" "app:$1"; }

fresh() {
  T kill-server 2>/dev/null
  install_sample --help-files "$TESTS/../help"
  printf '@ECHO OFF\r\n' >"$ROOT/PCB/NODE1/EVENT4.BAT"
  printf '1\r\n15\r\n04:30\r\n05\r\nN\r\nN\r\n00\r\nC:\\PCB\\EVENT1.BAT\r\n' >"$ROOT/CRON/CRONELLA.MTH"
  console A
  console B
  on A "[ESC] Exit" && on B "[ESC] Exit"
}

# settle W DIALOG SAVE_TABS: answers every notice W shows with Ok and saves again (SAVE_TABS from
# the first field to Save), until W has left DIALOG. NOTICES counts the notices.
settle() {
  local w=$1 i
  for ((i = 0; i < 200; i++)); do
    local s
    s=$(T capture-pane -p -t "app:$w")
    if grep -qF "was changed by another" <<<"$s"; then
      NOTICES=$((NOTICES + 1))
      keys "$w" Enter
      on "$w" "$2" || return 1
      while T capture-pane -p -t "app:$w" | grep -qF "was changed by another"; do sleep 0.05; done
      sleep 0.2
      tabs "$w" "$3"
      keys "$w" Enter
      on "$w" "Save Changes?" && keys "$w" Enter
      sleep 0.3
      continue
    fi
    grep -qF "Save Changes?" <<<"$s" || grep -qF "$2" <<<"$s" || return 0
    sleep 0.1
  done
  return 1
}

# One run of the event list case; LOST is how many of the two new events the file lacks.
list_case() {
  local w t
  fresh || return 1
  for w in A B; do
    [ $w = A ] && t=05:01 || t=05:02
    keys $w 2 && on $w "Select Node" && keys $w Enter && on $w "Event Information For Node 1" &&
      keys $w Tab Tab Tab Enter && on $w "Add an Event?" && keys $w Enter &&
      on $w "Event Number 4 of Node 1" || return 1
    keys $w BSpace BSpace BSpace BSpace BSpace
    keys $w -l $t
    tabs $w 13
    keys $w Enter
    on $w "Save Changes?" || return 1
  done
  T send-keys -t app:A Enter \; send-keys -t app:B Enter
  settle A " Edit Event " 13 && settle B " Edit Event " 13 || return 1
  on A "Select Node" 20 && on B "Select Node" 20 || return 1
  LOST=0
  for t in 05:01 05:02; do tr -d '\r' <"$ROOT/PCB/NODE1/Cronella.dat" | grep -qx $t || LOST=$((LOST + 1)); done
}

# One run of the monthly case: A's new time and B's new day must both be in the file.
monthly_case() {
  fresh || return 1
  keys A 3 && keys B 3 && on A " Edit Monthly Event " && on B " Edit Monthly Event " || return 1
  sleep 0.2
  keys A BSpace BSpace BSpace BSpace BSpace
  keys A -l 05:30
  tabs A 8
  keys A Enter
  keys B Tab BSpace BSpace
  keys B -l 20
  tabs B 7
  keys B Enter
  on A "Save Changes?" && on B "Save Changes?" || return 1
  T send-keys -t app:A Enter \; send-keys -t app:B Enter
  settle A " Edit Monthly Event " 8 && settle B " Edit Monthly Event " 8 || return 1
  LOST=0
  [ "$(sed -n 3p "$ROOT/CRON/CRONELLA.MTH" | tr -d '\r')" = 05:30 ] || LOST=$((LOST + 1))
  [ "$(sed -n 2p "$ROOT/CRON/CRONELLA.MTH" | tr -d '\r')" = 20 ] || LOST=$((LOST + 1))
}

for c in list monthly; do
  [ $c = list ] && n=${REPEAT_LIST:-1} || n=${REPEAT_MONTHLY:-1}
  lost=0 notices=0 broken=0
  for ((run = 0; run < n; run++)); do
    NOTICES=0 LOST=0
    ${c}_case || broken=$((broken + 1))
    lost=$((lost + LOST)) notices=$((notices + NOTICES))
  done
  echo "$c: $n runs, $lost saves lost, $notices notices, $broken runs that did not finish"
  OUT=$(T capture-pane -p -t app:A 2>/dev/null; T capture-pane -p -t app:B 2>/dev/null) RC=0
  check "$c: two saves at one instant, none lost" eval '[ $lost = 0 ] && [ $broken = 0 ]'
  check "$c: the second of them was told, once a run at least" eval '[ $notices -ge $n ]'
done
finish_tests
