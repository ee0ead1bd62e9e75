#!/bin/bash
# Sourced by the bridge's end-to-end tests after lib.sh: a sample installation on drive C with
# the spool C:\SPOOL (one directory per node) and the DOS programs in C:\CRON, the service
# started and stopped, DOSBox nodes, and requests written as the DOS side writes them.

# need_tool TOOL: the bridge tests cannot pass without TOOL (CI installs it).
need_tool() {
  command -v "$1" >/dev/null || { echo "FAIL: $1 not installed (Debian package ${2:-$1})"; exit 1; }
}

# need_dosbox_bridge: what a test of DOSBox nodes against the service needs.
need_dosbox_bridge() {
  need_built BRIDGE_BIN cronella-bridge
  need_tool dosbox
  need_tool faketime
  need_python
}

FAKETIME_LIB=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1

# bridge_install NODES: ROOT/c is drive C with a sample installation of NODES nodes, SPOOL its
# spool (C:\SPOOL\N1 ..), the DOS programs in C:\CRON, and BOARD.BAT in every node directory
# leaving a marker.
bridge_install() {
  temp_root 'bridge_stop; bridge_cleanup'
  DRIVE_C=$ROOT/c
  install_sample --nodes "$1"
  SPOOL=$DRIVE_C/SPOOL
  for n in $(seq 1 "$1"); do
    mkdir -p "$SPOOL/N$n"
    printf 'ECHO board %s > C:\\OUT\\BOARD%s.TXT\r\n' "$n" "$n" >"$DRIVE_C/PCB/NODE$n/BOARD.BAT"
  done
  mkdir -p "$DRIVE_C/OUT" "$ROOT/home"
  cp "$BUILD/dos/CRONELLA.COM" "$BUILD/dos/PORTCULL.COM" "$DRIVE_C/CRON/"
}

# bridge_start [FAKETIME] [OPTIONS...]: the service on the spool, its clock (and its programs')
# at FAKETIME when given and not "-", log appended to BRIDGE_LOG (ROOT/bridge.log); BRIDGE_PID.
# BRIDGE_ENV: more NAME=VALUE words for its environment; BRIDGE_WRAP: a command to start it
# through (prlimit ... --).
bridge_start() {
  local fake=${1:--} log=${BRIDGE_LOG:-$ROOT/bridge.log}
  shift || true
  local -a pre=() wrap=()
  [ "$fake" = - ] || pre=(LD_PRELOAD="$FAKETIME_LIB" FAKETIME="$fake")
  # shellcheck disable=SC2206
  pre+=(${BRIDGE_ENV-})
  # shellcheck disable=SC2206
  wrap=(${BRIDGE_WRAP-})
  local before=0
  [ -f "$log" ] && before=$(grep -c "serving" "$log")
  # --foreground: a plain timeout hands a TERM on to its child and then to its whole group, so
  # the service would hear one stop as two and give its running programs no grace.
  (cd / && exec env "${pre[@]}" CRONELLA='C:\CRON' CRONELLA_DRIVES="C=$DRIVE_C" \
    timeout --foreground 300 "${wrap[@]}" "$BRIDGE_BIN" --spool "$SPOOL" "$@" 2>>"$log") &
  BRIDGE_PID=$!
  local end=$((SECONDS + 10))
  until [ "$(grep -c "serving" "$log" 2>/dev/null)" -gt "$before" ]; do
    ((SECONDS < end)) || { echo "FAIL: the service did not start"; cat "$log"; exit 1; }
    sleep 0.05
  done
}

# bridge_stop: SIGTERM to the service and its end awaited: a clean stop has status 0 and no
# sanitizer report in the log (BRIDGE_LOG).
bridge_stop() {
  [ -n "${BRIDGE_PID-}" ] || return 0
  local log=${BRIDGE_LOG:-$ROOT/bridge.log}
  kill -TERM "$BRIDGE_PID" 2>/dev/null
  wait "$BRIDGE_PID" 2>/dev/null
  local rc=$?
  BRIDGE_PID=
  if [ "$rc" != 0 ] || grep -qE "Sanitizer|runtime error" "$log"; then
    echo "FAIL: the service ended with status $rc"
    sed 's/^/    | /' "$log" | tail -n 20
    failures=$((failures + 1))
  fi
}

# service_pid: the service itself under bridge_start's timeout (BRIDGE_PID is the timeout's).
service_pid() { tr -d ' ' <"/proc/$BRIDGE_PID/task/$BRIDGE_PID/children"; }

# dosbox_kill PID: a node's DOSBox killed, with the timeout (PID, as dosbox_node gives it)
# that runs it: a KILL to the timeout alone would leave its DOSBox running on.
dosbox_kill() {
  pkill -KILL -P "$1" 2>/dev/null
  kill -KILL "$1" 2>/dev/null
}

# DOSBox runs killed by the harness could leave the faketime segments of the service's PIDs.
bridge_cleanup() {
  local pid
  for pid in ${DOSBOX_PIDS-}; do dosbox_kill "$pid"; done
}

