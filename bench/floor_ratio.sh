#!/bin/bash
# The reset of every node against the floor of the same file work (bench_reset), RUNS times side
# by side: each run's ratio of the reset's time per node to the floor's, and their median.
# Usage: bench/floor_ratio.sh BENCH_RESET [NODES] [RUNS]
set -eu
bin=$(realpath "${1:?bench_reset}") nodes=${2:-999} runs=${3:-5}
ratios=()
for i in $(seq 1 "$runs"); do
  out=$("$bin" --benchmark_filter="/$nodes/" --benchmark_format=csv 2>/dev/null)
  floor=$(echo "$out" | awk -F, '/BM_FileWorkFloor/ {print $3}')
  reset=$(echo "$out" | awk -F, '/BM_ResetAllNodes/ {print $3}')
  ratio=$(echo "$reset / $floor" | bc -l)
  printf "run %d: floor %8.1f ms, reset %8.1f ms, ratio %.3f\n" "$i" "$floor" "$reset" "$ratio"
  ratios+=("$ratio")
done
printf '%s\n' "${ratios[@]}" | sort -g | awk '{r[NR] = $1} END {printf "median ratio %.3f over %d runs\n", r[int((NR + 1) / 2)], NR}'
