#!/bin/bash
# make demo: a sample installation of three nodes built fresh under BUILD/demo, all nodes reset
# by `cronella /R` as a BBS batch file would run it (no terminal), then what was armed and what
# `cronella --next` says will run.
set -eu
BUILD=${1:-build}
BUILD=$(cd "$BUILD" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$BUILD/demo
[ -x "$BUILD/cronella" ] || { echo "cronella is not built in $BUILD" >&2; exit 1; }

python3 "$HERE/make_sample.py" "$ROOT" --nodes 3 --help-files "$HERE/../help"
echo "Sample installation in $ROOT (drive C:), home C:\\CRON (with the help files and"
echo "Cronella.doc), nodes in C:\\PCB\\NODE1-3."
echo
echo "== cronella /R at $(date '+%H:%M on %A %m-%d-%Y') =="
rc=0
(cd "$ROOT" && CRONELLA_DRIVES="C=$ROOT" CRONELLA='C:\CRON' timeout 120 "$BUILD/cronella" /R </dev/null) || rc=$?
echo "(exit status $rc)"

for n in 1 2 3; do
  dir=$ROOT/PCB/NODE$n
  echo
  echo "== Node $n: EVENT.SYS =="
  tr -d '\r' <"$dir/EVENT.SYS" | sed 's/ *$//'
  echo "== Node $n: PCBoard.dat lines 112-116 (active, time, suspend, no uploads, slide) =="
  tr -d '\r' <"$dir/PCBoard.dat" | sed -n '112,116p' | nl -v112 -w3 -s': '
done
for log in "$ROOT"/CRON/CRONELLA.0*; do
  echo
  echo "== Activity log $(basename "$log") =="
  tr -d '\r' <"$log"
done

# What the engine will arm from now on, and whether every node agrees with its schedule.
echo
echo "== cronella --next =="
(cd "$ROOT" && CRONELLA_DRIVES="C=$ROOT" CRONELLA='C:\CRON' "$BUILD/cronella" --next </dev/null) || true

# In a terminal, the console opens on the sample installation; without one the demo ends here.
if [ -t 0 ] && [ -t 1 ]; then
  echo
  echo "== Opening the console (Escape leaves it) =="
  sleep 1
  cd "$ROOT" && CRONELLA_DRIVES="C=$ROOT" CRONELLA='C:\CRON' "$BUILD/cronella"
fi
