#!/bin/sh
# Runs a command on a private Xvfb display with the openbox window manager, as a desktop would.
set -eu

if [ -z "${UPGRADER_IN_XVFB:-}" ]; then
    export UPGRADER_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

openbox >/dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true' EXIT INT TERM

# The window manager must own the screen before the first window is mapped.
for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
done

"$@"
