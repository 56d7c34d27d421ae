#!/bin/sh
# Under Wine, the suite reads from the HTTPS test server with the test authority trusted for its run.
exec "$(dirname "$0")/../support/with-test-authority-wine.sh" "$@"
