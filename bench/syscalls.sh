#!/bin/bash
# The system calls of `cronella /R` per node, as a table: counted with strace -c on two sample
# installations (NODES and twice as many nodes, EVENTS events each, every node reset once
# before), the difference divided by NODES, so that the start-up's own calls drop out.
# With --max-stat S and --max-open O it fails when a node takes more than that: a regression
# of the file work shows.
# Usage: bench/syscalls.sh CRONELLA [NODES] [EVENTS] [--max-stat S] [--max-open O]
set -eu
bin=$(realpath "${1:?cronella}")
shift
nodes=100 events=50 max_stat="" max_open=""
positional=0
while [ $# -gt 0 ]; do
  case $1 in
    --max-stat) max_stat=$2; shift 2 ;;
    --max-open) max_open=$2; shift 2 ;;
    *) if [ $positional = 0 ]; then nodes=$1; else events=$1; fi; positional=$((positional + 1)); shift ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The calls of one /R, by name, into $work/$1.count (name count per line).
count() {
  local n=$1 root=$work/i$1
  python3 "$here/../tests/make_sample.py" "$root" --nodes "$n" --events "$events" >/dev/null
  for i in $(seq 1 "$n"); do : >"$root/PCB/NODE$i/CALLER"; done
  (cd "$root" && CRONELLA_DRIVES="C=$root" CRONELLA='C:\CRON' "$bin" /R </dev/null >/dev/null 2>&1) || true
  (cd "$root" && CRONELLA_DRIVES="C=$root" CRONELLA='C:\CRON' \
     strace -c -f -o "$work/raw$n" "$bin" /R </dev/null >/dev/null 2>&1) || true
  awk '$1 ~ /^[0-9.]+$/ && $NF != "total" {print $NF, $4}' "$work/raw$n" >"$work/$n.count"
}
count "$nodes"
count $((nodes * 2))
per_node() {  # the calls per node of the names given
  local total=0 name a b
  for name in "$@"; do
    a=$(awk -v k="$name" '$1 == k {print $2}' "$work/$nodes.count")
    b=$(awk -v k="$name" '$1 == k {print $2}' "$work/$((nodes * 2)).count")
    total=$((total + ${b:-0} - ${a:-0}))
  done
  echo "$total $nodes" | awk '{printf "%.1f", $1 / $2}'
}
stat=$(per_node newfstatat fstat stat lstat statx fstatat64)
open=$(per_node openat open)
printf '/R, %d and %d nodes x %d events, calls per node:\n' "$nodes" $((nodes * 2)) "$events"
printf '  %-12s %6s\n' "call" "count"
printf '  %-12s %6s\n' "stat family" "$stat" "open" "$open" "fcntl" "$(per_node fcntl)" \
  "getdents64" "$(per_node getdents64)" "rename" "$(per_node renameat rename renameat2)" \
  "fsync" "$(per_node fsync fdatasync)" "read" "$(per_node read pread64)" \
  "write" "$(per_node write pwrite64)" "close" "$(per_node close)"
fail=0
if [ -n "$max_stat" ] && awk -v a="$stat" -v m="$max_stat" 'BEGIN {exit !(a > m)}'; then
  echo "more than $max_stat stat calls per node" >&2; fail=1
fi
if [ -n "$max_open" ] && awk -v a="$open" -v m="$max_open" 'BEGIN {exit !(a > m)}'; then
  echo "more than $max_open opens per node" >&2; fail=1
fi
exit $fail
