#!/bin/sh
# Runs a command while holding the machine's build lock: builds never run two at once here.
#
#   scripts/with-build-lock.sh COMMAND [ARGS...]
exec flock /tmp/tarvexk7-upgrader-build.lock "$@"
