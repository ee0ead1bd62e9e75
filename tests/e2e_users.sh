#!/bin/bash
# Two real users share one BBS, as on a real host: the BBS's own user (the nightly reset, the
# bridge) and a sysop in its group, each with umask 022. The installation is a group one: its
# directories belong to the BBS's group, setgid and group-writable. The BBS's user arms every
# node; then the sysop re-arms node 1, stamps its event, asks the guard and resets a node in
# the console, and node 1's DOS side (run by the sysop) calls both programs through the bridge
# that the BBS's user runs, each at once, with no permission retry; every file any of them
# made belongs to the group, group-writable. A refusal that no wait can end (a read-only file, a file the
# sysop may not write) is reported at once, naming the file and why, not after 40 retries.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_built PORTCULL_BIN portcull
need_built BRIDGE_BIN cronella-bridge
need_command faketime
need_command setpriv "(Debian package util-linux)"
need_command useradd "(Debian package passwd)"
need_python
[ "$(id -u)" = 0 ] || { echo "FAIL: the test makes two users: run it as root (make test does)"; exit 1; }

SUFFIX=$(tr -dc a-z0-9 </dev/urandom | head -c 6)
BBS=crbbs$SUFFIX
SYSOP=crsys$SUFFIX
BRIDGE_PID=
remove_users() {
  [ -z "$BRIDGE_PID" ] || { kill -TERM "$BRIDGE_PID"; wait "$BRIDGE_PID"; } 2>/dev/null
  userdel "$SYSOP" 2>/dev/null
  userdel "$BBS" 2>/dev/null
  groupdel "$BBS" 2>/dev/null
  return 0
}
temp_root remove_users
groupadd "$BBS" && useradd -M -N -g "$BBS" -s /usr/sbin/nologin "$BBS" &&
  useradd -M -N -G "$BBS" -s /usr/sbin/nologin "$SYSOP" || { echo "FAIL: cannot make the test users"; exit 1; }
chmod 755 "$ROOT"

# The programs where both users can run them.
mkdir "$ROOT/bin"
cp "$CRONELLA_BIN" "$PORTCULL_BIN" "$BRIDGE_BIN" "$ROOT/bin/"
C=$ROOT/c
DRIVE_C=$C install_sample --nodes 2
mkdir -p "$C/SPOOL/N1"
for n in 1 2; do : >"$C/PCB/NODE$n/CALLER"; done
# The group installation: the BBS's user and group own it, directories setgid and
# group-writable, files group-writable.
chown -R "$BBS:$BBS" "$C"
chmod -R g+rwX "$C"
find "$C" -type d -exec chmod g+s {} +

# The sanitizer build's settings survive the clean environment of the runs below.
SANITIZERS=()
for v in ASAN_OPTIONS UBSAN_OPTIONS; do [ -n "${!v-}" ] && SANITIZERS+=("$v=${!v}"); done

# as USER [SPEC] -- PROGRAM ARGS...: PROGRAM as USER (that user's groups, umask 022) in C's root
# with no terminal, at faketime SPEC, under TIMEOUT (30 s). Sets OUT, RC and SECS (seconds
# taken).
as() {
  local user=$1 spec='@2026-03-15 03:10:00'
  shift
  if [ "$1" != -- ]; then spec=$1; shift; fi
  shift
  local start=$SECONDS
  OUT=$(cd "$C" && as_user "$user" timeout "${TIMEOUT:-30}" env -i PATH=/usr/bin:/bin \
        CRONELLA='C:\CRON' CRONELLA_DRIVES="C=$C" "${SANITIZERS[@]}" CRONELLA_KEYS="${KEYS-}" \
        faketime -f "$spec" "$@" </dev/null 2>&1)
  RC=$?
  SECS=$((SECONDS - start))
}
# as_sh USER SCRIPT: a shell script as USER (umask 022).
as_sh() { as_user "$1" sh -c "$2"; }
# no_retry: the run neither retried nor logged a failure anywhere.
no_retry() {
  local errs
  errs=$(find "$C" -iname cronella.err -o -iname portcull.err)
  [ -z "$errs" ] && ! has "ReTry" && ! has "Permission denied" && ((SECS < 5)) ||
    { OUT+=$'\n'"error logs: $errs; $SECS s"$'\n'"$(cat $errs 2>/dev/null)"; return 1; }
}
# shared: every file below C is the BBS group's and group-writable.
shared() {
  local odd
  odd=$(find "$C" -type f \( ! -group "$BBS" -o ! -perm -g=rw \) -printf '%M %u:%g %p\n')
  [ -z "$odd" ] || { OUT="not the group's: $odd"; return 1; }
}
made_by() { find "$C" -type f -user "$1" | wc -l; }

