#!/usr/bin/env bash
# Makes the certificates of the issuer chain walk tests with the openssl CLI.
# Their CA-issuers URLs name http://127.0.0.1:PORT, the test's own issuer
# server, so they are made once that server has its port.
# Usage: make_chain_certs.sh DIR PORT SET, SET being "main", "long",
# "hostile", "big", "https", "https-sha1" or "constraints" ("hostile",
# "big", "https" and "https-sha1" need "main" made first; for the last two
# of those PORT is that of an HTTPS server).
#
# DIR/trust/root.pem  the one trusted root (SSL_CERT_FILE)
# DIR/trust/dir/      an empty directory (SSL_CERT_DIR)
# DIR/trust/unhashed/ the root alone, as root-ca.pem: a name that is not
#                     the subject hash OpenSSL looks for in a directory
# DIR/NAME.pem, .key  the certificates that the tests name as items
# DIR/www/            the folder the issuer server serves
#
# Set "main": everything but the long-N chain, which is set "long". Every
# certificate is valid from 2025-06-01 to 2049-06-01, whatever the day it is
# made on (tests/support/issue_cert.sh), and has a fixed serial number, so
# that its report does not change between runs.
#
#   root            CN=Demo Root CA,O=Demo Org,C=DE, self-signed, trusted;
#                   served as www/root.cer (DER)
#   intermediate    CN=Demo Intermediate CA,O=Demo Org,C=DE, issued by root,
#                   CA-issuers root.cer; served as intermediate.cer (DER),
#                   .pem, .b64 (base64 of the DER), .p7c (PKCS#7 DER),
#                   -ber.p7c (the same in BER) and, with the root after it,
#                   pair.p7c
#   leaf            CN=Demo Leaf, serial 77, two DNS names, an OCSP URL,
#                   CA-issuers intermediate.cer: the road to the root
#   form-EXT        leaves whose CA-issuers URL is intermediate.EXT for each
#                   served form above (form-ber: intermediate-ber.p7c)
#   other-root      CN=Other Root CA,O=Other Org,C=DE, self-signed, not
#                   trusted; leaf-untrusted is issued by it and names it
#   plain-ca        CN=Plain CA,O=Demo Org,C=DE, issued by root, without
#                   CA-issuers URL; leaf-plain names it
#   leaf-404        names missing.cer, which the server does not have
#   leaf-html       names page.html, an HTML page served with status 200
#   leaf-ldap       names an ldap URL
#   leaf-two        names missing.cer and then intermediate.cer
#   loop-a, loop-b  CN=Loop A and CN=Loop B, each issued by the other and
#                   naming the other; leaf-loop names loop-a.cer
#   long-N          N = 1..34: long-N is issued by long-(N+1) and names
#                   long-(N+1).cer; long-34 is self-signed; leaf-long names
#                   long-1.cer
#
# Set "hostile": leaves issued by the intermediate whose CA-issuers URLs
# name the misbehaving paths of issuer_server.py.
#   leaf-redirects  names hostile/redirect/0, which redirects without end
#   leaf-endless    names hostile/endless, a body without end
#   leaf-gzip-bomb  names hostile/gzip-bomb, gzip that inflates to 10 GB
#   leaf-slow       names hostile/slow/intermediate.cer, answered after 5 s
#   leaf-big-serial names big-serial.cer: the intermediate with the serial
#                   number 10^2525000 (1 MB of DER), by set_serial.py
#
# Set "big": issuer bodies near the 64 MiB limit, in www/big/, each holding
# the intermediate first, and leaves leaf-big-FORM.pem issued by the
# intermediate that name gzip/big/FORM (served gzip-encoded):
#   pem             the intermediate's PEM block 84000 times (62.6 MB)
#   p7c             PKCS#7 DER, the intermediate 123000 times (62.6 MB)
#   ber             the same in BER, 108000 times (62.8 MB)
#   cer             the intermediate with the serial number 256^62000000,
#                   one DER certificate of 62 MB, by set_serial.py
#   pem.b64, p7c.b64, ber.b64, cer.b64
#                   base64 in 64-character lines of each of those four
#                   with about 46 MB of content (62 MB of text each)
#
# Set "constraints": for NAME "bridge" and "ninth", NAME-root (CN=Bridge
# Root CA and so on, serial 61, trusted in DIR/trust/constraints.pem,
# served as NAME-root.cer) permits DNS NAME.example and excludes a subtree
# that path validation cannot apply (see the set); NAME-intermediate (62)
# is issued by it and served; leaf-NAME (63) is issued by the intermediate
# and names it.
#
# Set "main" also makes tls-server.pem and .key, issued by the root for
# 127.0.0.1, which the HTTPS issuer server presents. Set "https":
#   leaf-https      names https://127.0.0.1:PORT/intermediate.cer
# Set "https-sha1":
#   leaf-https-sha1 the same, for a server that signs only with SHA-1
set -euo pipefail
dir=$1
port=$2
set=$3
base="http://127.0.0.1:$port"
here=$(cd "$(dirname "$0")" && pwd)
der_rewrite="$here/../sources/fixtures/der_rewrite.py"
source "$here/../support/issue_cert.sh"
# Debian's interpreter when there is one: a version manager's shim in PATH
# can take seconds to start.
python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3

