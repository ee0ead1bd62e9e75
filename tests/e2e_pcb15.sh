#!/bin/bash
# PCBoard 15.x nodes through the built programs, no terminal, a fixed clock (Sunday 2026-03-15
# 03:10): nodes 1 and 2 of the sample installation name C:\PCB\EVENT.DAT on line 230, node 3
# stays a 14.5 node. For EVENT.DAT files of 2, 4 and 10 nodes' cells, /R arms each 15.x node in
# a record of its own and leaves every other byte, and both PCBoard.dat files, as they were;
# --check and --next read those records; portcull answers from them. A damaged EVENT.DAT and a
# full one are refused: the reason in the log and on standard error, nothing written.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_built PORTCULL_BIN portcull
need_command faketime
need_python
temp_root
install_sample
mkdir -p "$ROOT/PCB/EVENTS"
AT='2026-03-15 03:10:00'

# make15 N: node N's PCBoard.dat as 15.x writes it, 348 lines, naming EVENT.DAT and the batch
# directory on lines 230 and 231.
make15() {
  "$PY" - "$ROOT/PCB/NODE$1/PCBoard.dat" <<'EOF'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")[:198]
lines += [b"15.x setting %d" % n for n in range(199, 349)]
lines[229], lines[230] = b"C:\\PCB\\EVENT.DAT", b"C:\\PCB\\EVENTS"
lines[111] = b"-1"   # the sysop's switch for all of the node's events
open(sys.argv[1], "wb").write(b"".join(l + b"\r\n" for l in lines))
EOF
}
make15 1
make15 2
cp "$ROOT/PCB/NODE1/PCBoard.dat" "$ROOT/board1"
cp "$ROOT/PCB/NODE2/PCBoard.dat" "$ROOT/board2"
touch "$ROOT/PCB/EVENTS/NIGHTLY"

# eventdat M [full]: EVENT.DAT with 64 records and M nodes' cells, the sysop's records in
# slots 0-3 (all 64 with "full"), every cell a date; a copy in ROOT/evt.orig.
eventdat() {
  "$PY" - "$ROOT/PCB/EVENT.DAT" "$1" "${2-}" <<'EOF'
import struct, sys
m = int(sys.argv[2])
def rec(mode, days, begin, end, date, name):
    return mode.encode() + b"\0\0\0" + bytes([days]) + (begin + end + date.ljust(8)).encode() + name.encode().ljust(10, b"\0")
recs = [rec("E", 0x7F, "01:00", "02:00", "00-00-00", "NIGHTLY"),
        rec("S", 0x41, "05:30", "07:00", "        ", "WEEKEND"),
        rec("N", 0x7F, "00:00", "23:59", "00-00-00", "NETMAIL"),
        rec("E", 0x7F, "12:00", "13:00", "00-00-00", "LUNCH")]
recs += [rec("E", 0x7F, "12:00", "13:00", "", "SYS%d" % i) if sys.argv[3] else bytes(33) for i in range(4, 64)]
flags = bytes([0x07]) + bytes(7)
cells = b"".join(struct.pack("<H", 30000 + i) for i in range(64 * m))
open(sys.argv[1], "wb").write(struct.pack("<H", 64) + flags + b"".join(recs) + cells)
EOF
  cp "$ROOT/PCB/EVENT.DAT" "$ROOT/evt.orig"
}

