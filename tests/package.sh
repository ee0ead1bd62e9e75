#!/bin/bash
# The Debian package, on this machine (root only: it installs into /usr): built by cpack with
# its dependencies declared, clean for lintian, installed with dpkg (creating the user bbs),
# cronella /R run from /usr/bin on a sample installation, the bridge run by the init script of
# hosts without systemd, upgraded in place (the settings kept, a running bridge restarted),
# then removed (the bridge stopped) and purged, leaving nothing behind but the bbs user. It
# refuses to touch a machine where cronella is installed already.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command dpkg
need_command cpack
need_command faketime
need_command systemctl
need_command lintian "(Debian package lintian)"
need_command logrotate "(Debian package logrotate)"
need_python
[ "$(id -u)" = 0 ] || { echo "FAIL: the package test installs into /usr: run it as root"; exit 1; }
installed() { [ "$(dpkg-query -W -f='${Status}' cronella 2>/dev/null)" = "install ok installed" ]; }
if dpkg-query -W cronella >/dev/null 2>&1; then
  echo "FAIL: a cronella package is on this machine already; this test would replace it"
  exit 1
fi
# The package makes the user bbs and a purge keeps it; this test removes it when it made it.
made_bbs=1
getent passwd bbs >/dev/null && made_bbs=0
cleanup() {
  start-stop-daemon --stop --quiet --retry TERM/10/KILL/2 --remove-pidfile \
    --pidfile /run/cronella-bridge.pid --name cronella-bridge >/dev/null 2>&1
  dpkg --purge cronella >/dev/null 2>&1
  rm -f /etc/systemd/system/*.wants/cronella-*
  if ((made_bbs)) && getent passwd bbs >/dev/null; then userdel bbs; groupdel bbs 2>/dev/null; fi
}
temp_root cleanup
chmod 755 "$ROOT"
OUT= RC=0

OUT=$(cd "$BUILD" && rm -f cronella_*.deb && cpack -G DEB 2>&1); RC=$?
check "cpack -G DEB builds the package" rc_is 0
DEB=$(ls "$BUILD"/cronella_*.deb 2>/dev/null | head -1)
[ -f "$DEB" ] || { echo "FAIL: no package in $BUILD"; exit 1; }
field() { dpkg-deb -f "$DEB" "$1"; }
OUT=$(field Depends)
for dep in libc6 libncursesw6 libstdc++6; do
  check "the package depends on $dep" has "$dep"
done
OUT=$(field Version)
check "the package version is the programs' version" test "$OUT" = "$("$CRONELLA_BIN" --version | cut -d' ' -f2)"
mapfile -t files < <(dpkg-deb -c "$DEB" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$')
check "the package holds the programs" test -n "$(printf '%s\n' "${files[@]}" | grep -x /usr/bin/cronella)"

# Debian's policy as lintian reads it: no error and no warning (information tags left are
# overridden in the package, each with its reason).
OUT=$(lintian -I --fail-on error,warning "$DEB" 2>&1 | grep -v 'running with root privileges'); RC=$?
check "lintian finds no error and no warning" eval '! grep -qE "^[EW]: " <<<"$OUT"'
# Information tags too: Debian's hardening flags (bindnow, fortify), binaries stripped as dh_strip
# does, no tag left that the package does not override with its reason.
check "lintian has nothing to say, not even for information" test -z "$OUT"
OUT=$(dpkg-deb -f "$DEB" Description)
check "the description is wrapped at 80 columns" eval '[ -z "$(awk "length > 80" <<<"$OUT")" ]'
check "the description has a long part" test "$(wc -l <<<"$OUT")" -ge 5
mapfile -t programs < <(printf '%s\n' "${files[@]}" | grep '^/usr/bin/')
OUT=$(mkdir -p "$ROOT/deb" && dpkg-deb -x "$DEB" "$ROOT/deb" && cd "$ROOT/deb" &&
      for p in "${programs[@]}"; do file ".$p"; done 2>&1)
check "the programs are stripped" eval '! grep -q "not stripped" <<<"$OUT"'
sizes=$(cd "$ROOT/deb" && stat -c '%n %s' "${programs[@]/#/.}")
echo "package size: $(stat -c %s "$DEB") bytes; installed programs:" $sizes

# What lives where the package installs, before and after: the two must match.
snapshot() { find /usr/bin /usr/lib/systemd /usr/share/man /usr/share/doc /usr/share/cronella \
             /etc/systemd /etc/default /etc/init.d /etc/logrotate.d /etc/rc?.d /var/log/cronella \
             2>/dev/null | sort; }
before=$(snapshot)

OUT=$(dpkg -i "$DEB" 2>&1); RC=$?
check "dpkg -i installs it" rc_is 0
check "dpkg counts it as installed" installed
for f in "${files[@]}"; do
  check "installed: $f" test -e "$f"
done
OUT=$(getent passwd bbs)
check "the package made the user bbs (or found it)" has "bbs:"
check "the user bbs has its own group" test "$(id -gn bbs 2>&1)" = bbs
OUT=$(dpkg-query -W -f='${Conffiles}' cronella)
for f in /etc/default/cronella /etc/init.d/cronella-bridge /etc/logrotate.d/cronella-bridge; do
  check "$f is a conffile" has " $f "
done
OUT=$(logrotate -d /etc/logrotate.d/cronella-bridge 2>&1); RC=$?
check "logrotate takes the bridge's log file" eval 'rc_is 0 && ! grep -qi error <<<"$OUT"'
for unit in /usr/lib/systemd/system/cronella-*; do
  OUT=$(systemd-analyze verify --man=no "$unit" 2>&1); RC=$?
  check "systemd-analyze verify $(basename "$unit")" test "$RC" = 0 -a -z "$OUT"
done
# Enabled as the guide says (offline: no systemd runs here), so that removal must undo it.
for unit in cronella-rearm.timer cronella-bridge.service; do
  [ -f "/usr/lib/systemd/system/$unit" ] || continue
  OUT=$(systemctl --no-reload enable "$unit" 2>&1); RC=$?
  check "systemctl enable $unit" rc_is 0
done
OUT=$(ls /etc/systemd/system/*.wants/ 2>&1)
check "the timer is enabled" has cronella-rearm.timer
DRIVE_C=$ROOT/c install_sample --nodes 3
DRIVE_C=$ROOT/c run_built /usr/bin/cronella '@2026-03-16 10:00:00' /R
check "/usr/bin/cronella /R ends with 0" rc_is 0
for n in 1 2 3; do
  check "node $n's EVENT.SYS is written" test -s "$ROOT/c/PCB/NODE$n/EVENT.SYS"
done
OUT=$(tr -d '\r' <"$ROOT/c/PCB/NODE1/EVENT.SYS")
check "node 1's EVENT.SYS calls its event batch file" has 'CALL C:\PCB\EVENT'


# Without systemd: the init script runs the bridge as bbs with the settings the sysop edited.
C=$ROOT/c
mkdir -p "$C/CRBRIDGE/N1"
chown -R bbs:bbs "$C"
sed -i "s|/srv/bbs/c|$C|g" /etc/default/cronella
bridge_pid() { cat /run/cronella-bridge.pid 2>/dev/null; }
OUT=$(/etc/init.d/cronella-bridge start 2>&1); RC=$?
check "the init script starts the bridge" rc_is 0
sleep 0.5
pid=$(bridge_pid)
OUT=$(ps -o user=,comm= -p "${pid:-0}" 2>&1)
check "the bridge runs as bbs" eval '[ "$(echo $OUT)" = "bbs cronella-bridge" ]'
OUT=$(/etc/init.d/cronella-bridge status 2>&1); RC=$?
check "the init script's status finds it running" rc_is 0
OUT=$(stat -c '%U' /var/log/cronella/bridge.log 2>&1)
check "the bridge's log belongs to bbs" test "$OUT" = bbs
OUT=$(/etc/init.d/cronella-bridge try-restart 2>&1); RC=$?
check "try-restart restarts a running bridge" eval 'rc_is 0 && [ "$(bridge_pid)" != "$pid" ] && kill -0 "$(bridge_pid)"'
OUT=$(logrotate -f -s "$ROOT/logrotate.state" /etc/logrotate.d/cronella-bridge 2>&1); RC=$?
/etc/init.d/cronella-bridge stop >/dev/null 2>&1
check "a rotation hands the log over: the bridge writes on in the new file, the old one kept" eval \
  'rc_is 0 && grep -q "serving" /var/log/cronella/bridge.log.1 && grep -q " stopped$" /var/log/cronella/bridge.log'
OUT=$(stat -c '%U:%G %a' /var/log/cronella /var/log/cronella/bridge.log /var/log/cronella/bridge.log.1 | sort -u)
check "the log directory and both logs belong to bbs:bbs, the group the guide names" eval \
  '[ "$(echo $OUT)" = "bbs:bbs 640 bbs:bbs 750" ]'

# A start returns once the bridge serves: right after it the pidfile names the bridge itself,
# and a stop right after a start leaves nothing running (200 quick pairs); then 20 restarts.
# The pairs run under a shell that adopts the bridges as an init would and reaps each at once:
# this machine's process 1 reaps orphans only every few seconds, and start-stop-daemon waits
# for the exited bridge's entry to go (2 s a pair instead of milliseconds).
cat >"$ROOT/pairs.sh" <<'PAIRS'
untracked=0
for i in $(seq 1 200); do
  /etc/init.d/cronella-bridge start >/dev/null 2>&1
  [ "$(cat "/proc/$(cat /run/cronella-bridge.pid 2>/dev/null)/comm" 2>/dev/null)" = cronella-bridge ] ||
    untracked=$((untracked + 1))
  /etc/init.d/cronella-bridge stop >/dev/null 2>&1
done
left=$(pgrep -u bbs -x cronella-bridge | wc -l)
[ -e /run/cronella-bridge.pid ] && left="$left and a pidfile"
echo "$untracked untracked, $left left"
/etc/init.d/cronella-bridge start >/dev/null 2>&1
for i in $(seq 1 20); do /etc/init.d/cronella-bridge restart >/dev/null 2>&1; done
PAIRS
start=$SECONDS
OUT=$("$PY" -c 'import ctypes, os, sys
ctypes.CDLL(None).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
os.execvp("bash", ["bash", sys.argv[1]])' "$ROOT/pairs.sh")
echo "    (200 start/stop pairs and 20 restarts: $((SECONDS - start)) s)"
check "200 quick start/stop pairs: each start's pidfile names the bridge, and none is left running" \
  test "$OUT" = "0 untracked, 0 left"
check "then 20 quick restarts leave one bridge, the one the pidfile names" eval \
  '[ "$(pgrep -u bbs -x cronella-bridge)" = "$(bridge_pid)" ]'
/etc/init.d/cronella-bridge stop >/dev/null 2>&1
cp /etc/default/cronella "$ROOT/default"
sed -i "s|^CRONELLA_SPOOL=.*|CRONELLA_SPOOL='$C/NOSUCH'|" /etc/default/cronella
OUT=$(/etc/init.d/cronella-bridge start 2>&1); RC=$?
check "start fails for a bridge that ends at once (no spool), with the log's reason" eval \
  '! rc_is 0 && has "NOSUCH" && ! pgrep -u bbs -x cronella-bridge >/dev/null && [ ! -e /run/cronella-bridge.pid ]'
cp "$ROOT/default" /etc/default/cronella
# Started by hand while the script is not enabled (the package leaves it disabled).
OUT=$(/etc/init.d/cronella-bridge start 2>&1); RC=$?
check "the bridge starts again" rc_is 0

# An upgrade in place: the edited settings stay, a running bridge is restarted on the new
# binary. This machine's policy-rc.d may forbid the maintainer scripts to touch services
# (containers do): then the request itself is what can be checked.
pid=$(bridge_pid)
policy_denies=0
[ -x /usr/sbin/policy-rc.d ] && { /usr/sbin/policy-rc.d cronella-bridge restart >/dev/null 2>&1; [ $? = 101 ]; } && policy_denies=1
OUT=$(dpkg -i "$DEB" 2>&1); RC=$?
check "dpkg -i upgrades it in place" rc_is 0
check "the upgrade keeps the edited settings" grep -q "$C/CRBRIDGE" /etc/default/cronella
if ((policy_denies)); then
  check "the upgrade asks for a restart of the running bridge, enabled or not" has "force-reload"
  /etc/init.d/cronella-bridge restart >/dev/null 2>&1
else
  check "the upgrade restarts the running bridge" eval '[ "$(bridge_pid)" != "$pid" ] && kill -0 "$(bridge_pid)"'
fi

pid=$(bridge_pid)
OUT=$(dpkg -r cronella 2>&1); RC=$?
check "dpkg -r removes it" rc_is 0
if ((policy_denies)); then
  check "the removal asks for the bridge to stop" has "of stop"
  pid=$(bridge_pid)
  OUT=$(/etc/init.d/cronella-bridge status 2>&1); RC=$?
  check "after the removal, status still finds the bridge left running" eval 'rc_is 0 && has "is running"'
  OUT=$(/etc/init.d/cronella-bridge stop 2>&1); RC=$?
  check "after the removal, stop still stops it, and says so" eval \
    'rc_is 0 && has "Stopping" && ! kill -0 "$pid" 2>/dev/null'
else
  check "the removal stops the bridge" eval '! kill -0 "$pid" 2>/dev/null'
fi
OUT=$(/etc/init.d/cronella-bridge status 2>&1); RC=$?
check "after the removal, status says that it is not running (3)" eval 'rc_is 3 && has "not running"'
OUT=$(/etc/init.d/cronella-bridge start 2>&1); RC=$?
check "after the removal, start says that it is not installed (5)" eval 'rc_is 5 && has "not installed"'
OUT=$(dpkg --purge cronella 2>&1); RC=$?
check "dpkg --purge purges it" rc_is 0
check "dpkg no longer knows it" bash -c '! dpkg-query -W cronella >/dev/null 2>&1'
for f in "${files[@]}"; do
  check "removed: $f" test ! -e "$f"
done
OUT=$(diff <(echo "$before") <(snapshot))
check "nothing is left behind" test -z "$OUT"
check "the purge removes /etc/default/cronella" test ! -e /etc/default/cronella
check "the purge keeps the user bbs" eval "getent passwd bbs >/dev/null"
finish_tests
