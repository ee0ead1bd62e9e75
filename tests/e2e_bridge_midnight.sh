#!/bin/bash
# A DOS call waits right across midnight, where a PC BIOS starts its tick count again at 0:
# MIDNIGHT.COM (tests/dos) sets the count 5 seconds before midnight and wraps it as such a
# BIOS does, which DOSBox 0.74 itself does not. With no service the call waits its whole
# pickup limit (250 after 12 s, not at the wrap); a 12-second program through the service is
# waited for to its end and its own errorlevel (not 253 at the wrap).
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_dosbox_bridge
need_tool nasm
bridge_install 2
nasm -f bin -o "$DRIVE_C/CRON/MIDNIGHT.COM" "$TESTS/dos/midnight.asm" || { echo "FAIL: MIDNIGHT.COM"; exit 1; }

# Node 1 has no service (node 2's serves --nodes 2 only); node 2 waits 12 s for node 1 to go
# down, which it never does: cronella's own 10.
dos_batch NOSVC.BAT 'PORTCULL 1:5 > C:\OUT\NOSVC.TXT' "$(branch NS NSEL.TXT)"
dos_batch LONG.BAT 'CD \PCB\NODE2' 'CRONELLA /WAITDOWN:1:12 > C:\OUT\LONG.TXT' "$(branch LG LGEL.TXT)"
node_conf 1 'C:\NOSVC.BAT' 'SET CRBWAIT=12' 'C:\CRON\MIDNIGHT.COM'
node_conf 2 'C:\LONG.BAT' 'C:\CRON\MIDNIGHT.COM'
bridge_start - --nodes 2
start=$SECONDS
dosbox_node 1 60
one=$DOSBOX_PID
dosbox_node 2 60
two=$DOSBOX_PID
wait "$one"
one_took=$((SECONDS - start))
wait "$two"
two_took=$((SECONDS - start))
echo "    (no service: $one_took s; the 12-second program: $two_took s)"
check "no service across midnight: 250 after the whole pickup limit, not at the wrap" eval \
  'out_is NSEL.TXT "NS 250" && ((one_took >= 10))'
check "a program running across midnight is waited for: its own errorlevel, not 253" eval \
  'out_is LGEL.TXT "LG 10" && ((two_took >= 11)) && logged "node=N2 program=CRONELLA args=\" /WAITDOWN:1:12\" .* status=10"'
ran_out() {
  local end=$((SECONDS + 15))
  until logged 'node=N2 program=CRONELLA'; do ((SECONDS < end)) || return 1; sleep 0.1; done
}
check "its answer was collected, not left when the program ended" eval 'ran_out && [ -z "$(ls -A "$SPOOL/N2")" ]'
bridge_stop
finish_tests