# armed M: EVENT.DAT is evt.orig but for node 1's record in slot 63 and node 2's in slot 62
# (the last free ones, in the order /R takes the nodes), their bits and their nodes' cells.
armed() {
  "$PY" - "$ROOT/PCB/EVENT.DAT" "$ROOT/evt.orig" "$1" <<'EOF'
import sys
got, want, m = open(sys.argv[1], "rb").read(), bytearray(open(sys.argv[2], "rb").read()), int(sys.argv[3])
# Sunday: node 1's 04:00 (fixed, an hour); node 2's 05:15 (sliding, to the end of the day).
for node, slot, mode, begin, end in ((1, 63, b"E", "04:00", "05:00"), (2, 62, b"S", "05:15", "23:59")):
    at = 10 + slot * 33
    want[at:at + 33] = mode + b"\0" + bytes([node, 0, 0x01]) + (begin + end + "03-15-26").encode() + b"CRONL00%d\0\0" % node
    want[2 + slot // 8] |= 1 << (slot % 8)
    cell = 10 + 64 * 33 + (slot * m + node - 1) * 2
    want[cell:cell + 2] = b"\0\0"
sys.exit(0 if got == bytes(want) else 1)
EOF
}
explain() {
  echo "(rc $RC); output:"
  sed 's/^/    | /' <<<"$OUT" | tail -n 12
  cmp -l "$ROOT/evt.orig" "$ROOT/PCB/EVENT.DAT" 2>&1 | head -12 | sed 's/^/    | /'
}

for m in 2 4 10; do
  eventdat "$m"
  run_cronella "$AT" /R
  check "/R with cells for $m nodes: exit 0" eval '[ $RC = 0 ] && has "Good BYE"'
  check "/R with cells for $m nodes: our two records, every other byte of EVENT.DAT as it was" armed "$m"
  check "/R with cells for $m nodes: the 15.x nodes' PCBoard.dat byte for byte" eval \
    'cmp -s "$ROOT/board1" "$ROOT/PCB/NODE1/PCBoard.dat" && cmp -s "$ROOT/board2" "$ROOT/PCB/NODE2/PCBoard.dat"'
done
check "the 14.5 node is armed in its PCBoard.dat and EVENT.SYS" eval \
  '[ "$(sed -n 112p "$ROOT/PCB/NODE3/PCBoard.dat" | tr -d "\r")" = -1 ] && [ -s "$ROOT/PCB/NODE3/EVENT.SYS" ]'
check "each 15.x node's batch file, none of the bare name" eval \
  '[ -s "$ROOT/PCB/EVENTS/CRONL001.001" ] && [ -s "$ROOT/PCB/EVENTS/CRONL002.002" ] && [ ! -e "$ROOT/PCB/EVENTS/CRONL001" ]'
check "no EVENT.SYS on a 15.x node" eval '[ ! -e "$ROOT/PCB/NODE1/EVENT.SYS" ]'

# The re-arming run as the package installs it, whatever this host has enabled.
run_cronella "$AT" --check --rearm-minutes 5
check "--check: OK, our records agree, PCBoard 15.x named" eval \
  '[ $RC = 0 ] && has "CRONELLA OK" && has "PCBoard 15.x: its events are in C:\\PCB\\EVENT.DAT, ours in record 64"'
run_cronella "$AT" --next --rearm-minutes 5
check "--next: the sysop's NIGHTLY (bare name, so every node runs it) named as not ours" \
  eval 'has "(PCBoard 15.x, C:\\PCB\\EVENT.DAT)" && has "runs NIGHTLY of C:\\PCB\\EVENT.DAT record 1 (the sysop'"'"'s, not ours) at Mon 2026-03-16 01:00"'
run_cronella "$AT" --check --json --rearm-minutes 5
check "--check --json: pcboard per node" eval 'has "\"pcboard\": \"15.x\"" && has "\"pcboard\": \"14.5\""'

run_built "$PORTCULL_BIN" "$AT" 1:59
check "portcull 1:59 at 03:10: node 1's 04:00 from EVENT.DAT locks (10)" eval '[ $RC = 10 ] && has "record 64 CRONL001"'
run_built "$PORTCULL_BIN" '2026-03-15 00:30:00' 1:59
check "portcull 1:59 at 00:30: the sysop's 01:00 NIGHTLY comes first (10)" eval '[ $RC = 10 ] && has "record 1 NIGHTLY (not ours)"'
run_built "$PORTCULL_BIN" "$AT" 1:30
check "portcull 1:30 at 03:10: not within 30 minutes (0)" eval '[ $RC = 0 ]'

cp "$ROOT/PCB/EVENT.DAT" "$ROOT/evt.armed"
printf 'x' >>"$ROOT/PCB/EVENT.DAT"
cp "$ROOT/PCB/EVENT.DAT" "$ROOT/evt.damaged"
run_cronella '2026-03-15 03:20:00' /N1
check "/N1 on a damaged EVENT.DAT: refused on standard error, nothing written" eval \
  '[ $RC = 2 ] && has "cronella: node 1: C:\\PCB\\EVENT.DAT: is damaged: its header says 64 records" &&
   cmp -s "$ROOT/evt.damaged" "$ROOT/PCB/EVENT.DAT" && cmp -s "$ROOT/board1" "$ROOT/PCB/NODE1/PCBoard.dat" &&
   grep -q "NOT Updated: C:.PCB.EVENT.DAT is damaged" "$ROOT/CRON/CRONELLA.001"'
run_cronella "$AT" --check --rearm-minutes 5
check "--check on a damaged EVENT.DAT: CRITICAL, the file named" eval \
  '[ $RC = 2 ] && has "C:\\PCB\\EVENT.DAT is damaged"'

eventdat 4 full
run_cronella "$AT" /R
check "/R on a full EVENT.DAT: both 15.x nodes refused naming the count, the 14.5 node armed" eval \
  '[ $RC = 2 ] && has "has no free record: all 64 are taken (64 of the sysop'"'"'s, 0 of Cronella'"'"'s for other nodes)" &&
   cmp -s "$ROOT/evt.orig" "$ROOT/PCB/EVENT.DAT" && grep -q "Node Updated Successfully" "$ROOT/CRON/CRONELLA.003"'

rm "$ROOT/PCB/EVENT.DAT"
run_cronella "$AT" /N1
check "/N1 with no EVENT.DAT: exit 2, standard error names the node" eval \
  '[ $RC = 2 ] && has "cronella: node 1 not armed" && cmp -s "$ROOT/board1" "$ROOT/PCB/NODE1/PCBoard.dat"'
finish_tests
