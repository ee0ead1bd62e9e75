#!/bin/bash
# The check-and-write lock as a sysop meets it.
# 1. A plain installation (no group layout: the BBS's user owns every file, 0644, directories
#    0755) where root ran the reset first: the lock files root made are the BBS user's, and
#    the BBS user's own reset takes them at once, with no retry. A lock file left unwritable
#    to that user (root's, 0644) is made again.
# 2. A console (tmux, 80 x 25, faketime x20) whose save meets a holder that never lets go: the
#    retry window names the lock file and what holds it, 40 retries 5 seconds apart (10 s at
#    x20, not twice that), then the dialog comes back as typed, and Save goes through once
#    the holder has gone.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command tmux
need_command faketime
need_command setpriv "(Debian package util-linux)"
need_command useradd "(Debian package passwd)"
need_python
[ "$(id -u)" = 0 ] || { echo "FAIL: the test makes a user: run it as root (make test does)"; exit 1; }

SUFFIX=$(tr -dc a-z0-9 </dev/urandom | head -c 6)
BBS=crlk$SUFFIX
HOLDER=
cleanup() {
  [ -z "$HOLDER" ] || kill "$HOLDER" 2>/dev/null
  T kill-server 2>/dev/null
  userdel "$BBS" 2>/dev/null
  groupdel "$BBS" 2>/dev/null
  return 0
}
temp_root cleanup
useradd -M -U -s /usr/sbin/nologin "$BBS" || { echo "FAIL: cannot make the test user"; exit 1; }
chmod 755 "$ROOT"
mkdir "$ROOT/bin"
cp "$CRONELLA_BIN" "$ROOT/bin/"
C=$ROOT/c
DRIVE_C=$C install_sample --nodes 2
chown -R "$BBS:$BBS" "$C"
chmod -R u=rwX,go=rX "$C"

SANITIZERS=()
for v in ASAN_OPTIONS UBSAN_OPTIONS; do [ -n "${!v-}" ] && SANITIZERS+=("$v=${!v}"); done
# bbs_reset: /R as the BBS's user, at x50 (40 retries would take 4 s and show in the log).
bbs_reset() {
  local start=$SECONDS
  OUT=$(cd "$C" && as_user "$BBS" timeout 60 env -i PATH=/usr/bin:/bin CRONELLA='C:\CRON' \
        CRONELLA_DRIVES="C=$C" "${SANITIZERS[@]}" faketime -f '@2026-03-15 03:10:00 x50' \
        "$ROOT/bin/cronella" /R </dev/null 2>&1)
  RC=$?
  SECS=$((SECONDS - start))
}
no_retry() {
  local errs
  errs=$(find "$C" -iname cronella.err)
  [ -z "$errs" ] && ! has "ReTry" && ((SECS < 3)) ||
    { OUT+=$'\n'"error logs: $errs; $SECS s"$'\n'"$(cat $errs 2>/dev/null)"; return 1; }
}
owner_of() { stat -c '%U %a' "$(find "$C/$1" -maxdepth 1 -iname "$2")"; }

# The BBS's user has run the nodes so far; the lock files go, as after an upgrade from a
# version that named them otherwise. Then root runs the reset.
bbs_reset
check "the BBS user's first /R" rc_is 0
find "$C" -iname 'cronella.lk?' -delete
DRIVE_C=$C run_cronella '@2026-03-15 03:10:00' /R
check "root's /R arms the nodes" rc_is 0
check "root's lock file of Cronella.dat is the BBS user's" test "$(owner_of PCB/NODE1 cronella.lkd)" = "$BBS 644"
check "root's lock file of Cronella.cfg is the BBS user's" test "$(owner_of CRON cronella.lkc)" = "$BBS 644"
bbs_reset
check "the BBS user's /R after root's" eval 'rc_is 0 && grep -q "Node Updated Successfully" "$C/CRON/CRONELLA.002"'
check "the BBS user's /R takes the locks with no retry" no_retry
# A lock file root made unwritable to the BBS's user.
lock=$(find "$C/PCB/NODE2" -maxdepth 1 -iname cronella.lkd)
chown root:root "$lock"
chmod 644 "$lock"
bbs_reset
check "a root-owned 0644 lock file: the BBS user's /R goes through" eval 'rc_is 0 && no_retry'
check "... and the lock file is the BBS user's now" test "$(owner_of PCB/NODE2 cronella.lkd)" = "$BBS 644"

# The stuck holder: another program holds node 1's lock and never lets go.
lock=$(find "$C/PCB/NODE1" -maxdepth 1 -iname cronella.lkd)
"$PY" -c '
import fcntl, sys, time
f = open(sys.argv[1], "r+")
fcntl.lockf(f, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(600)
' "$lock" >"$ROOT/holder.out" &
HOLDER=$!
for _ in $(seq 50); do grep -q held "$ROOT/holder.out" && break; sleep 0.1; done
T new-session -d -x 80 -y 25 -s app -e LANG=C.UTF-8 \
  "cd $C && env TERM=xterm-256color CRONELLA_DRIVES='C=$C' CRONELLA='C:\\CRON' faketime -f '@2026-03-15 03:10:00 x20' $CRONELLA_BIN; exec sleep 600"
CURRENT=app
keys() { T send-keys -t app "$@"; }
step() { wait_for "$1" || { fail "screen shows: $1"; return 1; }; shift; [ $# = 0 ] || keys "$@"; }
tabs() { local i; for ((i = 0; i < $1; i++)); do keys Tab; done; }
step "[ESC] Exit" 2 &&
  step "Select Node" Enter &&
  step "Event Information For Node 1" Tab Enter &&
  step "Node 1 Events" Enter &&
  step " Edit Event " BSpace BSpace BSpace BSpace BSpace &&
  keys -l 04:45 && tabs 13 && keys Enter &&
  step "Save Changes?" Enter &&
  step "Lock held by another writer :" &&
  { screen | grep -qF 'C:\PCB\NODE1\Cronella.lkd' || fail "the retry window names the lock file"; }
start=$SECONDS
wait_for "could not be written" 40 || fail "the notice of the save given up"
took=$((SECONDS - start))
((took >= 5 && took <= 20)) || fail "40 retries 5 s apart take 10 s at x20, not $took s"
screen | grep -qF 'Lock held by another writer: C:\PCB\NODE1\Cronella.lkd' || fail "the notice says why"
kill "$HOLDER"
wait "$HOLDER" 2>/dev/null
HOLDER=
keys Enter
wait_for " Edit Event " && screen | grep -qF "04:45" || fail "the dialog comes back as typed"
tabs 13 && keys Enter && step "Save Changes?" Enter && wait_for "Select Node" 20 ||
  fail "saved once the holder has gone"
OUT=$(tr -d '\r' <"$C/PCB/NODE1/Cronella.dat") RC=0
check "the event as typed is in Cronella.dat" has "04:45"
OUT=$(tr -d '\r' <"$C/PCB/NODE1/CRONELLA.ERR" 2>/dev/null) RC=0
check "CRONELLA.ERR names the lock file and what holds it" has $'  Lock held by another writer :\n  C:\\PCB\\NODE1\\Cronella.lkd'
check "CRONELLA.ERR logs each retry once, 40 of them" eval \
  '[ "$(grep -c "ReTry #" <<<"$OUT")" = 40 ] && [ "$(grep -c "ReTry #2 " <<<"$OUT")" = 1 ] && has "Tried 40 Times.  Aborting."'
((FAILED == 0)) && echo "ok: the console's save against a holder that never lets go" || failures=$((failures + 1))
finish_tests
