#!/bin/bash
# The deployment guide's commands, run word for word in a scratch root (tests/guide_blocks.py
# moves /srv/bbs, /etc and /mnt/oldbbs there) against the programs installed from this build:
# an old installation with its names in other cases is brought over, every node is armed,
# portcull answers, node 1's DOSBox configuration starts its BOARD.BAT in the node directory,
# and the cron line re-arms the nodes. The guide's table of installed files is checked against
# the installed tree, so neither can go stale.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command dosbox "(Debian package dosbox)"
need_python
# The bridge the guide starts in the background is ended with the test.
stop_bridge() {
  local p
  for p in $(pgrep -x cronella-bridge); do
    [ "$(readlink "/proc/$p/exe")" = "$ROOT/usr/bin/cronella-bridge" ] && kill -TERM "$p"
  done
  sleep 0.2
}
temp_root stop_bridge
OUT= RC=0
present() { [ -e "$1" ] || { OUT="missing: $1"; return 1; }; }
GUIDE=$TESTS/../docs/guide.md
PREFIX=$ROOT/usr
OUT=$(cmake --install "$BUILD" --prefix "$PREFIX" 2>&1); RC=$?
check "the build installs" rc_is 0
tags=(dosbox cron)
[ -x "$BUILD/cronella-bridge" ] && tags+=(bridge)
[ -d "$TESTS/../help" ] && tags+=(help)

# The old machine's drive C:, as it came across: some names in other cases, and a stand-in for
# PCBoard's BOARD.BAT that notes where DOSBox started it and ends DOSBox.
OLD=$ROOT/mnt/oldbbs
DRIVE_C=$OLD install_sample --nodes 3
mv "$OLD/CRON/Cronella.cfg" "$OLD/CRON/CRONELLA.CFG"
mv "$OLD/PCB/NODE2/Cronella.dat" "$OLD/PCB/NODE2/cronella.dat"
mv "$OLD/PCB/NODE3" "$OLD/PCB/node3"
for n in 1 2 3; do
  dir=$OLD/PCB/NODE$n
  [ -d "$dir" ] || dir=$OLD/PCB/node$n
  printf '@ECHO OFF\r\nCD > BOOTED.TXT\r\nEXIT\r\n' >"$dir/BOARD.BAT"
done
# With the bridge, node 1's BOARD.BAT arms its node and asks the guard through it, as a node's
# own batch files do, and notes the guard's errorlevel.
if [ -x "$BUILD/cronella-bridge" ]; then
  printf '%s\r\n' '@ECHO OFF' 'CD > BOOTED.TXT' 'CRONELLA /N1' 'PORTCULL 1:5' \
    'IF ERRORLEVEL 11 GOTO OTHER' 'IF ERRORLEVEL 10 GOTO DUE' 'ECHO NOT-DUE> GUARD.TXT' 'GOTO END' \
    ':DUE' 'ECHO DUE> GUARD.TXT' 'GOTO END' ':OTHER' 'ECHO OTHER> GUARD.TXT' ':END' 'EXIT' \
    >"$OLD/PCB/NODE1/BOARD.BAT"
fi
mkdir -p "$ROOT/etc/cron.d"

"$PY" "$TESTS/guide_blocks.py" "$GUIDE" "$ROOT" "$PREFIX" "${tags[@]}" >"$ROOT/guide.sh"
check "the guide has its marked blocks" test -s "$ROOT/guide.sh"
OUT=$(cd "$ROOT" && PATH=$PREFIX/bin:$PATH bash -euo pipefail -x "$ROOT/guide.sh" 2>&1); RC=$?
check "every command of the guide succeeds" rc_is 0

C=$ROOT/srv/bbs/c
check "portcull answers for node 1" eval 'grep -qE "^portcull: (0|10)$" <<<"$OUT"'
for n in 1 2 3; do
  dir=$C/PCB/NODE$n
  [ -d "$dir" ] || dir=$C/PCB/node$n
  check "node $n is armed: EVENT.SYS" test -s "$dir/EVENT.SYS"
  check "node $n is armed: PCBoard.dat line 112" \
    test "$(tr -d '\r' <"$dir/PCBoard.dat" | sed -n 112p)" = -1
  check "node $n's activity log has the run" grep -q "Node Updated Successfully" "$C/CRON/CRONELLA.00$n"
