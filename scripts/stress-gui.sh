#!/bin/sh
# Every GUI suite (the tests named gui*), each run several times in a row on one virtual display
# while two CPU-bound processes compete for the machine, as on a shared CI runner. A suite that
# fails once fails the whole run.
#   scripts/stress-gui.sh [build folder] [runs]      (default: build 10)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
runs=${2:-10}

busy=""
stop_busy()
{
    for pid in $busy; do
        kill "$pid" 2>/dev/null || true
    done
}
trap stop_busy EXIT
trap 'exit 130' INT TERM

for _ in 1 2; do
    sh -c 'while :; do :; done' &
    busy="$busy $!"
done

echo "stress-gui: $runs runs of each GUI suite beside two busy processes (pids$busy)"
started=$(date +%s)
status=0
cd "$build"
"$here/with-display.sh" ctest -R '^gui' --repeat until-fail:"$runs" --output-on-failure || status=$?

echo "stress-gui: $( [ $status -eq 0 ] && echo passed || echo FAILED ) after $(( $(date +%s) - started )) s"
exit $status
