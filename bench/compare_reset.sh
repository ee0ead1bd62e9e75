#!/bin/bash
# Runs two builds of cronella on copies of one sample installation at the same fixed time
# (/R, then /N1 and the stamps) and compares every file they leave, byte for byte.
# Usage: bench/compare_reset.sh OLD_CRONELLA NEW_CRONELLA [NODES] [EVENTS]
set -u
old=$(realpath "${1:?old cronella}") new=$(realpath "${2:?new cronella}") nodes=${3:-100} events=${4:-50}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/../tests/make_sample.py" "$work/base" --nodes "$nodes" --events "$events" >/dev/null
for n in $(seq 1 "$nodes"); do : >"$work/base/PCB/NODE$n/CALLER"; done
for side in old new; do
  cp -a "$work/base" "$work/$side"
  bin=$old
  [ $side = new ] && bin=$new
  for args in /R /N1 /START:1 /END:1 /R; do
    (cd "$work/$side" && CRONELLA_DRIVES="C=$work/$side" CRONELLA='C:\CRON' \
       faketime '2026-03-15 03:10:00' "$bin" $args </dev/null >/dev/null 2>&1)
  done
done
if diff -r "$work/old" "$work/new" >"$work/diff"; then
  echo "identical: $(find "$work/new" -type f | wc -l) files of $nodes nodes x $events events"
else
  echo "DIFFERENT:"; cat "$work/diff"; exit 1
fi
