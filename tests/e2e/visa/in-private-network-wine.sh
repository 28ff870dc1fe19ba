#!/bin/sh
# Runs a Windows test program under wine in a network namespace of its own with only the
# loopback interface up, so that it and the programs it starts may use port 111.
#   in-private-network-wine.sh WINE PROGRAM [ARGUMENTS...]
# Wine makes every socket in its server process (wineserver), not in the program: a program
# inside the namespace whose server runs outside it listens on the machine's ports. So the
# program gets a wine prefix of its own, whose server is started inside the namespace and
# stopped at the end: the registry of $WINEPREFIX is copied (a few MB), its C: drive is
# shared. Exits 77 (skipped) with the reason where this cannot be done.
if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "no initialised wine prefix in WINEPREFIX to take the registry from: skipped"
    exit 77
fi
if ! unshare -rn true 2>/dev/null; then
    echo "no private network namespace available here: skipped"
    exit 77
fi
# The inner script is expanded by the namespace's own shell, from its arguments.
# shellcheck disable=SC2016
exec unshare -rn sh -c '
    wine=$1
    shift
    base=${WINEPREFIX%/}
    prefix=$(mktemp -d "$base-private-network.XXXXXX") || exit 1
    trap "rm -rf \"\$prefix\"" EXIT
    cp "$base/system.reg" "$base/user.reg" "$base/userdef.reg" "$base/.update-timestamp" \
        "$prefix/" || exit 1
    mkdir "$prefix/dosdevices" &&
        ln -s "$base/drive_c" "$prefix/dosdevices/c:" &&
        ln -s / "$prefix/dosdevices/z:" || exit 1
    export WINEPREFIX=$prefix
    ip link set lo up || exit 1
    # Output kept off the pipes of ctest; one second of persistence, so that the server and
    # the services of wine also end by themselves if this script is killed.
    wineserver -p1 >/dev/null 2>&1 </dev/null
    "$wine" "$@"
    status=$?
    wineserver -k >/dev/null 2>&1
    wineserver -w >/dev/null 2>&1
    exit $status
' private-network-wine "$@"
