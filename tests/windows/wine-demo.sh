#!/bin/sh
# Starts the Windows demo ($UPGRADER_WINDOWS_DEMO) under Wine with the arguments the end-to-end
# test gives the Linux one. The Windows program is given the report's path as a Windows path.
set -eu
[ -n "${UPGRADER_WINDOWS_DEMO:-}" ] || { echo "wine-demo.sh: UPGRADER_WINDOWS_DEMO is not set" >&2; exit 2; }

for argument in "$@"; do
    shift
    case $argument in
        --report=*) argument="--report=$(winepath -w "${argument#--report=}")" ;;
    esac
    set -- "$@" "$argument"
done

exec wine "$UPGRADER_WINDOWS_DEMO" "$@"
