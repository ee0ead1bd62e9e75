#!/bin/bash
# cronella-bridge's command line, and its manual page as mandoc's linter sees it.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_built BRIDGE_BIN cronella-bridge
need_tool mandoc
temp_root

run() { OUT=$(timeout 10 "$BRIDGE_BIN" "$@" 2>&1 </dev/null); RC=$?; }
run --version
check "--version names the program and the request format" eval 'rc_is 0 && has "cronella-bridge 1.0" && has "CRB 1"'
run --help
check "--help lists the options" eval 'rc_is 0 && has "--spool DIR" && has "--grace SECONDS"'
run --jobs 0 --spool "$ROOT"
check "a bad option value: status 2 and the usage" eval 'rc_is 2 && has "bad option: --jobs 0"'
for bad in "--poll 99" "--poll x" "--nodes 0" "--nodes 4-1" "--nodes 1,,2" "--nodes N1"; do
  # shellcheck disable=SC2086
  run $bad --spool "$ROOT"
  check "$bad: refused with status 2" eval 'rc_is 2 && has "bad option: $bad"'
done
check "--help lists --nodes and --poll" eval 'run --help; has "--nodes LIST" && has "--poll MS"'
# 100 KB of overlapping ranges: read at once (each node once, not once per range).
long=$(printf '1-65535,%.0s' $(seq 1 8000))1
run --nodes "$long" --spool "$ROOT" --cronella "$ROOT/nothing"
check "100 KB of overlapping --nodes ranges are read within moments" eval 'rc_is 1 && has "$ROOT/nothing"'
run --nodes "x$long" --spool "$ROOT"
check "a refused value of 100 KB is quoted cut short, with its length" eval \
  'rc_is 2 && has "bad option: --nodes x1-65535,1-65535" && has "($(( ${#long} + 1 )) characters)" && [ ${#OUT} -lt 2000 ]'
run --spool "$ROOT/missing"
check "a missing spool directory: status 1" eval 'rc_is 1 && has "missing"'
OUT=$(env -u CRONELLA_SPOOL timeout 10 "$BRIDGE_BIN" 2>&1 </dev/null); RC=$?
check "no spool directory at all: status 2" eval 'rc_is 2 && has "no spool directory"'
run --spool "$ROOT" --cronella "$ROOT/nothing"
check "a program that is not there: status 1" eval 'rc_is 1 && has "$ROOT/nothing"'
OUT=$(mandoc -T lint "$TESTS/../man/cronella-bridge.8" 2>&1); RC=$?
check "the manual page passes mandoc -T lint" eval 'rc_is 0 && [ -z "$OUT" ]'
finish_tests
