#!/usr/bin/env bash
# Runs bench/rtnl/rtnl_stall_bench in a namespace of its own (loopback, 100 ifb links that are
# down, and VETHS veth pairs that are up, 11 unless given: links whose driver tells a speed)
# while other namespaces of LINKS ifb links each (4000 unless given) are built and torn down,
# ROUNDS times (2 unless given), and first with the system quiet, for comparison.
# Usage: bench/rtnl/run_rtnl_stall_bench.sh [path/to/rtnl_stall_bench] [LINKS] [ROUNDS] [VETHS]
set -euo pipefail
bench="${1:-$(dirname "$0")/../../build/bench/rtnl/rtnl_stall_bench}"
links="${2:-4000}"
rounds="${3:-2}"
veths="${4:-11}"
[ "$(id -u)" -eq 0 ] || { echo "needs root for ip netns" >&2; exit 1; }
command -v ip >/dev/null || { echo "needs ip (iproute2)" >&2; exit 1; }

meter="tidewatch-rtnl-bench-$$"
churn="tidewatch-rtnl-churn-$$"
cleanup() {
  ip netns del "$meter" 2>/dev/null || true
  ip netns del "$churn" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

ip netns add "$meter"
{
  echo "link set lo up"
  for ((i = 0; i < 100; i++)); do echo "link add mifb$i type ifb"; done
  # Both ends here and up, so that each has a carrier and a speed to be asked for.
  for ((i = 0; i < veths; i++)); do
    echo "link add mveth$i type veth peer name mvpeer$i"
    echo "link set mveth$i up"
    echo "link set mvpeer$i up"
  done
} | ip -n "$meter" -batch -
echo "$((2 * veths)) veth links up beside 100 ifb links that are down"

echo "quiet:"
ip netns exec "$meter" "$bench" 10

# Each round builds the namespace first, then tears it down while the reader runs; the kernel
# takes its links down on its own work queue after `ip netns del` returns, holding rtnl.
buildChurn() {
  ip netns add "$churn"
  for ((i = 0; i < links; i++)); do echo "link add cifb$i type ifb"; done | ip -n "$churn" -batch -
}
buildChurn
echo "while $rounds namespaces of $links ifb links are torn down:"
ip netns exec "$meter" "$bench" $((rounds * 15)) &
reader=$!
for ((round = 0; round < rounds; round++)); do
  sleep 3
  start=$(date +%s.%N)
  ip netns del "$churn"
  # The namespace is gone once its name can be taken again and a new one built under it.
  sleep 8
  if ((round + 1 < rounds)); then buildChurn; fi
  echo "  round $round: $(echo "$(date +%s.%N) - $start" | bc) s" >&2
done
wait "$reader"
