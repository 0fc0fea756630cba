#!/usr/bin/env bash
# Makes the certificates of the hostile-input tests with the openssl CLI,
# into DIR. Usage: make_hostile_certs.sh DIR
#
# Every certificate is valid from 2020-01-01 to 2049-12-31, whatever the day
# it is made on (tests/support/issue_cert.sh).
#
#   big-leaf.pem, .key   CN=Big Leaf, self-signed, carrying a 16000-byte
#                        private extension that
#                        makes it about 16 KB
#   big-chain.pem        99 other certificates of that size (CN=Filler 1
#                        to 99), sent after the leaf: a Certificate message
#                        of 100 certificates and about 1.6 MB, far over
#                        OpenSSL's default limit of 100 KB
#   small.der            CN=Small, self-signed, version 1, DER
#   small.p8             its private key, PKCS#8 DER (for PKCS#12 stores)
#   leaf-unresolvable-http.pem, leaf-unresolvable-https.pem
#                        CN=Unresolvable Leaf, issued by Small, whose
#                        CA-issuers URL names a host that no resolver
#                        knows: http:// and https://unresolvable.example/x
set -euo pipefail
dir=$1
source "$(dirname "$0")/../support/issue_cert.sh"
mkdir -p "$dir"
cd "$dir"
from=20200101000000Z
to=20491231235959Z

# 16000 bytes: a repeated pattern, written as hex into the config file so
# that no argument grows long.
padding=$(head -c 8000 /dev/zero | tr '\0' 'v' | od -An -tx1 -v | tr -d ' \n')
padding=$padding$padding
cat >ext.cnf <<CNF
[big]
basicConstraints = critical,CA:FALSE
1.3.6.1.4.1.55555.1 = ASN1:FORMAT:HEX,OCTETSTRING:$padding
CNF

big() {  # name subject key
  issue_cert "$1" "$2" self $from $to --key "$3.key" --extfile ext.cnf \
    --ext big
}

make_key big-leaf ec
big big-leaf /CN=Big\ Leaf big-leaf
: >big-chain.pem
make_key filler ec
for ((n = 1; n <= 99; n++)); do
  big work "/CN=Filler $n" filler
  cat work.pem >>big-chain.pem
done
rm work.pem

make_key small ec
issue_cert small /CN=Small self $from $to
openssl x509 -in small.pem -outform DER -out small.der
openssl pkcs8 -topk8 -nocrypt -in small.key -outform DER -out small.p8

cat >unresolvable.cnf <<'CNF'
[http]
authorityInfoAccess = caIssuers;URI:http://unresolvable.example/x
[https]
authorityInfoAccess = caIssuers;URI:https://unresolvable.example/x
CNF
make_key leaf-unresolvable ec
for scheme in http https; do
  issue_cert "leaf-unresolvable-$scheme" /CN=Unresolvable\ Leaf small \
    $from $to --key leaf-unresolvable.key --serial 07 \
    --extfile unresolvable.cnf --ext "$scheme"
done
