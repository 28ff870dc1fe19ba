#!/usr/bin/env bash
# Runs a program under an X server of its own (Xvfb) with a small window manager
# (openbox), so that windows get frames, titles and close boxes as on a desktop, and with
# xdotool at hand for real key and mouse events. Exits with 77 (skipped) when any of them is
# missing or the server does not start.
set -u
for tool in Xvfb openbox xdotool xprop; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/setup.sh installs it)"
        exit 77
    fi
done

dir=$(mktemp -d)
x_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$x_pid" ] && kill "$x_pid" 2>/dev/null && wait "$x_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
x_pid=$!
for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    kill -0 "$x_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$dir/display" ]; then
    echo "SKIP: Xvfb did not start"
    cat "$dir/xvfb.log"
    exit 77
fi
DISPLAY=":$(head -n1 "$dir/display")"
export DISPLAY
unset WAYLAND_DISPLAY
for _ in $(seq 100); do
    xprop -root >/dev/null 2>&1 && break
    sleep 0.1
done

wm_ready() {
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}
# openbox now and then fails to open a display that has just come up: it gets three tries.
for _ in 1 2 3; do
    HOME="$dir" openbox --sm-disable >"$dir/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 50); do
        wm_ready && break
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.1
    done
    wm_ready && break
    kill "$wm_pid" 2>/dev/null
    wait "$wm_pid" 2>/dev/null
    wm_pid=
    sleep 0.5
done
if ! wm_ready; then
    echo "SKIP: the window manager did not start"
    cat "$dir/openbox.log"
    exit 77
fi

QT_QPA_PLATFORM=xcb "$@"
