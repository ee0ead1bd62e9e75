#!/bin/bash
# --version and --help of both programs: answered on standard output with exit status 0 before
# anything of DOS starts (no screen, no file looked at or made), while every other tail still
# goes to the DOS command line: near misses get cronella's command syntax window and portcull's
# usage text, as before.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_built PORTCULL portcull
need_command faketime
need_python
temp_root
WHEN='@2026-03-16 10:00:00'
install_sample --nodes 1
before=$(cd "$ROOT" && find . -printf '%p %s %T@\n' | sort)
unchanged() { OUT=$(cd "$ROOT" && find . -printf '%p %s %T@\n' | sort); [ "$OUT" = "$before" ]; }

# Each case: program, argument, exit status, a line the output must hold.
while IFS='|' read -r prog arg rc text; do
  bin=$CRONELLA_BIN
  [ "$prog" = portcull ] && bin=$PORTCULL
  run_built "$bin" "$WHEN" $arg
  check "$prog $arg: exit status $rc" rc_is "$rc"
  check "$prog $arg: shows \"$text\"" has "$text"
done <<CASES
cronella|--version|0|cronella $(project_version)
cronella|--help|0|/UNWAITDOWN:Node:MaxSeconds
portcull|--version|0|portcull 1.3a
portcull|--help|0|Usage: portcull Node:Minutes[:Y]
CASES
check "--version and --help touch no file" unchanged
for prog in cronella portcull; do
  bin=$CRONELLA_BIN
  [ "$prog" = portcull ] && bin=$PORTCULL
  run_built "$bin" "$WHEN" --version
  check "$prog --version is the one line, no screen" eval '[ "$(wc -l <<<"$OUT")" = 1 ]'
done

for arg in --versionx --HELP -h "--help 1"; do
  # The tail is split into words on purpose.
  # shellcheck disable=SC2086
  run_cronella "$WHEN" $arg
  check "cronella $arg: the command syntax window" has "Cronella v3.1  Syntax Information"
  check "cronella $arg: exit status 0" rc_is 0
  # shellcheck disable=SC2086
  run_built "$PORTCULL" "$WHEN" $arg
  check "portcull $arg: the usage text" has "Node Number : Minuets Before Event Time to Lock the Door"
  check "portcull $arg: errorlevel 1" rc_is 1
done
run_built "$PORTCULL" "$WHEN" reset
check "portcull reset still sets errorlevel 0" has "Dos ErrorLevel set to 0"
finish_tests
