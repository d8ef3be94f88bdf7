#!/usr/bin/env bash
# Runs the snapshot benchmark on tables of 1, 10, 100, 1000 and 4000 interfaces, each built in a
# fresh network namespace: loopback plus veth pairs that are up (so every one has a carrier and
# a speed to ask for), and one ifb link when the count is even. With --ifb the table is loopback
# and ifb links that are down, as in the window benchmark; --paced SECONDS measures the CPU of
# reads at the meter's pace instead (see snapshot_bench.cpp).
# Usage: bench/run_snapshot_bench.sh [--ifb] [--paced SECONDS] [path/to/snapshot_bench] [counts...]
set -euo pipefail
ifb=0
benchArgs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --ifb) ifb=1; shift ;;
    --paced) benchArgs=(--paced "$2"); shift 2 ;;
    *) break ;;
  esac
done
bench="${1:-$(dirname "$0")/../build/bench/snapshot_bench}"
shift || true
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(1 10 100 1000 4000)
[ "$(id -u)" -eq 0 ] || { echo "needs root for ip netns" >&2; exit 1; }

ns=""
cleanup() { [ -n "$ns" ] && ip netns del "$ns" 2>/dev/null || true; }
trap cleanup EXIT INT TERM

for count in "${counts[@]}"; do
  ns="tidewatch-netlink-bench-$$-$count"
  ip netns add "$ns"
  {
    echo "link set lo up"
    others=$((count - 1))
    if ((ifb)); then
      for ((i = 0; i < others; i++)); do
        echo "link add bifb$i type ifb"
      done
      others=0
    fi
    for ((i = 0; i < others / 2; i++)); do
      echo "link add bva$i type veth peer name bvb$i"
      echo "link set bva$i up"
      echo "link set bvb$i up"
    done
    if ((others % 2 == 1)); then
      echo "link add bifb0 type ifb"
      echo "link set bifb0 up"
    fi
  } | ip -n "$ns" -batch -
  ip netns exec "$ns" "$bench" "${benchArgs[@]}"
  ip netns del "$ns"
  ns=""
done