done
check "no second Cronella.cfg beside CRONELLA.CFG" test "$(ls "$C/CRON" | grep -ci '^cronella\.cfg$')" = 1
OUT=$(sh -c ". '$ROOT/etc/default/cronella'; printf '%s|%s' \"\$CRONELLA\" \"\$CRONELLA_DRIVES\"")
check "/etc/default/cronella keeps the backslash" test "$OUT" = "C:\\CRON|C=$C"
OUT=$(tr -d '\r' <"$C/PCB/NODE1/BOOTED.TXT" 2>&1)
check "node 1's DOSBox starts BOARD in C:\\PCB\\NODE1" test "$OUT" = 'C:\PCB\NODE1'
for f in "$TESTS"/../help/*; do
  [ -e "$f" ] && check "help file $(basename "$f") is in C:\CRON" test -s "$C/CRON/$(basename "$f")"
done
if [[ " ${tags[*]} " == *" bridge "* ]]; then
  check "the bridge's DOS programs are in C:\\CRON" test -s "$C/CRON/CRONELLA.COM" -a -s "$C/CRON/PORTCULL.COM"
  # Node 1 in DOSBox, through the bridge the guide started: armed once more, guard answered.
  OUT=$(grep -c "Working on Node" "$C/CRON/CRONELLA.001")
  check "node 1's CRONELLA /N1 in DOSBox re-armed it through the bridge" test "$OUT" -ge 2
  OUT=$(tr -d '\r ' <"$C/PCB/NODE1/GUARD.TXT" 2>&1)
  check "node 1's PORTCULL 1:5 in DOSBox gave an errorlevel of 0 or 10" eval '[ "$OUT" = NOT-DUE ] || [ "$OUT" = DUE ]'
  OUT=$(cat "$ROOT/srv/bbs/cronella-bridge.log" 2>&1)
  check "the bridge's log has a line for each call" eval 'grep -q "node=N1 program=CRONELLA args=\" /N1\".*status=0" <<<"$OUT" && grep -q "node=N1 program=PORTCULL" <<<"$OUT"'
fi

# The cron line: the user it names, and its command as cron's shell runs it.
read -r m h dom mon dow user cmd <"$ROOT/etc/cron.d/cronella"
check "the cron line runs at 00:05 daily as bbs" test "$m $h $dom $mon $dow $user" = "5 0 * * * bbs"
before=$(grep -c "Working on Node" "$C/CRON/CRONELLA.001")
OUT=$(cd / && PATH=$PREFIX/bin:/usr/bin:/bin sh -c "$cmd" 2>&1); RC=$?
check "the cron line's command runs" rc_is 0
check "the cron line re-arms node 1" test "$(grep -c "Working on Node" "$C/CRON/CRONELLA.001")" = $((before + 1))

# The guide's table of installed files against the installed tree.
while read -r path; do
  case "$path" in
    *bridge*|*/dos/*) [[ " ${tags[*]} " == *" bridge "* ]] || continue ;;
    */help/) [ -d "$TESTS/../help" ] || continue ;;
  esac
  check "the guide's $path is installed" present "$PREFIX${path#/usr}"
done < <(grep '^|' "$GUIDE" | grep -oE '`/usr/[^`]+`' | tr -d '`' | sort -u)
# The units the guide starts are the ones installed.
for unit in $(grep -oE 'cronella-[a-z]+\.(service|timer)' "$GUIDE" | sort -u); do
  case "$unit" in cronella-bridge.*) [[ " ${tags[*]} " == *" bridge "* ]] || continue ;; esac
  check "the guide's $unit is installed" present "$PREFIX/lib/systemd/system/$unit"
done
finish_tests
