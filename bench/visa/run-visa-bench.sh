#!/bin/sh
# Runs the VISA throughput benchmark in a network namespace of its own when one can be made,
# so that the simulator can answer the portmapper on port 111 and every VXI-11 client
# (pyvisa-py included) reaches it the standard way; otherwise runs it as it is.
bench=$(dirname "$0")/../../build/bin/vantrelvisa-bench
[ -n "$1" ] && bench=$1 && shift
if unshare -rn true 2>/dev/null; then
    exec unshare -rn sh -c 'ip link set lo up && exec "$@"' bench "$bench" --portmapper "$@"
fi
exec "$bench" "$@"
