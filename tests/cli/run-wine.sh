#!/bin/sh
# The Windows build of the command line's tests reads catalogues from the firmware sources' HTTPS
# test server: it runs under Wine the way those tests do, with the test authority trusted.
exec "$(dirname "$0")/../sources/run-wine.sh" "$@"