as "$BBS" -- "$ROOT/bin/cronella" /R
check "as $BBS: /R arms both nodes" eval 'rc_is 0 && grep -q "Node Updated Successfully" "$C/CRON/CRONELLA.002"'
check "as $BBS: /R without a retry" no_retry
check "as $BBS: what /R made is the group's, group-writable" shared
for f in CRON/CRONELLA.001 PCB/NODE1/EVENT.SYS PCB/NODE1/PCBOARD.DA$ PCB/NODE1/CRONELLA.DA$; do
  check "as $BBS: /R made $f" test -f "$C/$f"
done

as "$SYSOP" -- "$ROOT/bin/cronella" /N1
check "as $SYSOP: /N1 re-arms node 1" eval 'rc_is 0 && test "$(grep -c "Node Updated Successfully" "$C/CRON/CRONELLA.001")" = 2'
check "as $SYSOP: /N1 without a retry" no_retry
as "$SYSOP" -- "$ROOT/bin/cronella" /START:1
check "as $SYSOP: /START:1 stamps the caller log" eval 'rc_is 0 && grep -q "Event Started At 03:10" "$C/PCB/NODE1/CALLER"'
check "as $SYSOP: /START:1 without a retry" no_retry
as "$SYSOP" -- "$ROOT/bin/portcull" 1:5
check "as $SYSOP: portcull 1:5 answers 0 or 10" eval '[ "$RC" = 0 ] || [ "$RC" = 10 ]'
check "as $SYSOP: portcull without a retry" no_retry
before=$(grep -c "Working on Node" "$C/CRON/CRONELLA.002")
KEYS="'5',DOWN,ENTER,ESC" as "$SYSOP" -- "$ROOT/bin/cronella"
check "as $SYSOP: the console's Reset A Node resets node 2" eval 'rc_is 0 && has "Good BYE" && test "$(grep -c "Working on Node" "$C/CRON/CRONELLA.002")" = $((before + 1))'
check "as $SYSOP: the console without a retry" no_retry
check "as $SYSOP: the sysop's files are the group's, group-writable" shared
check "as $SYSOP: the sysop did write files" test "$(made_by "$SYSOP")" -gt 0
# Node 1's DOS side, run by the sysop, asks the bridge that the BBS's user runs: its requests
# in the spool (as the DOS side writes them), the answers read and removed by the sysop.
(cd / && exec timeout 60 setpriv --reuid="$BBS" --regid="$(id -g "$BBS")" --init-groups -- \
  env -i PATH=/usr/bin:/bin CRONELLA='C:\CRON' CRONELLA_DRIVES="C=$C" "${SANITIZERS[@]}" \
  sh -c 'umask 022; exec "$@"' sh "$ROOT/bin/cronella-bridge" --spool "$C/SPOOL" \
  2>>"$ROOT/bridge.log") &
