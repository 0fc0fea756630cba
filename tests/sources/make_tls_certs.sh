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
# Every certificate is valid from 2020-01-01 to 2049-12-31 (expired: January
# 2020) whatever the day it is made on (tests/support/issue_cert.sh).
set -euo pipefail
dir=$1
set=$2
source "$(dirname "$0")/../support/issue_cert.sh"
mkdir -p "$dir"
cd "$dir"
from=20200101000000Z
to=20491231235959Z

# A CA's extensions, as openssl's own configuration gives a self-signed
# certificate (v3_ca).
ca_ext='subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid:always,issuer
basicConstraints=critical,CA:TRUE'

self_signed() {  # name, key type, genpkey options...
  local name=$1
  shift
  make_key "$name" "$@"
  issue_cert "$name" "/CN=$name.test" self $from $to --ext-lines "$ca_ext"
}

case $set in
rsa) self_signed rsa rsa ;;
ecdsa) self_signed ecdsa ec ;;
ed25519) self_signed ed25519 ed25519 ;;
big_rsa) self_signed big_rsa rsa8200 -pkeyopt rsa_keygen_primes:5 ;;
expired)
  make_key expired rsa
  issue_cert expired /CN=expired.test self 20200101000000Z 20200131000000Z \
    --serial 01
  ;;
leaf)
  # root -> intermediate -> leaf (version 1)
  for name in root intermediate leaf; do
    make_key $name ec
  done
  issue_cert root /CN=root.test self $from $to --ext-lines "$ca_ext"
  issue_cert intermediate /CN=intermediate.test root $from $to \
    --ext-lines 'basicConstraints=critical,CA:TRUE'
  issue_cert leaf /CN=leaf.test intermediate $from $to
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
