#!/bin/sh
# Starts the real upgrader on the current (virtual) display and saves pictures of the start-up
# warning and the main window into docs/. Run through `make screenshot`.
set -eu
build=${1:-build}
config=${2:-${CONFIG:-RelWithDebInfo}}   # the build type the folder was configured with
app="$build/TarvexK7Upgrader_artefacts/$config/tarvexk7-upgrader"
out=docs

wait_window () # title-regex
{
    for _ in $(seq 1 200); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    echo "window '$1' did not appear" >&2
    return 1
}

snap () # window-id file
{
    sleep 0.5   # let the window finish painting
    import -frame -window "$1" "$2"
    echo "saved $2"
}

mkdir -p "$out"
"$app" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT

warning=$(wait_window "About To Start$")
snap "$warning" "$out/startup-warning.png"
xdotool windowactivate --sync "$warning" key Return

main=$(wait_window "Upgrader V1.11$")
snap "$main" "$out/main-window.png"
xdotool windowactivate --sync "$main" key Escape
wait $pid
