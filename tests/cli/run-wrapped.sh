#!/bin/sh
# The command line's tests read catalogues from the firmware sources' HTTPS test server: run them
# the way those tests run, with the test authority trusted.
exec "$(dirname "$0")/../sources/run-wrapped.sh" "$@"
