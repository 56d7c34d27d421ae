#!/bin/sh
# Runs the Windows build of the firmware sources tests under Wine against their own HTTPS servers.
# WinINet checks certificates against the Windows ROOT store of the Wine prefix: the test process
# itself imports the throw-away authority there (WindowsTestAuthority.cpp) and removes it when it
# ends. WinINet matches the server's name, not its address: the tests ask for https://localhost.
#
#   run-wine.sh sources_tests.exe [gtest arguments...]     (WINEPREFIX names the prefix)
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 <sources_tests.exe> [gtest arguments...]" >&2
    exit 2
fi

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/sources-tests-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

"$here/make-test-certificates.sh" "$work"

# WinINet under Wine checks revocation for every certificate below the root, and a throw-away
# authority publishes no revocation list: the trusted server's certificate is made its own root.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=localhost" \
    -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -addext "extendedKeyUsage=serverAuth" \
    -keyout "$work/server.key" -out "$work/server.crt" 2>/dev/null
cp "$work/server.crt" "$work/trusted-ca.crt"

# The test process is a Windows program: it is given Windows paths. The server is a Linux program.
SOURCES_TEST_TLS_DIR=$(winepath -w "$work" 2>/dev/null)
SOURCES_TEST_SERVER_SCRIPT="$here/firmware_server.py"
SOURCES_TEST_PYTHON=$(winepath -w /usr/bin/python3 2>/dev/null)
export SOURCES_TEST_TLS_DIR SOURCES_TEST_SERVER_SCRIPT SOURCES_TEST_PYTHON

exe=$1
shift
wine "$exe" "$@"
