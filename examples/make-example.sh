#!/usr/bin/env bash
# Writes examples/example.pem: a self-signed leaf certificate with subject
# alternative names of all four kinds, CRL distribution points, OCSP and
# CA-issuers URLs, a policy identifier, and a validity window from 2020 to
# 2120. Being self-signed, its report needs no download. Needs the openssl
# command line tool; the key is thrown away.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/example.pem"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >openssl.cnf <<'CNF'
[ca]
default_ca = example_ca

[example_ca]
dir = .
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
email_in_dn = no

[anything]
countryName = optional
stateOrProvinceName = optional
localityName = optional
organizationName = optional
organizationalUnitName = optional
commonName = supplied

[req]
distinguished_name = dn
prompt = no

[dn]
C = GB
ST = Example County
L = Exampleton
O = Varquil Example
OU = Documentation
CN = www.example.com

[leaf]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth, clientAuth
subjectKeyIdentifier = hash
subjectAltName = @sans
crlDistributionPoints = URI:http://crl.example.com/example.crl, URI:http://crl2.example.com/example.crl
authorityInfoAccess = OCSP;URI:http://ocsp.example.com, caIssuers;URI:http://ca.example.com/example.crt
certificatePolicies = 2.23.140.1.2.2, 1.3.6.1.4.1.99999.1

[sans]
DNS.1 = www.example.com
DNS.2 = example.com
DNS.3 = *.static.example.com
email.1 = hostmaster@example.com
IP.1 = 192.0.2.10
IP.2 = 2001:db8::10
URI.1 = https://www.example.com/
CNF

touch index.txt
echo 1000 >serial
openssl req -config openssl.cnf -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 \
  -nodes -keyout key.pem -out request.pem 2>/dev/null
openssl ca -config openssl.cnf -batch -selfsign -keyfile key.pem \
  -in request.pem -extensions leaf -notext \
  -startdate 20200101000000Z -enddate 21200101000000Z -out "$out" 2>/dev/null
openssl x509 -in "$out" -noout -subject -issuer -dates >&2
