#!/bin/bash
# What a bridged call costs: 20 PORTCULL calls from a DOSBox batch loop, timed between two
# marker files the batch file writes, with inotify and with --poll 100 alone (inotify off, as
# for nodes on other hosts), against the same 20 calls made directly on the host. What the
# service costs while its nodes are idle, in both modes; what a node's DOSBox costs while it
# waits in a bridged /WAITDOWN, next to one at a PAUSE prompt. BRIDGE_IDLE_SECONDS (3) and
# DOSBOX_SECONDS (3) lengthen the idle measurements.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_built BRIDGE_BIN cronella-bridge
need_built PORTCULL_BIN portcull
need_tool dosbox
need_python
bridge_install 4
calls='1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20'
IDLE=${BRIDGE_IDLE_SECONDS:-3}
DOSBOX_SECS=${DOSBOX_SECONDS:-3}

# cpu_ms PID: the process's user and system CPU time so far, in milliseconds.
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{ print int(($14 + $15) * 1000 / hz) }' "/proc/$1/stat"; }

# DOSBox 0.74 has no FOR: the loop counts with a growing variable.
dos_batch LOOP.BAT 'CD \PCB\NODE1' 'SET N=' 'ECHO start > C:\OUT\T0.TXT' ':LOOP' 'PORTCULL 1:5 > NUL' 'SET N=%N%x' \
  'IF NOT "%N%"=="xxxxxxxxxxxxxxxxxxxx" GOTO LOOP' 'ECHO end > C:\OUT\T1.TXT' 'ECHO done > C:\OUT\DONE.TXT'
node_conf 1 'C:\LOOP.BAT'
# round_trip [OPTIONS]: the 20 calls through a service started with OPTIONS; ROUND the time,
# IDLE_MS the service's CPU over IDLE seconds with four idle nodes before.
round_trip() {
  : >"$ROOT/bridge.log"
  rm -f "$DRIVE_C/OUT/"*.TXT
  bridge_start - "$@"
  local pid before
  pid=$(service_pid)
  before=$(cpu_ms "$pid")
  sleep "$IDLE"
  IDLE_MS=$(($(cpu_ms "$pid") - before))
  dosbox_node 1 60
  wait "$DOSBOX_PID"
  ROUND=$(stat -c %.3Y "$DRIVE_C/OUT/T0.TXT" "$DRIVE_C/OUT/T1.TXT" | tr '\n' ' ' | awk '{printf "%.3f", $2 - $1}')
  CALLS=$(grep -c "program=PORTCULL" "$ROOT/bridge.log")
  bridge_stop
}
round_trip
bridged=$ROUND idle_inotify=$IDLE_MS calls_inotify=$CALLS
BRIDGE_ENV=CRONELLA_BRIDGE_NO_INOTIFY=1 round_trip --poll 100
polled=$ROUND idle_poll=$IDLE_MS calls_poll=$CALLS

t0=$(date +%s.%N)
(cd "$DRIVE_C/PCB/NODE1" && CRONELLA='C:\CRON' CRONELLA_DRIVES="C=$DRIVE_C" timeout 30 \
  bash -c 'for _ in $1; do "$2" 1:5 >/dev/null </dev/null; done' - "$calls" "$PORTCULL_BIN")
direct=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
echo "    20 PORTCULL calls: ${bridged} s bridged (inotify), ${polled} s bridged (--poll 100, no inotify), ${direct} s directly"
echo "    service CPU with 4 idle nodes for ${IDLE} s: ${idle_inotify} ms (inotify), ${idle_poll} ms (--poll 100)"
check "all 20 bridged calls ran, in both modes" eval '[ "$calls_inotify" = 20 ] && [ "$calls_poll" = 20 ] && out_is DONE.TXT done'
check "a bridged call adds well under a second" eval 'awk -v t="$bridged" "BEGIN { exit !(t < 20 * 0.5) }"'
check "polled calls stay well under a second each" eval 'awk -v t="$polled" "BEGIN { exit !(t < 20 * 0.5) }"'
check "idle, the service with inotify costs next to nothing" eval '((idle_inotify * 100 < IDLE * 1000))'

# A node waiting for node 2 in a bridged /WAITDOWN, and one at a PAUSE prompt, side by side.
bridge_start -
dos_batch WAITING.BAT 'CRONELLA /WAITDOWN:2:600'
dos_batch PAUSED.BAT 'PAUSE'
node_conf 1 'C:\WAITING.BAT'
node_conf 2 'C:\PAUSED.BAT'
dosbox_node 1 $((DOSBOX_SECS + 20))
waiting=$DOSBOX_PID
dosbox_node 2 $((DOSBOX_SECS + 20))
paused=$DOSBOX_PID
end=$((SECONDS + 10))
until ls "$SPOOL/N1" | grep -q '\.RUN$'; do ((SECONDS < end)) || break; sleep 0.05; done
sleep 1  # DOSBox's start is over
w=$(tr -d ' ' <"/proc/$waiting/task/$waiting/children") p=$(tr -d ' ' <"/proc/$paused/task/$paused/children")
w0=$(cpu_ms "$w") p0=$(cpu_ms "$p")
sleep "$DOSBOX_SECS"
w1=$(cpu_ms "$w") p1=$(cpu_ms "$p")
kill -KILL "$w" "$p"
wait "$waiting" "$paused" 2>/dev/null
wait_pct=$(awk -v c=$((w1 - w0)) -v s="$DOSBOX_SECS" 'BEGIN { printf "%.1f", c / s / 10 }')
pause_pct=$(awk -v c=$((p1 - p0)) -v s="$DOSBOX_SECS" 'BEGIN { printf "%.1f", c / s / 10 }')
echo "    DOSBox CPU over ${DOSBOX_SECS} s: ${wait_pct} % of a core waiting in /WAITDOWN, ${pause_pct} % at PAUSE"
check "a node waiting in /WAITDOWN costs no more than about one at PAUSE" eval \
  'awk -v w="$wait_pct" -v p="$pause_pct" "BEGIN { exit !(w < 2 * p + 5) }"'
bridge_stop
finish_tests
