#!/bin/sh
# Makes the sources tests' throw-away TLS material in a folder: an authority the tests trust
# ("trusted-ca"), one that nothing trusts ("untrusted-ca"), and a server certificate from each
# ("server", "untrusted-server") naming localhost and 127.0.0.1.
#
#   make-test-certificates.sh FOLDER
set -eu
work=$1

# make_authority NAME: a self-signed CA; make_server_certificate CA NAME: a certificate it signs.
make_authority() {
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/CN=TarvexK7 Upgrader test authority $1" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$work/$1-ca.key" -out "$work/$1-ca.crt" 2>/dev/null
}

make_server_certificate() {
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
        -subj "/CN=localhost" -keyout "$work/$2.key" -out "$work/$2.csr" 2>/dev/null
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$work/$2.ext"
    openssl x509 -req -in "$work/$2.csr" -CA "$work/$1-ca.crt" -CAkey "$work/$1-ca.key" -CAcreateserial \
        -days 2 -extfile "$work/$2.ext" -out "$work/$2.crt" 2>/dev/null
}

make_authority trusted
make_authority untrusted
make_server_certificate trusted server
make_server_certificate untrusted untrusted-server
