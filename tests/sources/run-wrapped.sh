#!/bin/sh
# Runs the firmware sources tests against their own HTTPS servers: makes a throw-away certificate
# authority with a certificate for 127.0.0.1, a second one that nothing trusts, and runs the tests in
# a private mount namespace where the system's CA bundle has the first authority appended. The
# machine's own certificate store is never changed.
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 <sources_tests> [gtest arguments...]" >&2
    exit 2
fi

fail() {
    echo "run-wrapped.sh: $*" >&2
    exit 1
}

bundle=/etc/ssl/certs/ca-certificates.crt

[ "$(id -u)" -eq 0 ] || fail "must run as root: the test CA is trusted through a bind mount in a private mount namespace"
command -v unshare >/dev/null 2>&1 || fail "unshare (util-linux) is missing"
command -v openssl >/dev/null 2>&1 || fail "openssl is missing"
command -v python3 >/dev/null 2>&1 || fail "python3 is missing"
[ -f "$bundle" ] || fail "$bundle is missing (package ca-certificates)"

work=$(mktemp -d "${TMPDIR:-/tmp}/sources-tests-tls.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

# make_authority NAME: a self-signed CA; make_server_certificate CA NAME: a certificate for 127.0.0.1.
make_authority() {
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/CN=TarvexK7 Upgrader test authority $1" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$work/$1-ca.key" -out "$work/$1-ca.crt" 2>/dev/null
}

make_server_certificate() {
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -subj "/CN=127.0.0.1" -keyout "$work/$2.key" -out "$work/$2.csr" 2>/dev/null
    printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$work/$2.ext"
    openssl x509 -req -in "$work/$2.csr" -CA "$work/$1-ca.crt" -CAkey "$work/$1-ca.key" -CAcreateserial \
        -days 2 -extfile "$work/$2.ext" -out "$work/$2.crt" 2>/dev/null
}

make_authority trusted
make_authority untrusted
make_server_certificate trusted server
make_server_certificate untrusted untrusted-server

cat "$bundle" "$work/trusted-ca.crt" > "$work/bundle.crt"

export SOURCES_TEST_TLS_DIR="$work"
export SOURCES_TEST_SERVER_SCRIPT="$(cd "$(dirname "$0")" && pwd)/firmware_server.py"

status=0
unshare --mount --propagation private sh -c 'mount --bind "$0" /etc/ssl/certs/ca-certificates.crt && exec "$@"' \
    "$work/bundle.crt" "$@" || status=$?
exit "$status"
