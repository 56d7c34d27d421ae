#!/bin/sh
# `make test-windows`: the Windows build's tests under Wine, on a private Xvfb display with the
# openbox window manager (the demo's end-to-end run needs windows). The Wine prefix lives in the
# Windows build folder and is made once.
#
#   scripts/test-windows.sh [BUILD_WIN] [ctest arguments...]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build-win}" && pwd)
[ $# -gt 0 ] && shift

export WINEPREFIX="$build/wine-prefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono and no Gecko: nothing here needs .NET or a web view, and Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    wineserver -w
fi

# One wineserver for the whole run: else every test process pays for a server starting and lingering.
# Wine's service processes, started by the first program, would inherit CTest's output pipe and
# keep CTest waiting for ever; a first program of their own gives them other pipes.
exec "$here/with-display.sh" sh -c '
    wineserver -p
    trap "wineserver -k 2>/dev/null || true" EXIT INT TERM
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    ctest --test-dir "$0" --output-on-failure "$@"
' "$build" "$@"