# node_conf NODE BATCHFILE [SET LINES]: ROOT/nodeN.conf, a DOSBox configuration for the node:
# drive C mounted, CRBRIDGE at the node's spool, C:\CRON on the path, BATCHFILE called.
node_conf() {
  local n=$1 batch=$2
  shift 2
  {
    printf '[mixer]\nnosound=true\n[midi]\nmpu401=none\nmididevice=none\n[autoexec]\n'
    printf 'mount c %s\nc:\n' "$DRIVE_C"
    printf 'SET CRBRIDGE=C:\\SPOOL\\N%s\nSET PATH=C:\\CRON;Z:\\\n' "$n"
    local line
    for line in "$@"; do printf '%s\n' "$line"; done
    printf 'CALL %s\nexit\n' "$batch"
  } >"$ROOT/node$n.conf"
}

# dosbox_node NODE [SECONDS]: DOSBox with ROOT/nodeN.conf in the background (killed after
# SECONDS, 60); its PID in DOSBOX_PID. DOSBOX_FAKETIME: the host clock it starts with (its
# own timing keeps the real one).
dosbox_node() {
  local -a pre=()
  [ -z "${DOSBOX_FAKETIME-}" ] ||
    pre=(LD_PRELOAD="$FAKETIME_LIB" FAKETIME="$DOSBOX_FAKETIME" FAKETIME_DONT_FAKE_MONOTONIC=1)
  env "${pre[@]}" HOME=$ROOT/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    timeout -s KILL "${2:-60}" dosbox -conf "$ROOT/node$1.conf" >"$ROOT/dosbox$1.log" 2>&1 &
  DOSBOX_PID=$!
  DOSBOX_PIDS="${DOSBOX_PIDS-} $DOSBOX_PID"
}

# dos_batch FILE LINES...: a DOS batch file (CR LF) at drive C's FILE (host spelling).
dos_batch() {
  local file=$DRIVE_C/$1
  shift
  printf '%s\r\n' "$@" >"$file"
}

# branch TAG FILE: batch lines that write "TAG N" into C:\OUT\FILE for the errorlevel N the
# last program ended with (0, 1, 10, 15, 248-254), by GOTO: DOSBox creates a redirection's
# file even where the IF before it is false.
branch() {
  local tag=$1 file=$2 level
  for level in 254 253 252 251 250 249 248 15 10 1; do
    echo "IF ERRORLEVEL $level GOTO ${tag}_$level"
  done
  echo "ECHO $tag 0 > C:\\OUT\\$file"
  echo "GOTO ${tag}_END"
  for level in 254 253 252 251 250 249 248 15 10 1; do
    echo ":${tag}_$level"
    echo "ECHO $tag $level > C:\\OUT\\$file"
    echo "GOTO ${tag}_END"
  done
  echo ":${tag}_END"
}

# out_is FILE TEXT: C:\OUT\FILE holds TEXT (the markers a batch file wrote).
out_is() { [ -f "$DRIVE_C/OUT/$1" ] && [ "$(tr -d '\r' <"$DRIVE_C/OUT/$1" | sed 's/ *$//')" = "$2" ]; }

# logged PATTERN: the service's log (BRIDGE_LOG) has a line matching the extended regular
# expression.
logged() { grep -qE -- "$1" "${BRIDGE_LOG:-$ROOT/bridge.log}"; }

# receipt_of FILE: the receipt's count and state ("7 running").
receipt_of() { tr -d '\r' <"$1" 2>/dev/null | cut -d' ' -f4-; }

# wrappers: ROOT/cronella and ROOT/portcull run the built programs and note each run in
# ROOT/runs: "program pid directory arguments".
wrappers() {
  local p
  for p in cronella portcull; do
    printf '#!/bin/sh\necho "%s $$ $(pwd) $*" >>"%s/runs"\nexec "%s" "$@"\n' "$p" "$ROOT" "$BUILD/$p" >"$ROOT/$p"
    chmod +x "$ROOT/$p"
  done
  WRAPPED=(--cronella "$ROOT/cronella" --portcull "$ROOT/portcull")
}

# request DIR NAME PROG DOSDIR TAIL [NONCE]: a request file as the DOS side writes it.
request() {
  printf 'CRB 1\r\nPROG=%s\r\nDIR=%s\r\nNONCE=%s\r\nTAIL=%s\r\nEND\r\n' "$3" "$4" "${6:-0000ABCD}" "$5" \
    >"$1/.$2.part" && mv "$1/.$2.part" "$1/$2"
}

# wait_file PATH [SECONDS]: PATH exists within SECONDS (10).
wait_file() {
  local end=$((SECONDS + ${2:-10}))
  until [ -e "$1" ]; do ((SECONDS < end)) || return 1; sleep 0.02; done
}

explain() {
  echo "; service log:"
  sed 's/^/    | /' "${BRIDGE_LOG:-$ROOT/bridge.log}" 2>/dev/null | tail -n 15
}
