#!/bin/sh
# Runs a Windows build of the tests that use the firmware sources' HTTPS test server (the sources
# suite, the command line's suite) under Wine.
# WinINet checks certificates against the Windows ROOT store of the Wine prefix: the test process
# itself imports the throw-away authority there (WindowsTestAuthority.cpp) and removes it when it
# ends. WinINet matches the server's name, not its address: the tests ask for https://localhost.
#
#   run-wine.sh firmware_tests.exe|wizard_tests.exe|cli_tests.exe [gtest arguments...]     (WINEPREFIX names the prefix)
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 <tests.exe> [gtest arguments...]" >&2
    exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/sources-tests-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

"$here/make-test-certificates.sh" "$work"

# The test process is a Windows program: it is given Windows paths. The server is a Linux program.
SOURCES_TEST_TLS_DIR=$(winepath -w "$work" 2>/dev/null)
SOURCES_TEST_SERVER_SCRIPT="$here/firmware_server.py"
SOURCES_TEST_PYTHON=$(winepath -w /usr/bin/python3 2>/dev/null)
export SOURCES_TEST_TLS_DIR SOURCES_TEST_SERVER_SCRIPT SOURCES_TEST_PYTHON

exe=$1
shift
wine "$exe" "$@"
