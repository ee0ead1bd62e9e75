#!/bin/bash
# make install and make uninstall: the tree under DESTDIR and PREFIX with the same modes under
# any umask, the units and the init script naming the installed programs, the units' confinement
# as systemd scores it, cronella /R from the installed path on a sample installation, and an
# uninstall that leaves nothing of ours behind (and everything else alone), also from a clone
# that was never built.
source "$(dirname "$0")/lib.sh" "$@"
need_built CRONELLA_BIN cronella
need_command systemd-analyze "(Debian package systemd)"
need_python
temp_root
SRC=$TESTS/..
OUT= RC=0

# install DESTDIR PREFIX: what `make install` runs.
install_to() { OUT=$(DESTDIR=$1 cmake --install "$BUILD" --prefix "$2" 2>&1); RC=$?; rc_is 0; }
uninstall_from() { OUT=$(bash "$SRC/tools/uninstall.sh" "$BUILD" "$2" "$1" 2>&1); RC=$?; rc_is 0; }
present() { [ -f "$1" ] || { OUT="missing: $1"; return 1; }; }
# verified UNIT: systemd finds nothing wrong or unknown in UNIT (its programs must exist).
verified() { OUT=$(systemd-analyze verify --man=no "$1" 2>&1); RC=$?; rc_is 0 && [ -z "$OUT" ]; }
execs() { OUT=$(grep '^ExecStart=' "$1"); grep -qx "ExecStart=$2" <<<"$OUT"; }

# The tree a sysop gets, relative to the prefix.
expected=(bin/cronella bin/portcull share/man/man1/cronella.1 share/man/man1/portcull.1
          share/doc/cronella/guide.md share/doc/cronella/copyright
          lib/systemd/system/cronella-rearm.service lib/systemd/system/cronella-rearm.timer
          share/cronella/etc/default/cronella share/cronella/etc/init.d/cronella-bridge
          share/cronella/etc/logrotate.d/cronella-bridge share/cronella/install_manifest.txt)
if [ -e "$BUILD/cronella-bridge" ]; then
  expected+=(bin/cronella-bridge share/cronella/dos/CRONELLA.COM share/cronella/dos/PORTCULL.COM
             share/man/man8/cronella-bridge.8 lib/systemd/system/cronella-bridge.service)
