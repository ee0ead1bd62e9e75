#!/bin/bash
# The service's own log file (--log, as the init script runs it) is rotated under load: renamed
# away, the service told to open it again (SIGUSR1, as logrotate's postrotate does) twenty
# times while 2000 requests are served. Every request's line is in one of the files, once.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_built BRIDGE_BIN cronella-bridge
need_python
bridge_install 4
LOG=$ROOT/bridge.log
bridge_start - --log "$LOG" --grace 0
SERVICE=$(service_pid)
"$PY" - "$SPOOL" <<'PYEOF' &
import os, sys, time
spool = sys.argv[1]
for i in range(2000):
    d = os.path.join(spool, "N%d" % (i % 4 + 1))
    name = "L%07d" % i
    body = "CRB 1\r\nPROG=PORTCULL\r\nDIR=C:\\PCB\r\nNONCE=%08X\r\nTAIL= RESET\r\nEND\r\n" % i
    with open(os.path.join(d, "." + name), "w") as f:
        f.write(body)
    os.rename(os.path.join(d, "." + name), os.path.join(d, name))
    if i % 100 == 99:
        time.sleep(0.05)
PYEOF
writer=$!
for r in $(seq 1 20); do
  mv "$LOG" "$LOG.$r"
  kill -USR1 "$SERVICE"
  sleep 0.05
done
wait "$writer"
all_answered() {
  local end=$((SECONDS + 30))
  until [ "$(cat "$LOG" "$LOG".* 2>/dev/null | grep -c 'program=PORTCULL')" -ge 2000 ]; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}
check "2000 requests over 20 rotations: each one's line is in the logs, once" eval \
  'all_answered && [ "$(cat "$LOG" "$LOG".* | grep -c "program=PORTCULL")" = 2000 ]'
kill -USR1 "$SERVICE"
check "the service lives on after the signal" eval 'sleep 0.2; kill -0 "$SERVICE"'
BRIDGE_LOG=$LOG bridge_stop
check "and its stop is logged in the file it opened last" grep -q "stopped" "$LOG"
finish_tests
