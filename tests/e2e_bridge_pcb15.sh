#!/bin/bash
# A node running PCBoard 15.x, in DOSBox through the bridge: its PCBoard.dat has 348 lines and
# names C:\PCB\EVENT.DAT on line 230 and C:\PCB\EVENTS on line 231; EVENT.DAT holds 64 records
# for 4 nodes, four of them the sysop's. CRONELLA /N1 arms the event in a record of our own
# and writes CRONL001.001; a DOS program reading EVENT.DAT by PCBoard's layout finds it active.
# A schedule with nothing within 24 hours switches it off: its active bit alone. PCBoard.dat is
# never written, line 112 (15.x's switch for all of the node's events) included. CRONELLA
# /UNWAITUP reads the USERNET file by its header, where the fixed places of the older files
# say the node is down.
source "$(dirname "$0")/lib.sh" "$@"
source "$TESTS/bridge_lib.sh"
need_dosbox_bridge
need_tool nasm
bridge_install 1
NODE=$DRIVE_C/PCB/NODE1
mkdir -p "$DRIVE_C/PCB/EVENTS"
nasm -f bin -w+all -o "$DRIVE_C/CRON/EVTFIND.COM" "$TESTS/dos/evtfind.asm" ||
  { echo "FAIL: tests/dos/evtfind.asm does not assemble"; exit 1; }

"$PY" - "$NODE/PCBoard.dat" "$DRIVE_C/PCB/USERNET.XXX" "$DRIVE_C/PCB/EVENT.DAT" <<'EOF'
import struct, sys
lines = ["15.x setting %d" % n for n in range(1, 349)]
lines[0] = "*** PCBoard Version 15.22 ***"
lines[29] = "C:\\PCB\\NODE1\\CALLER"
lines[40] = "C:\\PCB\\USERNET.DAT"
lines[89] = "0"
lines[111] = "-1"
lines[229] = "C:\\PCB\\EVENT.DAT"
lines[230] = "C:\\PCB\\EVENTS"
for n in range(205, 349, 9):
    lines[n - 1] += "   "          # trailing blanks PCBSetup leaves
for n in range(210, 349, 13):
    if n not in (230, 231):
        lines[n - 1] = ""
open(sys.argv[1], "wb").write("".join(l + "\r\n" for l in lines).encode("cp437"))
# 4 nodes, 128-byte records; node 1 up. Byte 9, where the fixed places look, says it is down.
records = bytearray(b"\xff" * 4 * 128)
records[1] = 0xFE
open(sys.argv[2], "wb").write(struct.pack("<HHH", 150, 4, 128) + b"\x0e" + b"\x01" + records)
# EVENT.DAT: the sysop's three active events and an inactive one; every cell a date.
def rec(mode, days, begin, end, date, name):
    return (mode + "\0").encode() + b"\0\0" + bytes([days]) + begin.encode() + end.encode() + \
        date.encode() + name.encode().ljust(10, b"\0")
recs = [rec("E", 0x7F, "01:00", "02:00", "00-00-00", "NIGHTLY"),
        rec("S", 0x41, "05:30", "07:00", "        ", "WEEKEND"),
        rec("N", 0x7F, "00:00", "23:59", "00-00-00", "NETMAIL"),
        rec("E", 0x7F, "12:00", "13:00", "00-00-00", "LUNCH")] + [bytes(33)] * 60
flags = bytes([0x07]) + bytes(7)
cells = b"".join(struct.pack("<H", 30000 + i) for i in range(64 * 4))
open(sys.argv[3], "wb").write(struct.pack("<H", 64) + flags + b"".join(recs) + cells)
EOF
cp "$NODE/PCBoard.dat" "$ROOT/original.dat"
cp "$DRIVE_C/PCB/EVENT.DAT" "$ROOT/original.evt"
: >"$NODE/CALLER"   # PCBoard keeps its caller log; a stamp only appends to it
# Sunday 03:00 only: at 03:10 on Sunday nothing falls within 24 hours.
printf '1\r\n03:00\r\n      X\r\n05\r\nN\r\nN\r\n00\r\nC:\\PCB\\EVENT1.BAT\r\n' >"$DRIVE_C/OFF.DAT"