BRIDGE_PID=$!
end=$((SECONDS + 10))
until grep -q serving "$ROOT/bridge.log" 2>/dev/null || ((SECONDS > end)); do sleep 0.05; done
# ask NAME PROG TAIL: the request as the sysop; OUT is the answer's first line, or "none".
ask() {
  local n=$C/SPOOL/N1 end=$((SECONDS + 15))
  as_sh "$SYSOP" "printf 'CRB 1\r\nPROG=$2\r\nDIR=C:\\\\PCB\\\\NODE1\r\nNONCE=0000ABCD\r\nTAIL=$3\r\nEND\r\n' >'$n/.$1.part' && mv '$n/.$1.part' '$n/$1'"
  until [ -s "$n/$1.ANS" ] || ((SECONDS > end)); do sleep 0.05; done
  OUT=$(head -1 "$n/$1.ANS" 2>/dev/null | tr -d '\r')
  OUT=${OUT:-none}
}
before=$(grep -c "Working on Node" "$C/CRON/CRONELLA.001")
ask ARM CRONELLA ' /N1'
check "through the bridge: CRONELLA /N1 answers 0" test "$OUT" = "CRB 1 0000ABCD 0"
check "through the bridge: node 1 re-armed" test "$(grep -c "Working on Node" "$C/CRON/CRONELLA.001")" = $((before + 1))
ask GUARD PORTCULL ' 1:5'
check "through the bridge: PORTCULL 1:5 answers 0 or 10" eval '[ "$OUT" = "CRB 1 0000ABCD 0" ] || [ "$OUT" = "CRB 1 0000ABCD 10" ]'
SECS=0
check "through the bridge: no retry" no_retry
check "through the bridge: answers and all else the group's, group-writable" shared
OUT=$(as_sh "$SYSOP" "rm '$C/SPOOL/N1/ARM.ANS' '$C/SPOOL/N1/GUARD.ANS'" 2>&1)
check "the sysop's DOS side removes the answers" test ! -e "$C/SPOOL/N1/ARM.ANS" -a ! -e "$C/SPOOL/N1/GUARD.ANS"
kill -TERM "$BRIDGE_PID" 2>/dev/null
wait "$BRIDGE_PID" 2>/dev/null
BRIDGE_PID=

# And back: the nightly reset over what the sysop wrote.
as "$BBS" -- "$ROOT/bin/cronella" /R
check "as $BBS: /R again, over the sysop's files, without a retry" eval 'rc_is 0 && no_retry'
check "as $BBS: everything still the group's" shared

# Refusals no wait can end: at once, naming the file and why, whatever the clock's speed (at
# x50 40 retries would take 4 s, and their lines would show).
owners="$BBS:$BBS"
for c in "read-only|chmod a-w|C:\\CRON\\Cronella.001|Read-only file (0444 $owners)" \
         "not the sysop's to write|chmod g-w|C:\\CRON\\Cronella.001|No write permission (0644 $owners)"; do
  IFS='|' read -r what how file reason <<<"$c"
  $how "$C/CRON/CRONELLA.001"
  as "$SYSOP" '@2026-03-15 03:10:00 x50' -- "$ROOT/bin/cronella" /N1
  log=$(tr -d '\r' <"$C/PCB/NODE1/CRONELLA.ERR" 2>/dev/null)
  check "$what: /N1 ends at once, exit 2 (node not armed)" eval '((SECS < 3)) && rc_is 2'
  check "$what: CRONELLA.ERR names $file and why, no retry" eval \
    'grep -qxF "  $file" <<<"$log" && grep -qxF "  $reason.  Aborting." <<<"$log" && ! grep -q ReTry <<<"$log"'
  check "$what: the run says so" has "cronella: permission denied: $file: $reason"
  rm -f "$C/PCB/NODE1/CRONELLA.ERR"
  chmod 664 "$C/CRON/CRONELLA.001"
