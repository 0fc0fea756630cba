#!/usr/bin/env bash
# Makes the certificates of the hostile-input tests with the openssl CLI,
# into DIR. Usage: make_hostile_certs.sh DIR
#
#   big-leaf.pem, .key   CN=Big Leaf, self-signed, valid for 9000 days,
#                        carrying a 16000-byte private extension that
#                        makes it about 16 KB
#   big-chain.pem        99 other certificates of that size (CN=Filler 1
#                        to 99), sent after the leaf: a Certificate message
#                        of 100 certificates and about 1.6 MB, far over
#                        OpenSSL's default limit of 100 KB
#   small.der            CN=Small, self-signed, DER
#   small.p8             its private key, PKCS#8 DER (for PKCS#12 stores)
#   leaf-unresolvable-http.pem, leaf-unresolvable-https.pem
#                        CN=Unresolvable Leaf, issued by Small, whose
#                        CA-issuers URL names a host that no resolver
#                        knows: http:// and https://unresolvable.example/x
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"

key() {  # name
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 \
    -out "$1.key" 2>/dev/null
}

# 16000 bytes: a repeated pattern, written as hex into the config file so
# that no argument grows long.
padding=$(head -c 8000 /dev/zero | tr '\0' 'v' | od -An -tx1 -v | tr -d ' \n')
padding=$padding$padding
cat >ext.cnf <<CNF
[req]
distinguished_name = dn
[dn]
[big]
basicConstraints = critical,CA:FALSE
1.3.6.1.4.1.55555.1 = ASN1:FORMAT:HEX,OCTETSTRING:$padding
CNF

big() {  # name subject key
  openssl req -x509 -new -key "$3.key" -subj "$2" -config ext.cnf \
    -extensions big -days 9000 -out "$1.pem" 2>/dev/null
}

key big-leaf
big big-leaf /CN=Big\ Leaf big-leaf
: >big-chain.pem
key filler
for ((n = 1; n <= 99; n++)); do
  big work "/CN=Filler $n" filler
  cat work.pem >>big-chain.pem
done
rm work.pem

key small
openssl req -x509 -new -key small.key -subj /CN=Small -days 3650 \
  -config ext.cnf -out small.pem 2>/dev/null
openssl x509 -in small.pem -outform DER -out small.der
openssl pkcs8 -topk8 -nocrypt -in small.key -outform DER -out small.p8

cat >unresolvable.cnf <<'CNF'
[http]
authorityInfoAccess = caIssuers;URI:http://unresolvable.example/x
[https]
authorityInfoAccess = caIssuers;URI:https://unresolvable.example/x
CNF
key leaf-unresolvable
openssl req -new -key leaf-unresolvable.key -subj /CN=Unresolvable\ Leaf \
  -config ext.cnf -out leaf-unresolvable.csr 2>/dev/null
for scheme in http https; do
  openssl x509 -req -in leaf-unresolvable.csr -CA small.pem -CAkey small.key \
    -set_serial 7 -days 3650 -extfile unresolvable.cnf -extensions "$scheme" \
    -out "leaf-unresolvable-$scheme.pem" 2>/dev/null
done
rm leaf-unresolvable.csr