mkdir -p "$dir/www" "$dir/trust/dir" "$dir/work"
cd "$dir"
export ISSUE_CERT_DIR=work/issue_cert

# issue NAME SUBJECT SERIAL ISSUER EXTENSIONS: NAME.pem signed by ISSUER's
# key (ISSUER "self": self-signed), SERIAL in decimal, EXTENSIONS being
# extension configuration lines; NAME.key is made unless it exists.
issue() {
  local name=$1 subject=$2 serial=$3 issuer=$4 extensions=$5
  [[ -f $name.key ]] || make_key "$name" ec
  issue_cert "$name" "$subject" "$issuer" 20250601000000Z 20490601000000Z \
    --serial "$(printf '%04X' "$serial")" --ext-lines "$extensions"
}

serve_der() {  # name [file name]
  openssl x509 -in "$1.pem" -outform DER -out "www/${2:-$1.cer}"
}

ca='basicConstraints=critical,CA:TRUE'
names_ca() { printf '%s\nauthorityInfoAccess=caIssuers;URI:%s' "$ca" "$1"; }
names() { printf 'authorityInfoAccess=caIssuers;URI:%s' "$1"; }

if [[ $set == long ]]; then
  # 34 CAs above one leaf, each naming the next.
  issue long-34 /CN=Long\ 34 100 self "$ca"
  serve_der long-34
  for ((n = 33; n >= 1; n--)); do
    issue "long-$n" "/CN=Long $n" $((100 + n)) "long-$((n + 1))" \
      "$(names_ca "$base/long-$((n + 1)).cer")"
    serve_der "long-$n"
  done
  issue leaf-long /CN=Long\ Leaf 24 long-1 "$(names "$base/long-1.cer")"
  exit 0
fi

if [[ $set == https || $set == https-sha1 ]]; then
  issue "leaf-$set" /CN=Https\ Leaf 40 intermediate \
    "$(names "https://127.0.0.1:$port/intermediate.cer")"
  exit 0
fi

if [[ $set == big ]]; then
  mkdir -p www/big work/big
  repeat() {  # file count out
    "$python" -c 'import sys
data = open(sys.argv[1], "rb").read()
open(sys.argv[3], "wb").write(data * int(sys.argv[2]))' "$@"
  }
  # form size-of-the-served-body size-of-the-content-of-its-base64
  while read -r form full wrapped; do
    for count in "$full" "$wrapped"; do
      out=www/big/$form
      [[ $count == "$wrapped" ]] && out=work/big/$form
      case $form in
      pem) repeat intermediate.pem "$count" "$out" ;;
      p7c | ber)
        "$python" "$der_rewrite" repeat-certificate \
          "$([[ $form == p7c ]] && echo der || echo ber)" \
          www/intermediate.p7c "$count" "$out"
        ;;
      cer) "$python" "$here/set_serial.py" www/intermediate.cer "$count" \
        "$out" 256 ;;
      esac
    done
    openssl base64 -in "work/big/$form" -out "www/big/$form.b64"
    rm "work/big/$form"
  done <<'SIZES'
pem 84000 61700
p7c 123000 90000
ber 108000 79000
cer 62000000 45900000
SIZES
  for form in pem p7c ber cer pem.b64 p7c.b64 ber.b64 cer.b64; do
    issue "leaf-big-$form" "/CN=Big $form" 35 intermediate \
      "$(names "$base/gzip/big/$form")"
  done
  exit 0
fi

if [[ $set == constraints ]]; then
  # Roots whose name constraints permit NAME.example and exclude a subtree
  # of evil.NAME.example that path validation cannot apply, written as
  # ASN.1 since openssl's own syntax cannot say it: for "bridge" a DNS name
  # with maximum 99, for "ninth" a base of tag [9], outside GeneralName.
  : >trust/constraints.pem
  for name in bridge ninth; do
    case $name in
      bridge) subtree='base = IMPLICIT:2,IA5STRING:evil.bridge.example
maximum = IMPLICIT:1,INTEGER:99' ;;
      ninth) subtree='base = IMPLICIT:9,IA5STRING:evil.ninth.example' ;;
    esac
    issue "$name-root" "/C=DE/O=Demo Org/CN=${name^} Root CA" 61 self "$ca
2.5.29.30=critical,ASN1:SEQUENCE:nc
[nc]
permitted = IMPLICIT:0,SEQUENCE:permitted
excluded = IMPLICIT:1,SEQUENCE:excluded
[permitted]
s = SEQUENCE:permitted_subtree
[permitted_subtree]
base = IMPLICIT:2,IA5STRING:$name.example
[excluded]
s = SEQUENCE:excluded_subtree
[excluded_subtree]
$subtree"
    cat "$name-root.pem" >>trust/constraints.pem
    serve_der "$name-root"
    issue "$name-intermediate" "/C=DE/O=Demo Org/CN=${name^} Intermediate CA" \
      62 "$name-root" "$(names_ca "$base/$name-root.cer")"
    serve_der "$name-intermediate"
    issue "leaf-$name" "/CN=${name^} Leaf" 63 "$name-intermediate" \
      "subjectAltName=DNS:www.$name.example
