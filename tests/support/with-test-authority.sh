#!/bin/sh
# Runs the firmware sources tests against their own HTTPS servers: makes a throw-away certificate
# authority with a certificate for localhost and 127.0.0.1, a second one that nothing trusts, and runs the tests in
# a private mount namespace where the system's CA bundle has the first authority appended. The
# machine's own certificate store is never changed.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 <firmware_tests|wizard_tests|cli_tests> [gtest arguments...]" >&2
    exit 2
fi

fail() {
    echo "run-wrapped.sh: $*" >&2
    exit 1
}

bundle=/etc/ssl/certs/ca-certificates.crt

command -v unshare >/dev/null 2>&1 || fail "unshare (util-linux) is missing"

# The test CA is trusted through a bind mount in a private mount namespace: in a user namespace of
# our own where the system allows one (no root needed), else as root.
if unshare --user --map-root-user --mount true 2>/dev/null; then
    namespace="unshare --user --map-root-user --mount --propagation private"
elif [ "$(id -u)" -eq 0 ]; then
    namespace="unshare --mount --propagation private"
else
    fail "needs user namespaces (unshare --user) or root: the test CA is trusted through a bind mount in a private mount namespace"
fi
command -v openssl >/dev/null 2>&1 || fail "openssl is missing"
command -v python3 >/dev/null 2>&1 || fail "python3 is missing"
[ -f "$bundle" ] || fail "$bundle is missing (package ca-certificates)"

work=$(mktemp -d "${TMPDIR:-/tmp}/sources-tests-tls.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

"$(dirname "$0")/make-test-certificates.sh" "$work"

cat "$bundle" "$work/trusted-ca.crt" > "$work/bundle.crt"

export SOURCES_TEST_TLS_DIR="$work"
export SOURCES_TEST_SERVER_SCRIPT="$(cd "$(dirname "$0")" && pwd)/firmware_server.py"

status=0
$namespace sh -c 'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec "$@"' \
    "$work/bundle.crt" "$@" || status=$?
exit "$status"
