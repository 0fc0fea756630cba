#!/usr/bin/env bash
# Regenerates the certificates that the certificate report tests read, with
# the openssl command-line tool only. Run it from anywhere; it rewrites the
# DER files in fixtures/ next to this script, or in OUT_DIR when given one.
# Keys are fresh on every run and thrown away; the tests never look at keys
# or signature values, only at what the report shows, which stays the same.
# Usage: make_fixtures.sh [OUT_DIR]
#
# Every certificate has the dates given here whatever the day it is made on
# (tests/support/issue_cert.sh), and the tests pin their clock, so nothing
# here goes stale. CA-issuers, OCSP and CRL URLs
# point at 127.0.0.1 port 9, where nothing answers: a test that follows one
# never leaves the machine.
#
#   demo_root.der          self-issued RSA root, "CN=Demo Root CA,O=Demo Org,
#                          C=DE", serial 4096, 2020-01-01 to 2040-01-01, no
#                          SANs, no Misc details.
#   demo_intermediate.der  EC CA issued by demo_root.
#   demo_leaf.der          EC leaf issued by demo_intermediate: "CN=Demo
#                          Leaf", serial 77, 2025-06-01 to 2026-06-01, two DNS
#                          names, one OCSP server, one CA-issuers URL.
#   misc_details.der       serial 0, multi-valued OU, all four SAN forms
#                          (with an IPv4-mapped IPv6 address), CRL and OCSP
#                          URLs of which one each does not parse, permitted
#                          DNS domains, two policies, two CA-issuers URLs.
#   other_names_only.der   subjectAltName with only a directory name and an
#                          other name; no CA-issuers URL; empty Misc.
#   twin_ca.der            root whose name "CN=Demo Twin,O=Demo Org,C=DE" is
#                          encoded as PrintableString.
#   twin_leaf.der          issued by twin_ca under the same name, encoded as
#                          UTF8String, with its own key: self-issued by text.
#   pss_sha256.der         signed by demo_root with RSASSA-PSS, SHA-256,
#                          salt length 32.
#   pss_salt20.der         the same with salt length 20 (no name).
#   ed25519.der            self-issued Ed25519 certificate.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/fixtures}
mkdir -p "$out"
out=$(cd "$out" && pwd)
source "$here/../support/issue_cert.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >ext.cnf <<'CNF'
[ca_ext]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[intermediate_ext]
basicConstraints = critical, CA:true, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
authorityInfoAccess = caIssuers;URI:http://127.0.0.1:9/demo-root.crt

[leaf_ext]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:leaf.demo.test, DNS:www.leaf.demo.test
authorityInfoAccess = @leaf_aia
[leaf_aia]
OCSP;URI.0 = http://127.0.0.1:9/ocsp
caIssuers;URI.0 = http://127.0.0.1:9/demo-intermediate.crt

[misc_ext]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign
subjectAltName = @misc_san
crlDistributionPoints = URI:http://127.0.0.1:9/demo.crl, URI:http://bad host/demo.crl
authorityInfoAccess = @misc_aia
nameConstraints = permitted;DNS:demo.test, permitted;DNS:.example.org
certificatePolicies = 2.23.140.1.2.1, 1.3.6.1.4.1.55555.7
[misc_san]
DNS.0 = misc.demo.test
email.0 = ops@demo.test
IP.0 = 192.0.2.7
IP.1 = ::ffff:198.51.100.1
IP.2 = 2001:db8::1
URI.0 = https://demo.test/ops
[misc_aia]
OCSP;URI.0 = http://127.0.0.1:9/ocsp
OCSP;URI.1 = http://127.0.0.1:port/ocsp
caIssuers;URI.0 = http://127.0.0.1:9/a.crt
caIssuers;URI.1 = http://127.0.0.1:9/b.crt

[other_names_ext]
subjectAltName = dirName:other_dir, otherName:1.3.6.1.5.5.7.8.9;UTF8:ops@demo.test
[other_dir]
O = Demo Org
CN = Directory Entry

[plain_ext]
basicConstraints = critical, CA:false
CNF

# issue NAME KEYALG SUBJECT SERIAL_HEX START END SECTION ISSUER|self
#   [issue_cert options]: NAME.der with a fresh KEYALG key (rsa, ec,
#   ed25519) and the extensions of SECTION in ext.cnf.
issue() {
  local name=$1 keyalg=$2 subject=$3 serial=$4 start=$5 end=$6 section=$7
  local issuer=$8
  shift 8
  make_key "$name" "$keyalg"
  issue_cert "$name" "$subject" "$issuer" "$start" "$end" --serial "$serial" \
    --extfile ext.cnf --ext "$section" "$@"
  openssl x509 -in "$name.pem" -outform DER -out "$out/$name.der"
}

issue demo_root rsa "/C=DE/O=Demo Org/CN=Demo Root CA" 1000 \
  20200101000000Z 20400101000000Z ca_ext self
issue demo_intermediate ec "/C=DE/O=Demo Org/CN=Demo Intermediate CA" 2000 \
  20200101000000Z 20390101000000Z intermediate_ext demo_root
issue demo_leaf ec "/CN=Demo Leaf" 4D \
  20250601000000Z 20260601000000Z leaf_ext demo_intermediate
issue misc_details ec "/C=DE/O=Demo Org/OU=Ops+OU=Web/CN=Misc Demo" 00 \
  20000101000000Z 20991231235959Z misc_ext demo_root
issue other_names_only ec "/CN=Other Names Only" 0A \
  20000101000000Z 20991231235959Z other_names_ext demo_root
issue twin_ca ec "/C=DE/O=Demo Org/CN=Demo Twin" 01 \
  20000101000000Z 20991231235959Z ca_ext self --subject-mask default
issue twin_leaf ec "/C=DE/O=Demo Org/CN=Demo Twin" 02 \
  20000101000000Z 20991231235959Z plain_ext twin_ca
issue pss_sha256 rsa "/CN=PSS SHA-256" 03 \
  20000101000000Z 20991231235959Z plain_ext demo_root \
  -- -md sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32
issue pss_salt20 rsa "/CN=PSS salt 20" 04 \
  20000101000000Z 20991231235959Z plain_ext demo_root \
  -- -md sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:20
issue ed25519 ed25519 "/CN=Demo Ed25519" 05 \
  20000101000000Z 20991231235959Z ca_ext self
