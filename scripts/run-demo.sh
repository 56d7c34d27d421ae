#!/bin/sh
# `make demo`: the upgrader with a simulated controller and a local firmware server that offers two
# versions of a sample image. The server stops when the upgrader quits. UPGRADER_DEMO_OPTIONS adds
# the demo's options (README, "Try it without a controller").
set -eu
build=${1:-build}
config=${2:-${CONFIG:-RelWithDebInfo}}   # the build type the folder was configured with
demo="$build/TarvexK7UpgraderDemo_artefacts/$config/tarvexk7-upgrader-demo"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: the demo is a desktop program and needs one."
    echo "Run it from a desktop session, or here under a virtual display: xvfb-run -a make demo"
    exit 1
fi

site=$(mktemp -d)
python3 demo/catalogue_server.py --root "$site" --port-file "$site/port" --remove-root &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$site"' EXIT INT TERM

for _ in $(seq 1 100); do [ -f "$site/port" ] && break; sleep 0.05; done
port=$(cat "$site/port")

echo "Firmware server on http://127.0.0.1:$port/ (sample images also in $site/k7 for Load File)"
# UPGRADER_DEMO_OPTIONS passes options on, e.g. "--unit=interrupted --restart-ms=3000".
# shellcheck disable=SC2086
"$demo" "--server=http://127.0.0.1:$port/" ${UPGRADER_DEMO_REPORT:+"--report=$UPGRADER_DEMO_REPORT"} ${UPGRADER_DEMO_OPTIONS:-}