done
# A rewrite keeps the file's mode bits and group exactly, and only whoever may write the file
# itself rewrites it (the directory's write bit would let anybody rename a new one over it).
board=$C/PCB/NODE1/PCBoard.dat
for c in "$SYSOP|644|refused|No write permission (0644 $owners)" \
         "$SYSOP|664|$SYSOP:$BBS 664|" "$BBS|640|$BBS:$BBS 640|" "$BBS|600|$BBS:$BBS 600|"; do
  IFS='|' read -r who mode want reason <<<"$c"
  chown "$BBS:$BBS" "$board"
  chmod "$mode" "$board"
  sum=$(md5sum <"$board") inode=$(stat -c %i "$board")
  as "$who" '@2026-03-15 03:10:00 x50' -- "$ROOT/bin/cronella" /N1
  log=$(tr -d '\r' <"$C/PCB/NODE1/CRONELLA.ERR" 2>/dev/null)
  if [ "$want" = refused ]; then
    check "PCBoard.dat $mode $owners, /N1 as $who: refused at once, the file as it was" eval \
      '((SECS < 3)) && rc_is 2 && grep -qxF "  $reason.  Aborting." <<<"$log" && ! grep -q ReTry <<<"$log" &&
       [ "$(stat -c "%U:%G %a" "$board")" = "$owners $mode" ] && [ "$(md5sum <"$board")" = "$sum" ]'
  else
    check "PCBoard.dat $mode $owners, /N1 as $who: rewritten, $want" eval \
      'rc_is 0 && [ "$(stat -c "%U:%G %a" "$board")" = "$want" ] && [ "$(stat -c %i "$board")" != "$inode" ]'
  fi
  rm -f "$C/PCB/NODE1/CRONELLA.ERR"
done
chown "$BBS:$BBS" "$board"
chmod 664 "$board"
# A node directory the sysop may not enter: its files do not appear by waiting 20 times.
chmod g-rwx,o-rwx "$C/PCB/NODE1"
as "$SYSOP" '@2026-03-15 03:10:00 x50' -- "$ROOT/bin/cronella" /N1
check "a node directory closed to the sysop: /N1 ends at once, naming Cronella.dat and why" eval \
  '((SECS < 3)) && has "C:\PCB\NODE1\Cronella.dat: No access to its directory (2700 $owners)" && ! has "RETRY"'
chmod g+rwx "$C/PCB/NODE1"
# The home directory closed to the sysop too: Portcull.ERR cannot take a refusal of
# PCBoard.dat, and the run's standard error names both files and why.
chown "$BBS" "$C/PCB/NODE1/PCBoard.dat"
chmod 0600 "$C/PCB/NODE1/PCBoard.dat"
chmod g-w "$C/CRON"
as "$SYSOP" -- "$ROOT/bin/portcull" 1:5
check "portcull, its log out of reach: PCBoard.dat's refusal on standard error" has \
  "portcull: Error 70: Permission denied opening file C:\PCB\NODE1\PCBoard.dat Loc = 16: No read permission (0600 $owners)"
check "portcull, its log out of reach: the log named" has \
  "portcull: C:\CRON\Portcull.ERR could not be written: failure 70, No write permission in its directory (2755 $owners)"
chmod g+w "$C/CRON"
chmod 0664 "$C/PCB/NODE1/PCBoard.dat"

# A plain layout (the BBS's user owns it all, no group bits): a reset that root runs by hand
# leaves every file the BBS user's, the activity logs it starts included, so that the BBS's
# own nightly reset goes on without a refusal.
C=$ROOT/plain
DRIVE_C=$C install_sample --nodes 2
chown -R "$BBS:$BBS" "$C"
chmod -R go-w "$C"
as root -- "$ROOT/bin/cronella" /R
check "plain layout, as root: /R arms both nodes" eval 'rc_is 0 && grep -q "Node Updated Successfully" "$C/CRON/CRONELLA.002"'
OUT=$(find "$C" ! -user "$BBS" -printf '%M %u:%g %p\n')
check "plain layout, as root: every file root made or rewrote is $BBS's" test -z "$OUT"
as "$BBS" -- "$ROOT/bin/cronella" /R
check "plain layout, as $BBS after root: /R arms both nodes, without a retry" eval \
  'rc_is 0 && no_retry && test "$(grep -c "Node Updated Successfully" "$C/CRON/CRONELLA.001")" = 2'
finish_tests