dos_batch NODE1.BAT 'CD \PCB\NODE1' 'CRONELLA /N1' "$(branch N1 N1EL.TXT)" \
  'COPY C:\PCB\NODE1\PCBOARD.DAT C:\OUT\ARMED.DAT' 'COPY C:\PCB\EVENT.DAT C:\OUT\ARMED.EVT' \
  'EVTFIND C:\PCB\EVENT.DAT CRONL001 > C:\OUT\FOUND.TXT' "$(branch FIND FINDEL.TXT)" \
  'COPY C:\OFF.DAT C:\PCB\NODE1\CRONELLA.DAT' 'CRONELLA /N1' "$(branch OFF OFFEL.TXT)" \
  'EVTFIND C:\PCB\EVENT.DAT CRONL001 > C:\OUT\GONE.TXT' "$(branch GONE GONEEL.TXT)" \
  'CRONELLA /UNWAITUP:1:60 > C:\OUT\UP.TXT' "$(branch UP UPEL.TXT)"
bridge_start '@2026-03-15 03:10:00 x10'
node_conf 1 'C:\NODE1.BAT'
dosbox_node 1 60
wait "$DOSBOX_PID"

# evt_is FILE BEFORE [armed|off]: FILE is BEFORE byte for byte but for record 64 (ours), its
# active bit and node 1's last-date cell of it.
evt_is() {
  "$PY" - "$@" <<'EOF'
import sys
got, want = open(sys.argv[1], "rb").read(), bytearray(open(sys.argv[2], "rb").read())
ours = b"E\0\x01\0\x01" + b"04:0005:0003-15-26" + b"CRONL001\0\0"
start = 2 + 8 + 63 * 33
want[start:start + 33] = ours
cell = 2 + 8 + 64 * 33 + (63 * 4 + 0) * 2
want[cell:cell + 2] = b"\0\0"
want[2 + 63 // 8] |= 0x80 if sys.argv[3] == "armed" else 0
sys.exit(0 if got == bytes(want) else 1)
EOF
}
explain() {
  echo "; the node's files:"
  ls -l "$NODE" "$DRIVE_C/OUT" "$DRIVE_C/PCB/EVENTS" | sed 's/^/    | /'
  cmp -l "$ROOT/original.evt" "$DRIVE_C/PCB/EVENT.DAT" | head -20 | sed 's/^/    | /'
  sed 's/^/    | /' "$DRIVE_C/CRON/CRONELLA.001" | tail -n 8
  sed 's/^/    | /' "$ROOT/bridge.log" | tail -n 8
}
check "CRONELLA /N1 arms the 15.x node, errorlevel 0" out_is N1EL.TXT "N1 0"
check "the arming writes our record 64 only: every other byte of EVENT.DAT as it was" \
  evt_is "$DRIVE_C/OUT/ARMED.EVT" "$ROOT/original.evt" armed
check "a DOS program reading EVENT.DAT by the layout finds our record active" eval \
  'out_is FINDEL.TXT "FIND 0" && out_is FOUND.TXT "FOUND record 64: E 04:00-05:00 03-15-26"'
check "the batch file of node 1 in line 231's directory: EVENT.SYS's text, CR LF, back to BOARD" \
  eval 'tr -d "\r" <"$DRIVE_C/PCB/EVENTS/CRONL001.001" | grep -qx "CALL C:\\\\PCB\\\\EVENT2.BAT" &&
  [ "$(tail -c 7 "$DRIVE_C/PCB/EVENTS/CRONL001.001")" = $'"'"'BOARD\r'"'"' ] &&
  [ ! -e "$DRIVE_C/PCB/EVENTS/CRONL001" ]'
check "PCBoard.dat is not written by the arming, byte for byte" cmp -s "$DRIVE_C/OUT/ARMED.DAT" "$ROOT/original.dat"
check "the switch-off, errorlevel 0, clears our active bit and nothing else" eval \
  'out_is OFFEL.TXT "OFF 0" && evt_is "$DRIVE_C/PCB/EVENT.DAT" "$ROOT/original.evt" off'
check "the DOS program finds no active record of ours after it" eval \
  'out_is GONEEL.TXT "GONE 1" && out_is GONE.TXT "NOT FOUND"'
check "PCBoard.dat is still as it was, line 112 included" cmp -s "$NODE/PCBoard.dat" "$ROOT/original.dat"
check "the switch-off notes the caller log" grep -q "No Available Event" "$NODE/CALLER"
check "the activity log names PCBoard 15.x and EVENT.DAT" \
  grep -q "^Working on Node 1 at 03:1. on 03-15-26 (PCBoard 15.x, events in C:.PCB.EVENT.DAT)" "$DRIVE_C/CRON/CRONELLA.001"
check "CRONELLA /UNWAITUP:1 reads a 4-node USERNET file by its header: up, errorlevel 0" eval \
  'out_is UPEL.TXT "UP 0" && grep -q "Node 1 is up." "$DRIVE_C/OUT/UP.TXT" &&
   grep -q "USERNET.XXX read by its header: version 150, 4 nodes" "$DRIVE_C/CRON/CRONELLA.001"'
bridge_stop
finish_tests