fi
[ -d "$SRC/help" ] && for f in "$SRC"/help/*; do expected+=("share/cronella/help/$(basename "$f")"); done

DEST=$ROOT/dest
mkdir -p "$DEST/usr/local/bin" "$DEST/usr/local/share/doc"
echo "not ours" >"$DEST/usr/local/bin/other"
check "install with DESTDIR and PREFIX" install_to "$DEST" /usr/local
for f in "${expected[@]}"; do
  check "installed: $f" present "$DEST/usr/local/$f"
done
check "the programs are executable" test -x "$DEST/usr/local/bin/cronella" -a -x "$DEST/usr/local/bin/portcull"
check "nothing is installed outside the prefix" test "$(ls "$DEST")" = usr -a "$(ls "$DEST/usr")" = local
check "the re-arming service runs the installed cronella" \
  execs "$DEST/usr/local/lib/systemd/system/cronella-rearm.service" "/usr/local/bin/cronella --rearm"

check "the init script runs the installed bridge" \
  grep -qx "DAEMON=/usr/local/bin/cronella-bridge" "$DEST/usr/local/share/cronella/etc/init.d/cronella-bridge"
OUT=$(sed "s|^|$DEST|" "$DEST/usr/local/share/cronella/install_manifest.txt" | sort)
check "the manifest lists every installed file" \
  test "$OUT" = "$(find "$DEST/usr/local" -type f ! -name other | sort)"

# A clone that was never built: uninstall from the installed manifest.
check "uninstall from the same DESTDIR and PREFIX, with no build" \
  eval 'OUT=$(bash "$SRC/tools/uninstall.sh" "$ROOT/never-built" /usr/local "$DEST" 2>&1); RC=$?; rc_is 0'
OUT=$(cd "$DEST" && find . -type f)
check "uninstall leaves only the file that is not ours" test "$OUT" = ./usr/local/bin/other
check "uninstall removes our folders" test ! -e "$DEST/usr/local/share/doc/cronella"
check "uninstall keeps the folders it did not make" test -d "$DEST/usr/local/share/doc"

# Nothing installed and nothing built: uninstall says what to run, and removes nothing.
OUT=$(bash "$SRC/tools/uninstall.sh" "$ROOT/never-built" /usr/local "$DEST" 2>&1); RC=$?
check "uninstall with neither manifest nor build fails" rc_is 1
check "uninstall with neither manifest nor build says what to run" has "Run 'make build'"
check "uninstall with neither manifest nor build leaves the rest" test -f "$DEST/usr/local/bin/other"

# An installed build, no manifest (an older installation): listed from the build.
check "install again" install_to "$DEST" /usr/local
rm "$DEST/usr/local/share/cronella/install_manifest.txt"
check "uninstall from the build when the manifest is gone" uninstall_from "$DEST" /usr/local
OUT=$(cd "$DEST" && find . -type f)
check "that uninstall too leaves only the file that is not ours" test "$OUT" = ./usr/local/bin/other

# Under umask 000 the modes are those of a umask 022 installation: 0755 folders and programs,
# 0644 files (the help files and the manual pages among them).
UMASKED=$ROOT/umask
OUT=$( (umask 000; DESTDIR=$UMASKED cmake --install "$BUILD" --prefix /usr/local) 2>&1); RC=$?
check "install under umask 000" rc_is 0
OUT=$(cd "$UMASKED" && find . -mindepth 1 -type d ! -perm 0755 -printf '%m %p\n')
check "every installed folder is 0755 under umask 000" test -z "$OUT"
OUT=$(cd "$UMASKED" && find . -type f ! -perm 0644 ! -perm 0755 -printf '%m %p\n')
check "every installed file is 0644 or 0755 under umask 000" test -z "$OUT"
programs=(./bin/cronella ./bin/portcull ./share/cronella/etc/init.d/cronella-bridge)
[ -e "$BUILD/cronella-bridge" ] && programs+=(./bin/cronella-bridge)
OUT=$(cd "$UMASKED/usr/local" && find . -type f -perm 0755 | sort)
check "the programs and the init script are the 0755 files" \
  test "$OUT" = "$(printf '%s\n' "${programs[@]}" | sort)"

# Another prefix, no DESTDIR: the programs run from there and the units check out with systemd.
PREFIX=$ROOT/opt/cronella
check "install to another prefix" install_to "" "$PREFIX"
for unit in "$PREFIX"/lib/systemd/system/*; do
  name=$(basename "$unit")
  if [[ $name == *.service ]]; then
    check "$name runs the installed program" grep -q "^ExecStart=$PREFIX/bin/cronella" "$unit"
  fi
  check "systemd-analyze verify $name" verified "$unit"
  if [[ $name == *.service ]]; then
    # Confined to what the programs need: systemd's exposure score at most 4.9 ("OK").
    OUT=$(systemd-analyze security --offline=true "$unit" 2>&1); RC=$?
    score=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$OUT")
    echo "$name: exposure $score"
    check "$name scores 4.9 or less with systemd-analyze security" \
      awk -v s="$score" 'BEGIN { exit !(s != "" && s <= 4.9) }'
  fi
done
OUT=$("$PREFIX/bin/cronella" --version); RC=$?
check "the installed cronella answers --version" has "cronella $(project_version)"
OUT=$("$PREFIX/bin/portcull" --version); RC=$?
check "the installed portcull answers --version" has "portcull 1.3a"
DRIVE_C=$ROOT/c install_sample --nodes 3
DRIVE_C=$ROOT/c run_built "$PREFIX/bin/cronella" '@2026-03-16 10:00:00' /R
check "the installed cronella /R ends with 0" rc_is 0
for n in 1 2 3; do
  check "node $n's EVENT.SYS is written" test -s "$ROOT/c/PCB/NODE$n/EVENT.SYS"
done
check "uninstall from the other prefix" uninstall_from "" "$PREFIX"
OUT=$(find "$ROOT/opt" -type f)
check "nothing is left in the other prefix" test -z "$OUT"
finish_tests
