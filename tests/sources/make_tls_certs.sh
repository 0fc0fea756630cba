#!/usr/bin/env bash
# Makes the keys and certificates that the TLS test servers present, with
# the openssl CLI, into DIR. The tests run it into a temporary directory,
# for each set they use. Usage: make_tls_certs.sh DIR SET
#
#   rsa, ecdsa, ed25519  NAME.pem and NAME.key: a self-signed leaf, one per
#                        key type the client accepts (CN=NAME.test)
#   expired              self-signed RSA leaf valid only in January 2020
#   big_rsa              self-signed leaf with an 8200-bit RSA key, over the
#                        client's 8192-bit limit (five primes keep the key
#                        generation quick)
#   leaf                 leaf.test issued by an intermediate issued by a
#                        root; chain.pem holds the intermediate and root,
#                        bad_chain.pem the intermediate with its
#                        basicConstraints "critical" BOOLEAN encoded as 0x01,
#                        which OpenSSL reads and a DER reader must refuse
set -euo pipefail
dir=$1
set=$2
mkdir -p "$dir"
cd "$dir"

self_signed() {  # name, key algorithm options...
  local name=$1
  shift
  openssl genpkey "$@" -out "$name.key" 2>/dev/null
  openssl req -x509 -new -key "$name.key" -subj "/CN=$name.test" -days 30 \
    -out "$name.pem"
}

case $set in
rsa) self_signed rsa -algorithm RSA -pkeyopt rsa_keygen_bits:2048 ;;
ecdsa) self_signed ecdsa -algorithm EC -pkeyopt ec_paramgen_curve:P-256 ;;
ed25519) self_signed ed25519 -algorithm ED25519 ;;
big_rsa)
  self_signed big_rsa -algorithm RSA -pkeyopt rsa_keygen_bits:8200 \
    -pkeyopt rsa_keygen_primes:5
  ;;
expired)
  # Only `openssl ca` takes explicit validity dates.
  mkdir -p ca_db
  : >ca_db/index.txt
  echo 01 >ca_db/serial
  cat >ca.cnf <<'CNF'
[ca]
default_ca = expired_ca
[expired_ca]
database = ca_db/index.txt
new_certs_dir = ca_db
serial = ca_db/serial
default_md = sha256
policy = any
[any]
commonName = supplied
CNF
  openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 \
    -out expired.key 2>/dev/null
  openssl req -new -key expired.key -subj /CN=expired.test -out expired.csr
  openssl ca -batch -config ca.cnf -selfsign -keyfile expired.key \
    -in expired.csr -startdate 20200101000000Z -enddate 20200131000000Z \
    -notext -out expired.pem 2>/dev/null
  ;;
leaf)
  # root -> intermediate -> leaf
  ca_ext='basicConstraints=critical,CA:TRUE'
  for name in root intermediate leaf; do
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 \
      -out $name.key
  done
  openssl req -x509 -new -key root.key -subj /CN=root.test -days 30 \
    -addext "$ca_ext" -out root.pem
  openssl req -new -key intermediate.key -subj /CN=intermediate.test |
    openssl x509 -req -CA root.pem -CAkey root.key -days 30 \
      -extfile <(echo "$ca_ext") -out intermediate.pem 2>/dev/null
  openssl req -new -key leaf.key -subj /CN=leaf.test |
    openssl x509 -req -CA intermediate.pem -CAkey intermediate.key \
      -days 30 -out leaf.pem 2>/dev/null
  cat intermediate.pem root.pem >chain.pem

  openssl x509 -in intermediate.pem -outform DER -out intermediate.der
  python3 - intermediate.der bad_intermediate.der <<'PY'
import sys
data = open(sys.argv[1], "rb").read()
# extnID basicConstraints, then critical BOOLEAN TRUE
flagged = b"\x06\x03\x55\x1d\x13\x01\x01\xff"
assert data.count(flagged) == 1, "expected one critical basicConstraints"
open(sys.argv[2], "wb").write(data.replace(flagged, flagged[:-1] + b"\x01"))
PY
  openssl x509 -inform DER -in bad_intermediate.der -out bad_chain.pem
  ;;
*)
  echo "unknown set: $set" >&2
  exit 2
  ;;
esac
