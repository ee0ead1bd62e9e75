#!/bin/bash
# The system calls and wall time of `cronella /R`, `--next` and `--check` on a sample
# installation of NODES nodes x EVENTS events (999 x 50), counted with strace -c: stat calls per
# node above all, which the case-insensitive path look-up spends.
# Usage: bench/stat_count.sh CRONELLA [NODES] [EVENTS]
set -eu
bin=$(realpath "${1:?cronella}") nodes=${2:-999} events=${3:-50}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/../tests/make_sample.py" "$work/c" --nodes "$nodes" --events "$events" >/dev/null
for n in $(seq 1 "$nodes"); do : >"$work/c/PCB/NODE$n/CALLER"; done
sleep 1.1  # directories just made are looked at afresh every time; settled ones are cached
cd "$work/c"
export CRONELLA_DRIVES="C=$work/c" CRONELLA='C:\CRON'
run() {
  local label=$1
  shift
  strace -c -f -o "$work/count" "$bin" "$@" </dev/null >/dev/null 2>&1 || true
  local stats total start end
  stats=$(awk '$NF == "newfstatat" {print $4}' "$work/count")
  total=$(awk '$NF == "total" {print $4}' "$work/count")
  start=$(date +%s.%N)
  "$bin" "$@" </dev/null >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  printf '%-18s %8s stat calls (%5.1f per node), %8s calls in all, %.3f s without strace\n' \
    "$label" "${stats:-0}" "$(echo "${stats:-0} / $nodes" | bc -l)" "$total" "$(echo "$end - $start" | bc -l)"
}
run "/R (first)" /R
sleep 1.1
run "/R (again)" /R
run "--next" --next
run "--next --json" --next --json
run "--check" --check
