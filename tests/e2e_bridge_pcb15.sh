#!/bin/bash
# A node running PCBoard 15.x, in DOSBox through the bridge: its PCBoard.dat has 348 lines
# (line 1 names the version), and its USERNET file begins with the 15.x header. CRONELLA /N1
# arms the event and, with a schedule that has nothing within 24 hours, switches it off; both
# keep every line but the event lines, byte for byte. CRONELLA /UNWAITUP reads the USERNET
# file by its header, where the fixed places of the older files say the node is down.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_dosbox_bridge
bridge_install 1
NODE=$DRIVE_C/PCB/NODE1

"$PY" - "$NODE/PCBoard.dat" "$DRIVE_C/PCB/USERNET.XXX" <<'EOF'
import struct, sys
lines = ["15.x setting %d" % n for n in range(1, 349)]
lines[0] = "*** PCBoard Version 15.22 ***"
lines[29] = "C:\\PCB\\NODE1\\CALLER"
lines[40] = "C:\\PCB\\USERNET.DAT"
lines[89] = "0"
for n in range(205, 349, 9):
    lines[n - 1] += "   "          # trailing blanks PCBSetup leaves
for n in range(210, 349, 13):
    lines[n - 1] = ""
open(sys.argv[1], "wb").write("".join(l + "\r\n" for l in lines).encode("cp437"))
# 4 nodes, 128-byte records; node 1 up. Byte 9, where the fixed places look, says it is down.
records = bytearray(b"\xff" * 4 * 128)
records[1] = 0xFE
open(sys.argv[2], "wb").write(struct.pack("<HHH", 150, 4, 128) + b"\x0e" + b"\x01" + records)
EOF
cp "$NODE/PCBoard.dat" "$ROOT/original.dat"
: >"$NODE/CALLER"   # PCBoard keeps its caller log; a stamp only appends to it
# Sunday 03:00 only: at 03:10 on Sunday nothing falls within 24 hours.
printf '1\r\n03:00\r\n      X\r\n05\r\nN\r\nN\r\n00\r\nC:\\PCB\\EVENT1.BAT\r\n' >"$DRIVE_C/OFF.DAT"

dos_batch NODE1.BAT 'CD \PCB\NODE1' 'CRONELLA /N1' "$(branch N1 N1EL.TXT)" \
  'COPY C:\PCB\NODE1\PCBOARD.DAT C:\OUT\ARMED.DAT' \
  'COPY C:\OFF.DAT C:\PCB\NODE1\CRONELLA.DAT' 'CRONELLA /N1' "$(branch OFF OFFEL.TXT)" \
  'CRONELLA /UNWAITUP:1:60 > C:\OUT\UP.TXT' "$(branch UP UPEL.TXT)"
bridge_start '@2026-03-15 03:10:00 x10'
node_conf 1 'C:\NODE1.BAT'
dosbox_node 1 60
wait "$DOSBOX_PID"

# same_but FILE LINE=TEXT...: FILE is the original 348 lines, byte for byte, but for the lines
# given.
same_but() {
  "$PY" - "$ROOT/original.dat" "$@" <<'EOF'
import sys
want = open(sys.argv[1], "rb").read().split(b"\r\n")
for change in sys.argv[3:]:
    n, text = change.split("=", 1)
    want[int(n) - 1] = text.encode()
got = open(sys.argv[2], "rb").read()
sys.exit(0 if got == b"\r\n".join(want) else 1)
EOF
}
explain() {
  echo "; the node's files:"
  ls -l "$NODE" "$DRIVE_C/OUT" | sed 's/^/    | /'
  diff <(tr -d '\r' <"$ROOT/original.dat") <(tr -d '\r' <"$NODE/PCBoard.dat") | head -20 | sed 's/^/    | /'
  sed 's/^/    | /' "$ROOT/bridge.log" | tail -n 8
}
check "CRONELLA /N1 arms a 348-line PCBoard.dat, errorlevel 0" eval 'out_is N1EL.TXT "N1 0" && [ -s "$NODE/EVENT.SYS" ]'
check "arming changes lines 112-116 and 172 only, and keeps lines 199-348" \
  same_but "$DRIVE_C/OUT/ARMED.DAT" 112=-1 113=04:00 114=10 115=-1 116=0 172=15
check "the switch-off, errorlevel 0, changes lines 112 and 113 only" eval \
  'out_is OFFEL.TXT "OFF 0" && same_but "$NODE/PCBoard.dat" 112=0 113=00:00 114=10 115=-1 116=0 172=15'
check "the backup is the armed file, whole" cmp -s "$NODE/PCBOARD.DA\$" "$DRIVE_C/OUT/ARMED.DAT"
check "the switch-off notes the caller log" grep -q "No Available Event" "$NODE/CALLER"
check "CRONELLA /UNWAITUP:1 reads a 4-node USERNET file by its header: up, errorlevel 0" eval \
  'out_is UPEL.TXT "UP 0" && grep -q "Node 1 is up." "$DRIVE_C/OUT/UP.TXT" &&
   grep -q "USERNET.XXX read by its header: version 150, 4 nodes" "$DRIVE_C/CRON/CRONELLA.001"'
bridge_stop
finish_tests
