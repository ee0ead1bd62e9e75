#!/bin/bash
# The deployment guide's commands, run word for word in a scratch root (tests/guide_blocks.py
# moves /srv/bbs, /etc and /mnt/oldbbs there) against the programs installed from this build,
# as the guide's users: root for sudo, a bbs user (umask 022) for `sudo -u bbs`, and a sysop in
# bbs's group. An old installation with its names in other cases is brought over, every node
# is armed, portcull answers, the init script runs the bridge, every node's DOSBox starts its
# BOARD.BAT in its node directory and calls CRONELLA and PORTCULL through the bridge. Then the
# sysop runs the batch keywords, the console and a node's DOSBox on the files bbs made: each
# succeeds at once, with no permission retry, and the tree stays the group's. The cron line
# re-arms the nodes and says nothing unless it fails. The guide's table of installed files is
# checked against the installed tree, so neither can go stale.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command dosbox "(Debian package dosbox)"
need_command setpriv "(Debian package util-linux)"
need_command start-stop-daemon "(Debian package dpkg)"
need_python
[ "$(id -u)" = 0 ] || { echo "FAIL: the guide's test makes two users: run it as root"; exit 1; }

# The guide's two users, with a suffix of their own.
suffix=$(tr -dc a-z0-9 </dev/urandom | head -c 6)
BBS=bbs$suffix SYSOP=sysop$suffix
cleanup() {
  [ -x "$ROOT/etc/init.d/cronella-bridge" ] && "$ROOT/etc/init.d/cronella-bridge" stop >/dev/null 2>&1
  local f
  for f in "$ROOT"/srv/bbs/dosbox/node*.pid; do
    [ -f "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null
  done
  # Whatever the test's two users still run (a run cut short) ends before they go.
  local pids
  pids=$(pgrep -u "$BBS,$SYSOP" 2>/dev/null) && kill -KILL $pids 2>/dev/null && sleep 0.2
  userdel "$SYSOP" 2>/dev/null
  userdel "$BBS" 2>/dev/null
  groupdel "$BBS" 2>/dev/null
}
temp_root cleanup
chmod 755 "$ROOT"
groupadd "$BBS"
useradd -M -N -g "$BBS" -s /usr/sbin/nologin "$BBS"
useradd -M -N -g users -s /bin/sh "$SYSOP"

OUT= RC=0
present() { [ -e "$1" ] || { OUT="missing: $1"; return 1; }; }
GUIDE=$TESTS/../docs/guide.md
PREFIX=$ROOT/usr
OUT=$(cmake --install "$BUILD" --prefix "$PREFIX" 2>&1); RC=$?
check "the build installs" rc_is 0
tags=(dosbox cron sysop)
[ -x "$BUILD/cronella-bridge" ] && tags+=(bridge)
[ -d "$TESTS/../help" ] && tags+=(help)

# What the package puts into /etc, in the scratch root: the settings, and the init script with
# its places (settings, pid file, log) and its user moved there as the guide's are.
mkdir -p "$ROOT/etc/default" "$ROOT/etc/init.d" "$ROOT/etc/cron.d" "$ROOT/run" "$ROOT/var/log"
sed "s|/srv/bbs|$ROOT/srv/bbs|g" "$PREFIX/share/cronella/etc/default/cronella" >"$ROOT/etc/default/cronella"
sed -e "s|^DEFAULTS=/etc/|DEFAULTS=$ROOT/etc/|" -e "s|^PIDFILE=/run/|PIDFILE=$ROOT/run/|" \
    -e "s|^LOGDIR=/var/log/|LOGDIR=$ROOT/var/log/|" -e "s|^USER=bbs$|USER=$BBS|" \
    "$PREFIX/share/cronella/etc/init.d/cronella-bridge" >"$ROOT/etc/init.d/cronella-bridge"
chmod 755 "$ROOT/etc/init.d/cronella-bridge"

# The old machine's drive C:, as it came across: some names in other cases, and a stand-in for
# PCBoard's BOARD.BAT that notes where DOSBox started it and ends DOSBox. With the bridge, it
# arms its node and asks the guard through it, as a node's own batch files do, and notes the
# guard's errorlevel.
OLD=$ROOT/mnt/oldbbs
DRIVE_C=$OLD install_sample --nodes 3
mv "$OLD/CRON/Cronella.cfg" "$OLD/CRON/CRONELLA.CFG"
mv "$OLD/PCB/NODE2/Cronella.dat" "$OLD/PCB/NODE2/cronella.dat"
mv "$OLD/PCB/NODE3" "$OLD/PCB/node3"
nodedir() { if [ -d "$1/PCB/NODE$2" ]; then echo "$1/PCB/NODE$2"; else echo "$1/PCB/node$2"; fi; }
for n in 1 2 3; do
  : >"$(nodedir "$OLD" $n)/CALLER"   # PCBoard's caller log, which the stamps write to
  if [ -x "$BUILD/cronella-bridge" ]; then
    printf '%s\r\n' '@ECHO OFF' 'CD > BOOTED.TXT' "CRONELLA /N$n" "PORTCULL $n:5" \
      'IF ERRORLEVEL 11 GOTO OTHER' 'IF ERRORLEVEL 10 GOTO DUE' 'ECHO NOT-DUE> GUARD.TXT' 'GOTO END' \
      ':DUE' 'ECHO DUE> GUARD.TXT' 'GOTO END' ':OTHER' 'ECHO OTHER> GUARD.TXT' ':END' 'EXIT' \
      >"$(nodedir "$OLD" $n)/BOARD.BAT"
  else
    printf '@ECHO OFF\r\nCD > BOOTED.TXT\r\nEXIT\r\n' >"$(nodedir "$OLD" $n)/BOARD.BAT"
  fi
done

"$PY" "$TESTS/guide_blocks.py" "$GUIDE" "$ROOT" "$PREFIX" "$BBS" "$SYSOP" "${tags[@]}" >"$ROOT/guide.sh"
check "the guide has its marked blocks" test -s "$ROOT/guide.sh"
OUT=$(cd "$ROOT" && PATH=$PREFIX/bin:$PATH bash -euo pipefail -x "$ROOT/guide.sh" 2>&1); RC=$?
check "every command of the guide succeeds" rc_is 0
GUIDE_OUT=$OUT

C=$ROOT/srv/bbs/c
check "portcull answers for node 1 as bbs" eval 'grep -qE "^portcull: (0|10)$" <<<"$GUIDE_OUT"'
check "cronella /N1 ends with 0 as the sysop" eval 'grep -qx "cronella /N1: 0" <<<"$GUIDE_OUT"'
check "portcull answers for node 1 as the sysop" test "$(grep -cE "^portcull: (0|10)$" <<<"$GUIDE_OUT")" = 2
check "the sysop is in bbs's group" eval 'id -nG "$SYSOP" | grep -qw "$BBS"'
for n in 1 2 3; do
  dir=$(nodedir "$C" $n)
  check "node $n is armed: EVENT.SYS" test -s "$dir/EVENT.SYS"
  check "node $n is armed: PCBoard.dat line 112" \
    test "$(tr -d '\r' <"$dir/PCBoard.dat" | sed -n 112p)" = -1
  check "node $n's activity log has the run" grep -q "Node Updated Successfully" "$C/CRON/CRONELLA.00$n"
done
check "no second Cronella.cfg beside CRONELLA.CFG" test "$(ls "$C/CRON" | grep -ci '^cronella\.cfg$')" = 1
OUT=$(sh -c ". '$ROOT/etc/default/cronella'; printf '%s|%s' \"\$CRONELLA\" \"\$CRONELLA_DRIVES\"")
check "/etc/default/cronella keeps the backslash" test "$OUT" = "C:\\CRON|C=$C"
for f in "$TESTS"/../help/*; do
  [ -e "$f" ] && check "help file $(basename "$f") is in C:\CRON" test -s "$C/CRON/$(basename "$f")"
done

# Every node's DOSBox, started in the background as the guide says, ends (its BOARD.BAT exits).
wait_dosbox() {
  local f end=$((SECONDS + 60))
  for f in "$@"; do
    while kill -0 "$(cat "$f" 2>/dev/null || echo 0)" 2>/dev/null && ((SECONDS < end)); do sleep 0.1; done
  done
}
wait_dosbox "$ROOT"/srv/bbs/dosbox/node*.pid
check "the guide started one DOSBox per node" test "$(ls "$ROOT"/srv/bbs/dosbox/node*.pid | wc -l)" = 3
for n in 1 2 3; do
  OUT=$(tr -d '\r' <"$(nodedir "$C" $n)/BOOTED.TXT" 2>&1)
  check "node $n's DOSBox starts BOARD in its node directory" \
    eval '[ "${OUT^^}" = "C:\\PCB\\NODE$n" ]'
done
if [[ " ${tags[*]} " == *" bridge "* ]]; then
  check "the bridge's DOS programs are in C:\\CRON" test -s "$C/CRON/CRONELLA.COM" -a -s "$C/CRON/PORTCULL.COM"
  for n in 1 2 3; do
    OUT=$(grep -c "Working on Node" "$C/CRON/CRONELLA.00$n")
    check "node $n's CRONELLA /N$n in DOSBox re-armed it through the bridge" test "$OUT" -ge 2
    OUT=$(tr -d '\r ' <"$(nodedir "$C" $n)/GUARD.TXT" 2>&1)
    check "node $n's PORTCULL $n:5 in DOSBox gave 0 or 10" eval '[ "$OUT" = NOT-DUE ] || [ "$OUT" = DUE ]'
  done
  LOG=$ROOT/var/log/cronella/bridge.log
  OUT=$(cat "$LOG" 2>&1)
  check "the bridge's log has a line for each call" eval 'grep -q "node=N1 program=CRONELLA args=\" /N1\".*status=0" <<<"$OUT" && grep -q "node=N3 program=PORTCULL.*status=\(0\|10\) " <<<"$OUT"'
  check "the bridge's log belongs to bbs" test "$(stat -c %U "$LOG")" = "$BBS"
  OUT=$(ps -o user= -p "$(cat "$ROOT/run/cronella-bridge.pid")" 2>&1)
  check "the init script runs the bridge as bbs" test "$OUT" = "$BBS"
fi

# The sysop, in bbs's group with umask 022, on the files bbs and the bridge made: the batch
# keywords, the console, and node 1's DOSBox from the desktop (umask 002, as the guide says).
# Each is done at once: a permission retry waits 5 seconds (40 times; a run is cut at 20).
as_sysop() {
  local start=$SECONDS
  OUT=$(cd "$ROOT" && as_user "$SYSOP" env PATH="$PREFIX/bin:$PATH" timeout 20 sh -c \
        "set -a; . '$ROOT/etc/default/cronella'; set +a; $1" 2>&1); RC=$?
  TOOK=$((SECONDS - start))
}
as_sysop 'cronella /START:1'
check "the sysop's cronella /START:1 ends with 0 at once" eval 'rc_is 0 && ((TOOK < 5))'
as_sysop 'cronella /END:1'
check "the sysop's cronella /END:1 ends with 0 at once" eval 'rc_is 0 && ((TOOK < 5))'
check "the sysop's stamps are in node 1's caller log" test "$(stat -c %s "$C/PCB/NODE1/CALLER")" -ge 128
before=$(grep -c "Working on Node" "$C/CRON/CRONELLA.002")
as_sysop 'cronella /N2'
check "the sysop's cronella /N2 ends with 0 at once" eval 'rc_is 0 && ((TOOK < 5))'
check "the sysop's cronella /N2 re-armed node 2" \
  test "$(grep -c "Node Updated Successfully" "$C/CRON/CRONELLA.002")" -gt "$before"
as_sysop 'portcull 3:5'
check "the sysop's portcull 3:5 answers 0 or 10 at once" eval '{ rc_is 0 || rc_is 10; } && ((TOOK < 5))'
as_sysop 'CRONELLA_KEYS=ESC cronella'
check "the sysop's console opens and ends with the goodbye" eval 'rc_is 0 && has "Good BYE from Cronella"'
if [[ " ${tags[*]} " == *" bridge "* ]]; then
  before=$(grep -c "Working on Node" "$C/CRON/CRONELLA.001")
  rm -f "$C/PCB/NODE1/GUARD.TXT"
  as_sysop "umask 002; SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME='$ROOT/srv/bbs' \
            timeout -s KILL 60 dosbox -conf '$ROOT/srv/bbs/dosbox/node1.conf' >/dev/null 2>&1"
  check "the sysop's DOSBox of node 1 re-armed it through the bridge" \
    test "$(grep -c "Working on Node" "$C/CRON/CRONELLA.001")" -gt "$before"
  OUT=$(tr -d '\r ' <"$C/PCB/NODE1/GUARD.TXT" 2>&1)
  check "the sysop's DOSBox of node 1 got its guard's answer" eval '[ "$OUT" = NOT-DUE ] || [ "$OUT" = DUE ]'
fi
OUT=$(find "$ROOT/srv/bbs" -iname CRONELLA.ERR -exec sh -c 'echo "== $1"; cat "$1"' _ {} \; 2>&1)
check "no run left an error log (no permission retry either)" test -z "$OUT"
# The tree stays the group's: every directory setgid and group-writable, every file of the
# group and writable for it, whoever made it.
OUT=$(find "$ROOT/srv/bbs" \( -type d ! -perm -2070 \) -printf '%M %u:%g %p\n' 2>&1)
check "every directory of the BBS is setgid and group-writable" test -z "$OUT"
OUT=$(find "$ROOT/srv/bbs" -type f \( ! -group "$BBS" -o ! -perm -g+rw \) -printf '%M %u:%g %p\n' 2>&1)
check "every file of the BBS is the group's and writable for it" test -z "$OUT"

# The cron line: the user it names, and its command as cron's shell runs it as that user:
# silent when it works, so that cron mails nothing, and saying what failed when it does not.
# cron's PATH is /usr/bin:/bin unless the file sets its own; the installed bin goes first here,
# as /usr/bin or /usr/local/bin would hold the programs on a host.
m= h= dom= mon= dow= user=nobody cmd=false cronpath=/usr/bin:/bin
[ -f "$ROOT/etc/cron.d/cronella" ] && read -r m h dom mon dow user cmd < <(grep -vE '^([A-Z_]+=|@)' "$ROOT/etc/cron.d/cronella")
[ -f "$ROOT/etc/cron.d/cronella" ] && grep -q '^PATH=' "$ROOT/etc/cron.d/cronella" &&
  cronpath=$(sed -n 's/^PATH=//p' "$ROOT/etc/cron.d/cronella")
check "the cron line runs every five minutes as bbs" test "$m $h $dom $mon $dow $user" = "*/5 * * * * $BBS"
check "and at boot" grep -qE "^@reboot $BBS .*cronella --rearm" "$ROOT/etc/cron.d/cronella"
check "the cron file's PATH finds a make install's programs" eval '[[ ":$cronpath:" == *:/usr/local/bin:* ]]'
# Node 1 armed, its EVENT.SYS gone: the one node the run has to put right.
rm -f "$C/PCB/NODE1/EVENT.SYS"
before=$(grep -c "Working on Node" "$C/CRON/CRONELLA.001")
OUT=$(cd / && as_user "$user" env PATH="$PREFIX/bin:$cronpath" sh -c "$cmd" 2>&1); RC=$?
check "the cron line's command runs and prints nothing" eval 'rc_is 0 && [ -z "$OUT" ]'
check "the cron line re-arms node 1" test "$(grep -c "Working on Node" "$C/CRON/CRONELLA.001")" = $((before + 1))
cp "$ROOT/etc/default/cronella" "$ROOT/cronella.good"
echo "CRONELLA_DRIVES='C=$ROOT/nowhere'" >>"$ROOT/etc/default/cronella"
OUT=$(cd / && as_user "$user" env PATH="$PREFIX/bin:$cronpath" sh -c "$cmd" 2>&1); RC=$?
check "the cron line says so when cronella --rearm fails" eval 'has "cronella --rearm failed, exit 1" && has "CRONELLA_DRIVES refused"'
cp "$ROOT/cronella.good" "$ROOT/etc/default/cronella"

# The guide's table of installed files against the installed tree.
while read -r path; do
  case "$path" in
    *bridge*|*/dos/*) [[ " ${tags[*]} " == *" bridge "* ]] || continue ;;
    */help/) [ -d "$TESTS/../help" ] || continue ;;
  esac
  check "the guide's $path is installed" present "$PREFIX${path#/usr}"
done < <(grep '^|' "$GUIDE" | grep -oE '`/usr/[^`]+`' | tr -d '`' | sort -u)
while read -r path; do
  check "the guide's $path is installed for /etc" present "$PREFIX/share/cronella$path"
done < <(grep '^|' "$GUIDE" | grep -oE '`/etc/[^`]+`' | tr -d '`' | sort -u)
# The units the guide starts are the ones installed.
for unit in $(grep -oE 'cronella-[a-z]+\.(service|timer)' "$GUIDE" | sort -u); do
  case "$unit" in cronella-bridge.*) [[ " ${tags[*]} " == *" bridge "* ]] || continue ;; esac
  check "the guide's $unit is installed" present "$PREFIX/lib/systemd/system/$unit"
done
finish_tests
