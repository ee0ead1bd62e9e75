#!/bin/bash
# Ctrl-C at a terminal (tmux, 80 x 25): in a node wait it is a key like any other, so the wait
# ends with "User Abort" and 10, where the batch file sees it; outside the waits it ends the
# run with 130 and the terminal restored.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
for tool in tmux faketime; do
  command -v $tool >/dev/null || { echo "FAIL: $tool not installed"; exit 1; }
done
need_python
temp_root 'T kill-server 2>/dev/null'
install_sample --nodes 2

# pane NAME ARGS: cronella ARGS in a new 80 x 25 pane; its exit code goes to ROOT/NAME.rc and
# the terminal modes after it to ROOT/NAME.stty. The clock is fixed by preloading libfaketime:
# the faketime program would be a parent of its own, which Ctrl-C ends at once, so that the
# modes could be noted before cronella has given the terminal back.
LIB=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
[ -e "$LIB" ] || { echo "FAIL: $LIB not installed"; exit 1; }
pane() {
  local name=$1
  shift
  T new-session -d -x 80 -y 25 -s "$name" -e LANG=C.UTF-8 \
    "trap : INT; env TERM=xterm-256color CRONELLA_DRIVES=C=$ROOT 'CRONELLA=C:\\CRON' \
     LD_PRELOAD='$LIB' FAKETIME='@2026-03-15 03:10:00' '$CRONELLA_BIN' $*; echo \$? > '$ROOT/$name.rc'; \
     stty -a > '$ROOT/$name.stty'; exec sleep 600"
}
explain() { echo "(rc $rc)"; }
ended() {  # ended NAME: the run's exit code within 10 seconds, or "none"
  local end=$((SECONDS + 10))
  # The modes are noted after the status: once they are there, both are.
  while [ ! -s "$ROOT/$1.stty" ] && ((SECONDS < end)); do sleep 0.1; done
  cat "$ROOT/$1.rc" 2>/dev/null || echo none
}

for wait in /WAITDOWN:1:600 /UNWAITDOWN:1:600; do
  name=w${wait:1:2}
  printf 'HEADER\x01\x02\xff\xff' >"$ROOT/PCB/USERNET.XXX"   # every node up: the wait goes on
  pane $name "$wait"
  if wait_for "Press a key to abort wait" 10 $name; then
    T send-keys -t $name C-c
    rc=$(ended $name)
    screen=$(T capture-pane -p -t $name)
    check "$wait: Ctrl-C is a key, User Abort and 10" eval '[ "$rc" = 10 ] && grep -qF "User Abort" <<<"$screen"'
  else
    check "$wait: the wait shows its window" false
  fi
done

# Outside a wait (the pause of /N), Ctrl-C ends the run as before, the terminal restored.
pane pause /N1:300
if wait_for "Pausing For 300 Seconds" 10 pause; then
  T send-keys -t pause C-c
  rc=$(ended pause)
  check "/N1:300: Ctrl-C ends the run with 130, terminal restored" \
    eval '[ "$rc" = 130 ] && grep -q " icanon" "$ROOT/pause.stty" && grep -q " echo" "$ROOT/pause.stty"'
else
  check "/N1:300 shows its pause" false
fi
finish_tests
