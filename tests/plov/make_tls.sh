#!/usr/bin/env bash
# Makes the TLS material of the HTTPS test server in the directory $1:
#   ca.pem            a throw-away CA, the one root the tests trust
#   server.pem, .key  a server certificate from that CA for localhost and
#                     127.0.0.1
#   other-ca.pem      a second CA that signed nothing the server shows
# All are valid from 2020-01-01 to 2049-12-31, whatever the day they are
# made on (tests/support/issue_cert.sh).
set -euo pipefail
out=$1
source "$(dirname "$0")/../support/issue_cert.sh"
mkdir -p "$out"
cd "$out"
from=20200101000000Z
to=20491231235959Z
ca_ext='subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid:always,issuer
basicConstraints=critical,CA:TRUE'
for name in ca other-ca server; do
  make_key "$name" ec
done
issue_cert ca "/CN=plov test CA" self $from $to \
  --ext-lines "$ca_ext
keyUsage=critical,keyCertSign"
issue_cert other-ca "/CN=plov other CA" self $from $to --ext-lines "$ca_ext"
issue_cert server /CN=localhost ca $from $to \
  --ext-lines 'subjectAltName=DNS:localhost,IP:127.0.0.1
extendedKeyUsage=serverAuth'
