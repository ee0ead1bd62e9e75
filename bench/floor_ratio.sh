#!/bin/bash
# The reset of every node against the floor of the same file work (bench_reset), RUNS times side
# by side: each run's ratio of the reset's time per node to the floor's, and their median.
# Each side runs in a process of its own on an installation of its own, and the side that goes
# first changes from run to run: the one that went second in the same process paid for the
# other's file churn, up to a third of its time, whichever side that was (ext4 without a
# journal passes over every inode freed in the last minutes each time it makes a file, and
# each side frees two per node and run).
# Usage: bench/floor_ratio.sh BENCH_RESET [NODES] [RUNS]
set -eu
bin=$(realpath "${1:?bench_reset}") nodes=${2:-999} runs=${3:-5}
# The time of one side's run (ms, per iteration): its own process.
side() {
  "$bin" --benchmark_filter="^$1/$nodes/" --benchmark_format=csv 2>/dev/null |
    awk -F, -v b="$1" 'index($1, b "/") {print $3}'
}
ratios=()
for i in $(seq 1 "$runs"); do
  if [ $((i % 2)) = 1 ]; then
    floor=$(side BM_FileWorkFloor) reset=$(side BM_ResetAllNodes) first=floor
  else
    reset=$(side BM_ResetAllNodes) floor=$(side BM_FileWorkFloor) first=reset
  fi
  ratio=$(echo "$reset / $floor" | bc -l)
  printf "run %d: floor %8.1f ms, reset %8.1f ms, ratio %.3f (%s first)\n" "$i" "$floor" "$reset" \
    "$ratio" "$first"
  ratios+=("$ratio")
done
printf '%s\n' "${ratios[@]}" | sort -g | awk '{r[NR] = $1} END {printf "median ratio %.3f over %d runs\n", r[int((NR + 1) / 2)], NR}'
