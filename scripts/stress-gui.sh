#!/bin/sh
# Every GUI suite (the tests named gui*), run many times in a row on one virtual display: first on
# an otherwise idle machine, then while two CPU-bound processes compete for it, as on a shared CI
# runner. A suite that fails once fails the whole run.
#   scripts/stress-gui.sh [build folder] [idle runs] [busy runs]      (default: build 40 10)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
idle_runs=${2:-40}
busy_runs=${3:-10}

busy=""
stop_busy()
{
    for pid in $busy; do
        kill "$pid" 2>/dev/null || true
    done
}
trap stop_busy EXIT
trap 'exit 130' INT TERM

started=$(date +%s)
status=0
cd "$build"

if [ "$idle_runs" -gt 0 ]; then
    echo "stress-gui: $idle_runs runs of each GUI suite on an idle machine"
    "$here/with-display.sh" ctest -R '^gui' --repeat until-fail:"$idle_runs" --output-on-failure || status=$?
fi

if [ $status -eq 0 ] && [ "$busy_runs" -gt 0 ]; then
    for _ in 1 2; do
        sh -c 'while :; do :; done' &
        busy="$busy $!"
    done

    echo "stress-gui: $busy_runs runs of each GUI suite beside two busy processes (pids$busy)"
    "$here/with-display.sh" ctest -R '^gui' --repeat until-fail:"$busy_runs" --output-on-failure || status=$?
fi

echo "stress-gui: $( [ $status -eq 0 ] && echo passed || echo FAILED ) after $(( $(date +%s) - started )) s"
exit $status
