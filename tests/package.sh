#!/bin/bash
# The Debian package, on this machine (root only: it installs into /usr): built by cpack with
# its dependencies declared, installed with dpkg, cronella /R run from /usr/bin on a sample
# installation, then removed and purged, leaving nothing behind. It refuses to touch a machine
# where cronella is installed already.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command dpkg
need_command cpack
need_command faketime
need_command systemctl
need_python
[ "$(id -u)" = 0 ] || { echo "FAIL: the package test installs into /usr: run it as root"; exit 1; }
installed() { [ "$(dpkg-query -W -f='${Status}' cronella 2>/dev/null)" = "install ok installed" ]; }
if dpkg-query -W cronella >/dev/null 2>&1; then
  echo "FAIL: a cronella package is on this machine already; this test would replace it"
  exit 1
fi
temp_root 'dpkg --purge cronella >/dev/null 2>&1; rm -f /etc/systemd/system/*.wants/cronella-*'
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

# What lives where the package installs, before and after: the two must match.
snapshot() { find /usr/bin /usr/lib/systemd /usr/share/man /usr/share/doc /usr/share/cronella \
             /etc/systemd 2>/dev/null | sort; }
before=$(snapshot)

OUT=$(dpkg -i "$DEB" 2>&1); RC=$?
check "dpkg -i installs it" rc_is 0
check "dpkg counts it as installed" installed
for f in "${files[@]}"; do
  check "installed: $f" test -e "$f"
done
for unit in /usr/lib/systemd/system/cronella-*; do
  OUT=$(systemd-analyze verify --man=no "$unit" 2>&1); RC=$?
  check "systemd-analyze verify $(basename "$unit")" test "$RC" = 0 -a -z "$OUT"
done
# Enabled as the guide says (offline: no systemd runs here), so that removal must undo it.
for unit in cronella-reset.timer cronella-bridge.service; do
  [ -f "/usr/lib/systemd/system/$unit" ] || continue
  OUT=$(systemctl --no-reload enable "$unit" 2>&1); RC=$?
  check "systemctl enable $unit" rc_is 0
done
OUT=$(ls /etc/systemd/system/*.wants/ 2>&1)
check "the timer is enabled" has cronella-reset.timer
DRIVE_C=$ROOT/c install_sample --nodes 3
DRIVE_C=$ROOT/c run_built /usr/bin/cronella '@2026-03-16 10:00:00' /R
check "/usr/bin/cronella /R ends with 0" rc_is 0
for n in 1 2 3; do
  check "node $n's EVENT.SYS is written" test -s "$ROOT/c/PCB/NODE$n/EVENT.SYS"
done
OUT=$(tr -d '\r' <"$ROOT/c/PCB/NODE1/EVENT.SYS")
check "node 1's EVENT.SYS calls its event batch file" has 'CALL C:\PCB\EVENT'

OUT=$(dpkg -r cronella 2>&1); RC=$?
check "dpkg -r removes it" rc_is 0
OUT=$(dpkg --purge cronella 2>&1); RC=$?
check "dpkg --purge purges it" rc_is 0
check "dpkg no longer knows it" bash -c '! dpkg-query -W cronella >/dev/null 2>&1'
for f in "${files[@]}"; do
  check "removed: $f" test ! -e "$f"
done
OUT=$(diff <(echo "$before") <(snapshot))
check "nothing is left behind" test -z "$OUT"
finish_tests
