#!/bin/bash
# An installation brought over from DOS, whose names came across in other cases: cronella.CFG,
# CRONELLA.OPT, cronella.dat, CrOnElLa.DaT, pcboard.dat, folders cron, Pcb and node2, an older
# cronella.001 log. It works as it is: /R arms every node exactly as it does on the
# installation spelt as cronella writes it, no installation question comes up, no second file
# appears beside one whose case differs, and portcull reads the same event.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_built PORTCULL portcull
need_command faketime
need_python
temp_root
OUT= RC=0
WHEN='@2026-03-16 23:25:00'

DRIVE_C=$ROOT/usual install_sample --nodes 3
DRIVE_C=$ROOT/copied install_sample --nodes 3
printf 'Old log\r\n' >"$ROOT/usual/CRON/CRONELLA.001"
# mv_to DIR OLD NEW: the copied installation's DIR/OLD is called NEW.
mv_to() { mv "$ROOT/copied/$1/$2" "$ROOT/copied/$1/$3"; }
mv_to CRON Cronella.cfg cronella.CFG
mv_to CRON Cronella.opt CRONELLA.OPT
printf 'Old log\r\n' >"$ROOT/copied/CRON/cronella.001"
mv_to PCB/NODE1 Cronella.dat CRONELLA.DAT
mv_to PCB/NODE2 Cronella.dat cronella.dat
mv_to PCB/NODE2 PCBoard.dat pcboard.dat
mv_to PCB/NODE3 Cronella.dat CrOnElLa.DaT
mv_to PCB EVENT1.BAT event1.bat
mv_to PCB NODE2 node2
mv_to . CRON cron
mv_to . PCB Pcb
names_before=$(cd "$ROOT/copied" && find . | sort)

for tree in usual copied; do
  DRIVE_C=$ROOT/$tree run_cronella "$WHEN" /R
  check "$tree: /R ends with 0" rc_is 0
  check "$tree: no installation question" eval '! has "needs an answer"'
done

# same_trees: both trees hold the same files with the same bytes, names compared ignoring case,
# and no folder of the copied tree holds two names that differ only in case.
same_trees() {
  OUT=$("$PY" - "$ROOT/usual" "$ROOT/copied" <<'PYEOF'
import os, re, sys
def tree(root):
    files, clashes = {}, []
    for d, dirs, names in os.walk(root):
        seen = {}
        for n in dirs + names:
            if n.lower() in seen:
                clashes.append(os.path.join(d, n) + " beside " + seen[n.lower()])
            seen[n.lower()] = n
        for n in names:
            data = open(os.path.join(d, n), 'rb').read()
            files[os.path.relpath(os.path.join(d, n), root).lower()] = data
    return files, clashes
usual, _ = tree(sys.argv[1])
copied, clashes = tree(sys.argv[2])
for c in clashes:
    print("two spellings:", c)
for name in sorted(set(usual) | set(copied)):
    if name not in copied:
        print("missing in the copy:", name)
    elif name not in usual:
        print("only in the copy:", name)
    elif usual[name] != copied[name]:
        print("differs:", name)
PYEOF
)
  [ -z "$OUT" ]
}
check "the copy is armed exactly as the usual spelling is" same_trees
OUT=$(cd "$ROOT/copied" && find . | sort)
check "every name the copy came with is still there" \
  test -z "$(comm -23 <(echo "$names_before") <(echo "$OUT"))"
OUT=$(tr -d '\r' <"$ROOT/copied/Pcb/node2/EVENT.SYS")
check "node 2's EVENT.SYS is written in the copied folder node2" has 'C:\PCB\EVENT1.BAT'
OUT=$(tr -d '\r' <"$ROOT/copied/cron/cronella.001")
check "the old activity log is continued" has "Old log"
check "the old activity log gets the run" has "Node Updated Successfully"

# portcull reads the armed event through the other spellings: node 1's 23:30 is due in 5.
for tree in usual copied; do
  DRIVE_C=$ROOT/$tree run_built "$PORTCULL" "$WHEN" 1:10
  check "$tree: portcull 1:10 locks (errorlevel 10)" rc_is 10
  DRIVE_C=$ROOT/$tree run_built "$PORTCULL" "$WHEN" 2:10
  check "$tree: portcull 2:10 finds node 2's PCBoard.dat (errorlevel 0)" rc_is 0
done
finish_tests
