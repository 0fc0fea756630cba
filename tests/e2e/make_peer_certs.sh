#!/usr/bin/env bash
# Makes the certificates of the end-to-end tests against real peers (nginx
# and tinyproxy) with the openssl CLI. The tests give each run a network and
# a hosts file of its own, where issuer.test is 127.0.0.1 and the ports
# below are free, so the URLs here hold for every run and the set is made
# once per build tree.
# Usage: make_peer_certs.sh DIR
#
#   http://issuer.test:8080    nginx over HTTP/1.1
#   https://issuer.test:8443   nginx over TLS, HTTP/2 through ALPN
#
# Every certificate is valid from 2025-06-01 to 2049-06-01 whatever the day
# it is made on (tests/support/issue_cert.sh) and has a fixed serial number,
# so that its report does not change between runs.
#
# DIR/trust/root.pem  the one trusted root (SSL_CERT_FILE)
# DIR/trust/dir/      an empty directory (SSL_CERT_DIR)
# DIR/www/            what nginx serves
# DIR/tls.pem, .key   nginx's certificate for issuer.test, issued by root
# DIR/NAME.pem        the leaves that the tests name as items
#
#   root            CN=Demo Root CA,O=Demo Org,C=DE, self-signed, trusted;
#                   served as www/root.cer (DER)
#   intermediate    CN=Demo Intermediate CA,O=Demo Org,C=DE, issued by root,
#                   CA-issuers http://issuer.test:8080/root.cer; served as
#                   intermediate.cer (DER), .pem, .p7c (PKCS#7) and, with
#                   the root after it, pair.p7c; big-serial.cer is the
#                   intermediate with the serial number 10^2525000 (1 MB of
#                   DER), by set_serial.py
#   leaf-KIND       issued by the intermediate, CA-issuers:
#     der, pem, p7c, pair   http://issuer.test:8080/ and the served file
#     h2                    https://issuer.test:8443/intermediate.cer
#     301, 302              http://issuer.test:8080/KIND/intermediate.cer,
#                           which nginx redirects with that status
#     h2-308                https://issuer.test:8443/308/intermediate.cer
#     h2-to-http            https://issuer.test:8443/to-http/intermediate.cer,
#                           which nginx redirects to the http URL
#     h2-404                https://issuer.test:8443/missing.cer
#     h2-big                https://issuer.test:8443/big-serial.cer
#     loopback              http://127.0.0.1:8080/intermediate.cer
set -euo pipefail
dir=$1
here=$(cd "$(dirname "$0")" && pwd)
# Debian's interpreter when there is one: a version manager's shim in PATH
# can take seconds to start.
python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3
http=http://issuer.test:8080
https=https://issuer.test:8443

mkdir -p "$dir/www" "$dir/trust/dir" "$dir/work"
cd "$dir"

source "$here/../support/issue_cert.sh"
export ISSUE_CERT_DIR=work/issue_cert

# issue NAME SUBJECT SERIAL ISSUER EXTENSIONS: NAME.pem and a fresh EC
# NAME.key, signed by ISSUER's key (ISSUER "self": self-signed), SERIAL in
# decimal, EXTENSIONS being extension configuration lines.
issue() {
  make_key "$1" ec
  issue_cert "$1" "$2" "$4" 20250601000000Z 20490601000000Z \
    --serial "$(printf '%04X' "$3")" --ext-lines "$5"
}

ca='basicConstraints=critical,CA:TRUE'

issue root '/C=DE/O=Demo Org/CN=Demo Root CA' 4096 self "$ca"
cp root.pem trust/root.pem
openssl x509 -in root.pem -outform DER -out www/root.cer
issue tls /CN=issuer.test 50 root 'subjectAltName=DNS:issuer.test
extendedKeyUsage=serverAuth'

issue intermediate '/C=DE/O=Demo Org/CN=Demo Intermediate CA' 8192 root \
  "$ca
authorityInfoAccess=caIssuers;URI:$http/root.cer"
openssl x509 -in intermediate.pem -outform DER -out www/intermediate.cer
cp intermediate.pem www/intermediate.pem
openssl crl2pkcs7 -nocrl -certfile intermediate.pem -outform DER \
  -out www/intermediate.p7c
cat intermediate.pem root.pem >work/pair.pem
openssl crl2pkcs7 -nocrl -certfile work/pair.pem -outform DER \
  -out www/pair.p7c
"$python" "$here/set_serial.py" www/intermediate.cer 2525000 \
  www/big-serial.cer

serial=60
leaf() {  # kind URL
  issue "leaf-$1" "/CN=Peer Leaf $1" $((serial++)) intermediate \
    "authorityInfoAccess=caIssuers;URI:$2"
}
leaf der "$http/intermediate.cer"
leaf pem "$http/intermediate.pem"
leaf p7c "$http/intermediate.p7c"
leaf pair "$http/pair.p7c"
leaf h2 "$https/intermediate.cer"
leaf 301 "$http/301/intermediate.cer"
leaf 302 "$http/302/intermediate.cer"
leaf h2-308 "$https/308/intermediate.cer"
leaf h2-to-http "$https/to-http/intermediate.cer"
leaf h2-404 "$https/missing.cer"
leaf h2-big "$https/big-serial.cer"
leaf loopback http://127.0.0.1:8080/intermediate.cer
