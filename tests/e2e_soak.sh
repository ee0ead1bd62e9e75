#!/bin/bash
# A soak of the installation as packaged: five nodes through days with both clock changes of
# Europe/Berlin, a month end with a monthly event, a night and a day outage, the re-arming run every
# five minutes and a stand-in for PCBoard (tests/soak.py). Every event the schedules promise
# runs once, at its time, unless the host was off or the node still in an earlier event.
source "$(dirname "$0")/lib.sh" "$@"
soak_install
# The sanitizer's build takes ten times as long a run: it soaks the hours that matter.
MIN_RAN=100
[ -n "${ASAN_OPTIONS-}" ] && export SOAK_SHORT=1 && MIN_RAN=25
OUT=$(timeout 120 "$PY" "$TESTS/soak.py" "$ROOT" "$CRONELLA_BIN" 2>&1); RC=$?
echo "$OUT" | tail -n 1
check "every promised event ran once, except host off, node busy or replaced by the monthly event" rc_is 0
check "and the simulation saw events run and each excuse" eval \
  '[[ "$OUT" =~ ([0-9]+)\ events\ promised,\ ([0-9]+)\ ran\ once,\ [0-9]+\ excused\ \(([0-9]+)\ host\ off,\ ([0-9]+)\ node\ busy,\ ([0-9]+)\ replaced ]] &&
   ((BASH_REMATCH[2] > MIN_RAN && BASH_REMATCH[3] > 0 && BASH_REMATCH[4] > 0 && BASH_REMATCH[5] > 0))'
finish_tests
