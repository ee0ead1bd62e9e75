#!/bin/bash
# The answer's hand-over survives a kill -9 between any two of its steps (answer renamed in,
# request removed, receipt removed): the next start tells a finished run by its answer and
# neither runs the program again nor replaces the answer with 249. The service is killed by
# strace at the very step, on its way into the system call. What reaches the disk before each
# step: the answer, and the receipt written before the program starts.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_built BRIDGE_BIN cronella-bridge
need_tool strace
need_tool faketime
need_python
bridge_install 1
wrappers

# serve NAME [STRACE OPTIONS...]: the service, traced by strace, serves request NAME in an
# empty node directory and is stopped (or killed by strace).
serve() {
  local name=$1
  shift
  rm -f "$SPOOL/N1"/* "$SPOOL/N1"/.[!.]*
  : >"$ROOT/runs"
  # LeakSanitizer cannot run under a tracer: the sanitizer build's traced runs go without it.
  BRIDGE_ENV="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    BRIDGE_WRAP="strace -qq -e trace=unlinkat $*" bridge_start - "${WRAPPED[@]}"
  request "$SPOOL/N1" "$name" PORTCULL 'C:\PCB\NODE1' ' 1:5' 00000042
  wait_file "$SPOOL/N1/$name.ANS" 5
  sleep 0.3
  # strace ignores a TERM (it leaves it to its tracee): the service itself is told to stop.
  local tracer
  tracer=$(service_pid)
  kill -TERM $(tr -d ' ' <"/proc/$tracer/task/$tracer/children") 2>/dev/null
  wait "$BRIDGE_PID"
  BRIDGE_PID=
}

# killed_at FILE NAME: the service is killed as it removes FILE (NAME or NAME.RUN) after
# writing the answer to request NAME; then it starts again. strace cannot match a name given
# relative to a directory descriptor, so a first run counts the removals before that one.
killed_at() {
  local file=$1 name=$2 nth
  serve "$name" -o "$ROOT/trace" --
  nth=$(grep '^unlinkat(' "$ROOT/trace" | grep -n "\"$file\"" | head -1 | cut -d: -f1)
  serve "$name" -o /dev/null -e "inject=unlinkat:signal=KILL:when=${nth:-999}" --
  cp "$SPOOL/N1/$name.ANS" "$ROOT/answer" 2>/dev/null
  LEFT=$(ls "$SPOOL/N1" | tr '\n' ' ')
  bridge_start - "${WRAPPED[@]}"
  sleep 0.5
  bridge_stop
}

killed_at KILLA KILLA
check "killed before it removed the request: its answer and receipt were left with it" eval \
  '[ "$LEFT" = "KILLA KILLA.ANS KILLA.RUN " ] && head -1 "$ROOT/answer" | grep -q "^CRB 1 00000042 0"'
check "the next start runs it no second time and keeps its answer" eval \
  '[ "$(wc -l <"$ROOT/runs")" = 1 ] && cmp -s "$ROOT/answer" "$SPOOL/N1/KILLA.ANS" &&
   [ "$(ls "$SPOOL/N1" | tr "\n" " ")" = "KILLA.ANS " ] && logged "request=KILLA was answered before the service ended: not run again"'

killed_at KILLB.RUN KILLB
check "killed before it removed the receipt: the request is gone already" eval \
  '[ "$LEFT" = "KILLB.ANS KILLB.RUN " ] && head -1 "$ROOT/answer" | grep -q "^CRB 1 00000042 0"'
check "the next start runs nothing and keeps the answer" eval \
  '[ "$(wc -l <"$ROOT/runs")" = 1 ] && cmp -s "$ROOT/answer" "$SPOOL/N1/KILLB.ANS"'
rm -f "$SPOOL/N1"/*

# The system calls of one request that runs through two beats (six seconds on a clock ten
# times as fast), reduced to its steps: the answer and the receipt before the program starts
# are flushed before their rename and their directory after it, before the request goes; the
# first receipt and the beats are never waited for.
printf '#!/bin/sh\nsleep 12\nexec "%s" "$@"\n' "$ROOT/portcull" >"$ROOT/slow"
chmod +x "$ROOT/slow"
rm -f "$SPOOL/N1"/* "$SPOOL/N1"/.[!.]*
BRIDGE_ENV="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  BRIDGE_WRAP="strace -qq -y -o $ROOT/trace -e trace=fsync,fdatasync,rename,renameat,renameat2,unlinkat" \
  bridge_start '@2026-03-15 03:10:00 x10' --cronella "$ROOT/cronella" --portcull "$ROOT/slow"
request "$SPOOL/N1" FLUSHED PORTCULL 'C:\PCB\NODE1' ' 1:5' 00000044
wait_file "$SPOOL/N1/FLUSHED.ANS" 10
sleep 0.3
tracer=$(service_pid)
kill -TERM $(tr -d ' ' <"/proc/$tracer/task/$tracer/children") 2>/dev/null
wait "$BRIDGE_PID"
BRIDGE_PID=
steps=$(sed -nE -e 's|^f(data)?sync\(.*/N1/\.FLUSHED\.([A-Z]+)\..*\.tmp>\).*|flush-\2|p' \
  -e 's|^f(data)?sync\(.*/N1>\).*|flush-dir|p' -e 's|^rename.*"FLUSHED\.([A-Z]+)"\) = 0$|\1|p' \
  -e 's|^unlinkat\(.*"(FLUSHED[.A-Z]*)", 0\) = 0$|rm-\1|p' "$ROOT/trace" | tr '\n' ' ')
flushed_in_order() {
  grep -Eqx 'RUN flush-RUN RUN flush-dir (RUN ){1,}flush-ANS ANS flush-dir rm-FLUSHED rm-FLUSHED.RUN ' <<<"$steps" ||
    { echo "steps: $steps"; return 1; }
}
check "flushed: the receipt before the start and the answer before the request goes; not the beats" \
  flushed_in_order

# Left by a service that removed the receipt first (an older one): the answer tells all the same.
request "$SPOOL/N1" OLDER PORTCULL 'C:\PCB\NODE1' ' 1:5' 00000043
sleep 0.01
printf 'CRB 1 00000043 7\r\nthe real answer\r\n' >"$SPOOL/N1/OLDER.ANS"
: >"$ROOT/runs"
bridge_start - "${WRAPPED[@]}"
sleep 0.5
bridge_stop
check "a request left beside its own answer and no receipt is not run again" eval \
  '[ ! -s "$ROOT/runs" ] && [ "$(tr -d "\r" <"$SPOOL/N1/OLDER.ANS")" = "$(printf "CRB 1 00000043 7\nthe real answer")" ] &&
   [ ! -e "$SPOOL/N1/OLDER" ]'
finish_tests
