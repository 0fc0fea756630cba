#!/usr/bin/env bash
# Writes examples/chain/ (or DIR, the one argument): a root CA, an intermediate CA and a leaf for the
# README's chain walk example, whose CA-issuers URLs point at a local web
# server on 127.0.0.1:8470 serving examples/chain/www:
#
#   root.pem              CN=Varquil Example Root CA, self-signed; the one
#                         root to trust (SSL_CERT_FILE)
#   www/root.cer          the same in DER
#   www/intermediate.cer  CN=Varquil Example Intermediate CA (DER), issued by
#                         the root; CA-issuers http://127.0.0.1:8470/root.cer
#   leaf.pem              CN=chain.example.com, issued by the intermediate;
#                         CA-issuers http://127.0.0.1:8470/intermediate.cer
#
# Fixed serial numbers and a validity window from 2020 to 2120 keep the
# reports the same whenever the files are made again. Needs the openssl
# command line tool; the keys are thrown away.
set -euo pipefail
out=${1:-"$(dirname "$0")/chain"}
mkdir -p "$out/www"
out=$(cd "$out" && pwd)
base=http://127.0.0.1:8470
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

cat >ca.cnf <<'CNF'
[ca]
default_ca = example_ca
[example_ca]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = anything
unique_subject = no
email_in_dn = no
[anything]
countryName = optional
organizationName = optional
commonName = supplied
CNF

# issue NAME SUBJECT SERIAL ISSUER EXTENSIONS: NAME.pem signed by ISSUER's
# key ("self": self-signed); EXTENSIONS are extension config lines.
issue() {
  local name=$1 subject=$2 serial=$3 issuer=$4 extensions=$5
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 \
    -out "$name.key" 2>/dev/null
  : >index.txt
  printf '%04X\n' "$serial" >serial
  printf '[ext]\n%s\n' "$extensions" >ext.cnf
  openssl req -new -key "$name.key" -subj "$subject" -out "$name.csr"
  local signer=(-cert "$issuer.pem" -keyfile "$issuer.key")
  [[ $issuer == self ]] && signer=(-selfsign -keyfile "$name.key")
  openssl ca -batch -config ca.cnf -notext -preserveDN \
    -startdate 20200101000000Z -enddate 21200101000000Z "${signer[@]}" \
    -extfile ext.cnf -extensions ext -in "$name.csr" -out "$name.pem" \
    2>/dev/null
}

ca='basicConstraints=critical,CA:TRUE
keyUsage=critical,keyCertSign,cRLSign
subjectKeyIdentifier=hash'

issue root '/C=GB/O=Varquil Example/CN=Varquil Example Root CA' 4096 self "$ca"
issue intermediate \
  '/C=GB/O=Varquil Example/CN=Varquil Example Intermediate CA' 8192 root \
  "$ca
authorityKeyIdentifier=keyid
authorityInfoAccess=caIssuers;URI:$base/root.cer"
issue leaf /CN=chain.example.com 77 intermediate \
  "basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
authorityKeyIdentifier=keyid
subjectAltName=DNS:chain.example.com
authorityInfoAccess=caIssuers;URI:$base/intermediate.cer"

cp root.pem leaf.pem "$out/"
openssl x509 -in root.pem -outform DER -out "$out/www/root.cer"
openssl x509 -in intermediate.pem -outform DER -out "$out/www/intermediate.cer"
for name in root intermediate leaf; do
  openssl x509 -in "$name.pem" -noout -subject >&2
done
