#!/bin/bash
# The soak of tests/soak.py with a monitor looking on (tests/check_soak.py): through days of the
# installation as packaged, with both clock changes, a month end and an outage, --check is
# never CRITICAL and never warns, as no event is lost, and --next's 24 hours are what then runs.
source "$(dirname "$0")/lib.sh" "$@"
soak_install
OUT=$(timeout 240 "$PY" "$TESTS/check_soak.py" "$ROOT" "$CRONELLA_BIN" 2>&1); RC=$?
check "--check tells the truth and --next lists what runs, all through the days" rc_is 0
check "... over hundreds of checks and of --next's days" eval \
  '[[ "$OUT" =~ ([0-9]+)\ checks,\ ([0-9]+)\ of\ --next\ compared\ over\ 24\ hours\ \(([0-9]+)\ events ]] &&
   ((BASH_REMATCH[1] > 500 && BASH_REMATCH[2] > 100 && BASH_REMATCH[3] > 1000))'
finish_tests