$(names "$base/$name-intermediate.cer")"
  done
  exit 0
fi

if [[ $set == hostile ]]; then
  issue leaf-redirects /CN=Redirect\ Leaf 30 intermediate \
    "$(names "$base/hostile/redirect/0")"
  issue leaf-endless /CN=Endless\ Leaf 31 intermediate \
    "$(names "$base/hostile/endless")"
  issue leaf-gzip-bomb /CN=Gzip\ Bomb\ Leaf 32 intermediate \
    "$(names "$base/hostile/gzip-bomb")"
  issue leaf-slow /CN=Slow\ Leaf 33 intermediate \
    "$(names "$base/hostile/slow/intermediate.cer")"
  "$python" "$here/set_serial.py" www/intermediate.cer 2525000 \
    www/big-serial.cer
  issue leaf-big-serial /CN=Big\ Serial\ Leaf 34 intermediate \
    "$(names "$base/big-serial.cer")"
  exit 0
fi

# The trusted road: root <- intermediate <- leaf.
issue root '/C=DE/O=Demo Org/CN=Demo Root CA' 4096 self "$ca"
cp root.pem trust/root.pem
mkdir -p trust/unhashed
cp root.pem trust/unhashed/root-ca.pem
issue tls-server /CN=127.0.0.1 50 root 'subjectAltName=IP:127.0.0.1
extendedKeyUsage=serverAuth'
serve_der root
issue intermediate '/C=DE/O=Demo Org/CN=Demo Intermediate CA' 8192 root \
  "$(names_ca "$base/root.cer")"
serve_der intermediate
cp intermediate.pem www/intermediate.pem
openssl base64 -in www/intermediate.cer -out www/intermediate.b64
openssl crl2pkcs7 -nocrl -certfile intermediate.pem -outform DER \
  -out www/intermediate.p7c
"$python" "$der_rewrite" ber www/intermediate.p7c www/intermediate-ber.p7c
cat intermediate.pem root.pem >work/pair.pem
openssl crl2pkcs7 -nocrl -certfile work/pair.pem -outform DER \
  -out www/pair.p7c
issue leaf /CN=Demo\ Leaf 77 intermediate \
  "subjectAltName=DNS:demo.example,DNS:www.demo.example
authorityInfoAccess=OCSP;URI:$base/ocsp,caIssuers;URI:$base/intermediate.cer"

for form in pem b64 p7c pair.p7c ber; do
  file=intermediate.$form
  [[ $form == ber ]] && file=intermediate-ber.p7c
  [[ $form == pair.p7c ]] && file=pair.p7c
  issue "form-$form" "/CN=Form $form" 10 intermediate "$(names "$base/$file")"
done

# Walks that end early.
issue other-root '/C=DE/O=Other Org/CN=Other Root CA' 3000 self "$ca"
serve_der other-root
issue leaf-untrusted /CN=Untrusted\ Leaf 11 other-root \
  "$(names "$base/other-root.cer")"
issue plain-ca '/C=DE/O=Demo Org/CN=Plain CA' 4000 root "$ca"
serve_der plain-ca
issue leaf-plain /CN=Plain\ Leaf 12 plain-ca "$(names "$base/plain-ca.cer")"
issue leaf-404 /CN=Missing\ Leaf 13 intermediate "$(names "$base/missing.cer")"
issue leaf-html /CN=Html\ Leaf 14 intermediate "$(names "$base/page.html")"
printf '<!DOCTYPE html>\n<html><body><h1>Welcome</h1></body></html>\n' \
  >www/page.html
issue leaf-ldap /CN=Ldap\ Leaf 15 intermediate \
  "$(names "ldap://127.0.0.1:$port/cn=Demo%20Intermediate%20CA")"
issue leaf-two /CN=Two\ Leaf 16 intermediate \
  "authorityInfoAccess=caIssuers;URI:$base/missing.cer,caIssuers;URI:$base/intermediate.cer"

# A circle: loop-a is issued by loop-b and loop-b by loop-a. loop-b-seed, a
# self-signed stand-in with loop-b's name and key, signs loop-a first.
make_key loop-b ec
cp loop-b.key loop-b-seed.key
issue loop-b-seed /CN=Loop\ B 20 self "$ca"
issue loop-a /CN=Loop\ A 21 loop-b-seed "$(names_ca "$base/loop-b.cer")"
issue loop-b /CN=Loop\ B 22 loop-a "$(names_ca "$base/loop-a.cer")"
serve_der loop-a
serve_der loop-b
issue leaf-loop /CN=Loop\ Leaf 23 loop-a "$(names "$base/loop-a.cer")"

