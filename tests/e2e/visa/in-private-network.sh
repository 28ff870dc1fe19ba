#!/bin/sh
# Runs a command in a network namespace of its own with only the loopback interface up, so
# that it may use port 111. Exits 77 (skipped) where namespaces cannot be created.
if ! unshare -rn true 2>/dev/null; then
    echo "no private network namespace available here: skipped"
    exit 77
fi
exec unshare -rn sh -c 'ip link set lo up && exec "$@"' private-network "$@"
