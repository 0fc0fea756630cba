#!/usr/bin/env bash
# Writes the certificates that the trust check tests read, with the openssl
# command-line tool only, into the directory given as the only argument (PEM,
# one certificate per NAME.pem). The tests run it once per build tree; keys
# are fresh on every run, and the tests look only at verdicts and texts.
#
# Every certificate is valid from 2020-01-01 to 2040-01-01 unless told
# otherwise, whatever the day it is made on (tests/support/issue_cert.sh);
# the tests pin their clock to 2030-06-01 12:00:00 UTC.
#
# Store certificates (the tests put them in bundles and folders):
#   root            EC CA "CN=Trust Root,O=Varquil Test".
#   rsa_root        RSA CA "CN=RSA Root".
#   ed_root         Ed25519 CA "CN=Ed Root".
#   expired_root    CA "CN=Expired Root", 2010-01-01 to 2020-01-01.
#   not_ca_root     "CN=Not A CA": basicConstraints CA:FALSE.
#   no_sign_root    "CN=No Sign Root": CA, keyUsage without keyCertSign.
#   pathlen_root    "CN=Pathlen Root": CA with pathlen 0.
#   nc_root         "CN=Constrained Root": permits DNS good.example, excludes
#                   DNS bad.good.example.
#   twin_a, twin_b  two CAs named "CN=Twin Root" with different keys; a
#                   bundle lists twin_a first.
#   client_root     "CN=Client Root": CA whose EKU lists only clientAuth.
#   v1_root         "CN=V1 Root": a version 1 certificate (no extensions).
#   weak_rsa_root   "CN=Weak RSA Root": CA with a 768-bit RSA key.
#   p192_root       "CN=P-192 Root": CA with a key on P-192.
#   dir_evil_root   "CN=Evil Excluding Root": excludes the directory name
#                   O=Evil Corp, written as a PrintableString.
#   dir_good_root   "CN=Good Permitting Root": permits only O=Good Corp,
#                   written as a PrintableString.
# Certificates checked against them:
#   leaf_plain      issued by root, no EKU, SAN www.good.example.
#   leaf_server     issued by root, EKU serverAuth.
#   leaf_client     issued by root, EKU clientAuth only.
#   inter           CA "CN=Trust Intermediate" issued by root (not in any
#                   store); leaf_inter is issued by it.
#   leaf_expired    issued by root, 2020-01-01 to 2025-01-01.
#   leaf_future     issued by root, 2035-01-01 to 2040-01-01.
#   leaf_of_expired, leaf_of_not_ca, leaf_of_no_sign, leaf_of_client
#                   issued by the store certificate of that name.
#   ca_of_pathlen   CA issued by pathlen_root (a leaf CA is no intermediate).
#   nc_inside       SAN www.good.example under nc_root.
#   nc_excluded     SAN x.bad.good.example under nc_root.
#   nc_outside      SAN www.other.example under nc_root.
#   nc_no_san       no subjectAltName under nc_root.
#   policy_none     requireExplicitPolicy 0 and no certificatePolicies.
#   policy_some     requireExplicitPolicy 0 and policy 1.3.6.1.4.1.99999.7.
#   twin_leaf_b     signed by twin_b's key; no authorityKeyIdentifier, so
#                   twin_a is tried first and fails its signature.
#   twin_leaf_x     signed by a key no store certificate holds, no AKI.
#   critical        a critical extension 1.3.6.1.4.1.99999.1 (unknown).
#   rsa_sha256      issued by rsa_root with SHA-256 (PKCS#1 v1.5).
#   rsa_pss         issued by rsa_root with RSASSA-PSS, SHA-256, salt 32.
#   rsa_sha1        issued by rsa_root with SHA-1.
#   ed_leaf         issued by ed_root with Ed25519.
#   leaf_of_v1, leaf_of_weak_rsa, leaf_of_p192
#                   issued by the store certificate of that name.
#   dir_evil_utf8, dir_evil_upper, dir_evil_spaces
#                   "O=Evil Corp" as UTF8String, as "EVIL CORP" and as
#                   "Evil  Corp" (two spaces), under dir_evil_root; no SAN.
#   dir_good_utf8   "O=Good Corp" as UTF8String under dir_good_root.
#   dir_good_other  "O=Other Corp" under dir_good_root.
#   eku_empty       an extKeyUsage that lists no purpose.
#   inhibit_negative, policy_constraints_negative
#                   inhibitAnyPolicy -1; policyConstraints with
#                   requireExplicitPolicy -1.
#   sig_unused_bits issued by rsa_root, its signatureValue then rewritten
#                   to declare one unused bit (2,047 bits).
#   ku_malformed, eku_malformed, skid_malformed, akid_malformed,
#   mappings_malformed
#                   issued by root, with a keyUsage that is no BIT STRING
#                   (critical), an extKeyUsage listing an INTEGER, a
#                   subjectKeyIdentifier that is an INTEGER, an
#                   authorityKeyIdentifier with an empty issuer name list,
#                   an empty policyMappings.
#   odd_qualifier_critical, odd_qualifier
#                   issued by root, with a certificatePolicies (critical,
#                   and not) whose policy 1.3.6.1.4.1.99999.7 has the
#                   qualifier 1.3.6.1.4.1.99999.8, neither a CPS pointer
#                   nor a user notice.
#   unknown_critical_ber, unknown_twice
#                   issued by root, then rewritten: a critical extension
#                   1.3.6.1.4.1.99999.3 whose flag is 0x01 (BER, not DER);
#                   1.3.6.1.4.1.99999.4 twice.
#   bridge_root     (store) "CN=bridge root": permits DNS good.example and
#                   excludes the directory name O=Evil Corp with maximum
#                   99; leaf_of_bridge (SAN www.good.example) is issued by
#                   it.
#   ninth_root      (store) "CN=ninth root": permits DNS good.example
#                   and excludes a subtree of tag [9], outside
#                   GeneralName; leaf_of_ninth is issued by it.
#   mail_excluding_root, mail_permitting_root, at_excluding_root
#                   (store) CAs named by their file names ("CN=mail
#                   excluding root" and so on) that exclude the mailbox
#                   foo@example.com, permit mail at example.com, exclude
#                   "@example.com" (which is no rfc822Name constraint).
#   two_ats_excluded, two_ats_permitted
#                   SAN email foo@bar@example.com (no mailbox), issued by
#                   mail_excluding_root and by mail_permitting_root.
#   leaf_of_at_excluding  SAN email foo@example.com under at_excluding_root.
#   bad_skid_root   (store) "CN=Bad SKID Root", a CA whose
#                   subjectKeyIdentifier is an INTEGER; leaf_of_bad_skid
#                   is issued by it.
set -euo pipefail

out=${1:?usage: make_trust_fixtures.sh OUTPUT_DIRECTORY}
mkdir -p "$out"
out=$(cd "$out" && pwd)
source "$(dirname "$0")/../support/issue_cert.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The extension sections that the certificates below name.
cat >ext.cnf <<'CNF'
[root]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = none

[pathlen_root]
basicConstraints = critical,CA:TRUE,pathlen:0
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = none

[not_ca_root]
basicConstraints = critical,CA:FALSE
keyUsage = critical,keyCertSign,digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = none

[no_sign_root]
basicConstraints = critical,CA:TRUE
keyUsage = critical,digitalSignature,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = none

[nc_root]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = none
nameConstraints = critical,permitted;DNS:good.example,excluded;DNS:bad.good.example

[client_root]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign
extendedKeyUsage = clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = none

[inter]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[leaf]
basicConstraints = CA:FALSE
subjectAltName = DNS:www.good.example
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[leaf_server]
basicConstraints = CA:FALSE
subjectAltName = DNS:www.good.example
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[leaf_client]
basicConstraints = CA:FALSE
subjectAltName = DNS:www.good.example
extendedKeyUsage = clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[nc_excluded]
subjectAltName = DNS:x.bad.good.example
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[nc_outside]
subjectAltName = DNS:www.other.example
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[nc_no_san]
basicConstraints = CA:FALSE
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[policy_none]
subjectAltName = DNS:www.good.example
policyConstraints = requireExplicitPolicy:0
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[policy_some]
subjectAltName = DNS:www.good.example
policyConstraints = requireExplicitPolicy:0
certificatePolicies = 1.3.6.1.4.1.99999.7
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[no_aki]
subjectAltName = DNS:www.good.example
subjectKeyIdentifier = hash
authorityKeyIdentifier = none

[critical]
subjectAltName = DNS:www.good.example
1.3.6.1.4.1.99999.1 = critical,ASN1:UTF8String:must be understood
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[eku_empty]
subjectAltName = DNS:www.good.example
2.5.29.37 = DER:3000
authorityKeyIdentifier = keyid

[inhibit_negative]
subjectAltName = DNS:www.good.example
2.5.29.54 = DER:0201ff
authorityKeyIdentifier = keyid

[policy_constraints_negative]
subjectAltName = DNS:www.good.example
2.5.29.36 = DER:30038001ff
authorityKeyIdentifier = keyid

[bad_skid_root]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign
2.5.29.14 = DER:020101
authorityKeyIdentifier = none
CNF

# Leaves issued by root with extensions written as DER: leaf_section NAME
# LINE... adds section NAME with the leaf's subjectAltName and the LINEs.
leaf_section() {
  printf '\n[%s]\nsubjectAltName = DNS:www.good.example\n' "$1" >>ext.cnf
  shift
  printf '%s\n' "$@" >>ext.cnf
}
aki='authorityKeyIdentifier = keyid'
leaf_section ku_malformed '2.5.29.15 = critical,DER:0400' "$aki"
leaf_section eku_malformed '2.5.29.37 = DER:3003020101' "$aki"
leaf_section skid_malformed '2.5.29.14 = DER:020101' "$aki"
leaf_section akid_malformed '2.5.29.35 = DER:3002a100'
leaf_section mappings_malformed '2.5.29.33 = DER:3000' "$aki"
leaf_section unknown_critical '1.3.6.1.4.1.99999.3 = critical,DER:0500' "$aki"
leaf_section unknown_two '1.3.6.1.4.1.99999.4 = DER:0500' \
  '1.3.6.1.4.1.99999.5 = DER:0500' "$aki"

# Policies with a qualifier that is neither a CPS pointer nor a user
# notice, critical and not: SEQUENCE { SEQUENCE { 1.3.6.1.4.1.99999.7,
# SEQUENCE { SEQUENCE { 1.3.6.1.4.1.99999.8, UTF8String "x" } } } }.
odd_policies=301f301d06092b06010401868d1f073010300e06092b06010401868d1f080c0178
leaf_section odd_qualifier_critical "2.5.29.32 = critical,DER:$odd_policies" \
  "$aki"
leaf_section odd_qualifier "2.5.29.32 = DER:$odd_policies" "$aki"

# Roots with rfc822Name constraints and the leaves checked against them:
# mail_root_section NAME CONSTRAINT adds the CA section NAME.
mail_root_section() {
  printf '\n[%s]\nbasicConstraints = critical,CA:TRUE\n' "$1" >>ext.cnf
  printf 'keyUsage = critical,keyCertSign\nsubjectKeyIdentifier = hash\n' \
    >>ext.cnf
  printf 'nameConstraints = critical,%s\n' "$2" >>ext.cnf
}
mail_root_section mail_excluding_root 'excluded;email:foo@example.com'
mail_root_section mail_permitting_root 'permitted;email:example.com'
mail_root_section at_excluding_root 'excluded;email:@example.com'
printf '\n[%s]\nsubjectAltName = email:%s\n%s\n' \
  two_ats foo@bar@example.com "$aki" \
  mailbox foo@example.com "$aki" >>ext.cnf

# Roots whose name constraints permit DNS good.example and exclude a
# subtree that path validation cannot apply, given as ASN.1 since openssl's
# own syntax cannot write it: nc_root_section NAME LINE... adds section
# NAME, whose excluded GeneralSubtree holds the LINEs.
nc_root_section() {
  local name=$1
  shift
  cat >>ext.cnf <<SECTION

[$name]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = none
2.5.29.30 = critical,ASN1:SEQUENCE:${name}_nc
[${name}_nc]
permitted = IMPLICIT:0,SEQUENCE:${name}_permitted
excluded = IMPLICIT:1,SEQUENCE:${name}_excluded
[${name}_permitted]
s = SEQUENCE:${name}_good
[${name}_good]
base = IMPLICIT:2,IA5STRING:good.example
[${name}_excluded]
s = SEQUENCE:${name}_subtree
[${name}_subtree]
SECTION
  printf '%s\n' "$@" >>ext.cnf
}
# The directory name O=Evil Corp with maximum 99, as a real bridge CA has
# it; a base of tag [9], outside GeneralName.
nc_root_section bridge_root 'base = EXPLICIT:4,SEQUENCE:evil_name' \
  'maximum = IMPLICIT:1,INTEGER:99' '[evil_name]' 'rdn = SET:evil_rdn' \
  '[evil_rdn]' 'atv = SEQUENCE:evil_atv' '[evil_atv]' \
  'type = OID:organizationName' 'value = PRINTABLESTRING:Evil Corp'
nc_root_section ninth_root 'base = IMPLICIT:9,IA5STRING:bad.good.example'

# Roots whose names and directory-name constraints are PrintableStrings
# (issued with the string mask "default").
cat >dir_roots.cnf <<'CNF'
[dir_evil_root]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign
subjectKeyIdentifier = hash
nameConstraints = critical,excluded;dirName:evil_corp
[dir_good_root]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign
subjectKeyIdentifier = hash
nameConstraints = critical,permitted;dirName:good_corp
[evil_corp]
O = Evil Corp
[good_corp]
O = Good Corp
CNF
# issue NAME SUBJECT SECTION ISSUER|self START END [issue_cert options]:
# NAME.pem with the extensions of SECTION in ext.cnf, copied to the output.
issue() {
  local name=$1 subject=$2 section=$3 issuer=$4 start=$5 end=$6
  shift 6
  issue_cert "$name" "$subject" "$issuer" "$start" "$end" \
    --extfile ext.cnf --ext "$section" "$@"
  cp "$name.pem" "$out/$name.pem"
}

from=20200101000000Z
to=20400101000000Z

# The self-signed store certificates, one a line: NAME KEY SECTION SUBJECT
# (KEY a type of make_key, SECTION of ext.cnf); serial numbers follow the
# order of the lines.
while read -r name key section subject; do
  make_key "$name" "$key"
  if [[ $name == expired_root ]]; then
    issue "$name" "$subject" "$section" self 20100101000000Z 20200101000000Z
  else
    issue "$name" "$subject" "$section" self $from $to
  fi
done <<'ROOTS'
root ec root /O=Varquil Test/CN=Trust Root
rsa_root rsa root /CN=RSA Root
ed_root ed25519 root /CN=Ed Root
expired_root ec root /CN=Expired Root
not_ca_root ec not_ca_root /CN=Not A CA
no_sign_root ec no_sign_root /CN=No Sign Root
pathlen_root ec pathlen_root /CN=Pathlen Root
nc_root ec nc_root /CN=Constrained Root
twin_a ec root /CN=Twin Root
twin_b ec root /CN=Twin Root
client_root ec client_root /CN=Client Root
bridge_root ec bridge_root /CN=bridge root
ninth_root ec ninth_root /CN=ninth root
mail_excluding_root ec mail_excluding_root /CN=mail excluding root
mail_permitting_root ec mail_permitting_root /CN=mail permitting root
at_excluding_root ec at_excluding_root /CN=at excluding root
bad_skid_root ec bad_skid_root /CN=Bad SKID Root
weak_rsa_root rsa768 root /CN=Weak RSA Root
p192_root p192 root /CN=P-192 Root
ROOTS
# Version 1: issued without extensions.
make_key v1_root ec
issue_cert v1_root "/CN=V1 Root" self $from $to
cp v1_root.pem "$out/v1_root.pem"
make_key dir_evil_root ec
issue_cert dir_evil_root "/CN=Evil Excluding Root" self $from $to \
  --extfile dir_roots.cnf --ext dir_evil_root \
  --subject-mask default --ext-mask default
make_key dir_good_root ec
issue_cert dir_good_root "/CN=Good Permitting Root" self $from $to \
  --extfile dir_roots.cnf --ext dir_good_root \
  --subject-mask default --ext-mask default
cp dir_evil_root.pem dir_good_root.pem "$out/"

for name in leaf_plain leaf_server leaf_client inter leaf_inter leaf_expired \
  leaf_future leaf_of_expired leaf_of_not_ca leaf_of_no_sign leaf_of_client \
  ca_of_pathlen nc_inside nc_excluded nc_outside nc_no_san policy_none \
  policy_some twin_leaf_b twin_leaf_x stray_ca critical rsa_sha256 rsa_pss \
  rsa_sha1 leaf_of_v1 leaf_of_weak_rsa leaf_of_p192 dir_evil_utf8 \
  dir_evil_upper dir_evil_spaces dir_good_utf8 dir_good_other eku_empty \
  inhibit_negative policy_constraints_negative sig_unused_bits ku_malformed \
  eku_malformed skid_malformed akid_malformed mappings_malformed \
  unknown_critical_ber unknown_twice leaf_of_bad_skid leaf_of_bridge \
  leaf_of_ninth two_ats_excluded two_ats_permitted leaf_of_at_excluding \
  odd_qualifier_critical odd_qualifier; do
  make_key $name ec
done
make_key ed_leaf ed25519

issue leaf_plain "/CN=Plain Leaf" leaf root $from $to
issue leaf_server "/CN=Server Leaf" leaf_server root $from $to
issue leaf_client "/CN=Client Leaf" leaf_client root $from $to
issue inter "/CN=Trust Intermediate" inter root $from $to
issue leaf_inter "/CN=Leaf Under Intermediate" leaf inter $from $to
issue leaf_expired "/CN=Expired Leaf" leaf root $from 20250101000000Z
issue leaf_future "/CN=Future Leaf" leaf root 20350101000000Z $to
issue leaf_of_expired "/CN=Leaf Of Expired" leaf expired_root $from $to
issue leaf_of_not_ca "/CN=Leaf Of Not A CA" leaf not_ca_root $from $to
issue leaf_of_no_sign "/CN=Leaf Of No Sign" leaf no_sign_root $from $to
issue leaf_of_client "/CN=Leaf Of Client Root" leaf client_root $from $to
issue ca_of_pathlen "/CN=CA Under Pathlen" inter pathlen_root $from $to
issue nc_inside "/CN=Inside" leaf nc_root $from $to
issue nc_excluded "/CN=Excluded" nc_excluded nc_root $from $to
issue nc_outside "/CN=Outside" nc_outside nc_root $from $to
issue nc_no_san "/CN=www.good.example" nc_no_san nc_root $from $to
issue policy_none "/CN=Policy None" policy_none root $from $to
issue policy_some "/CN=Policy Some" policy_some root $from $to
issue twin_leaf_b "/CN=Twin Leaf B" no_aki twin_b $from $to
# Signed by a stray key under the twins' name: no store key fits.
issue_cert stray_ca "/CN=Twin Root" self $from $to --extfile ext.cnf --ext root
issue twin_leaf_x "/CN=Twin Leaf X" no_aki stray_ca $from $to
issue critical "/CN=Critical Leaf" critical root $from $to
issue rsa_sha256 "/CN=RSA SHA-256 Leaf" leaf rsa_root $from $to
issue rsa_pss "/CN=RSA PSS Leaf" leaf rsa_root $from $to \
  -- -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest
issue rsa_sha1 "/CN=RSA SHA-1 Leaf" leaf rsa_root $from $to -- -md sha1
issue ed_leaf "/CN=Ed Leaf" leaf ed_root $from $to
issue leaf_of_v1 "/CN=Leaf Of V1" no_aki v1_root $from $to
issue leaf_of_weak_rsa "/CN=Leaf Of Weak RSA" leaf weak_rsa_root $from $to
issue leaf_of_p192 "/CN=Leaf Of P-192" leaf p192_root $from $to
issue dir_evil_utf8 "/O=Evil Corp/CN=Evil Leaf" nc_no_san dir_evil_root \
  $from $to
issue dir_evil_upper "/O=EVIL CORP/CN=Evil Leaf" nc_no_san dir_evil_root \
  $from $to
issue dir_evil_spaces "/O=Evil  Corp/CN=Evil Leaf" nc_no_san dir_evil_root \
  $from $to
issue dir_good_utf8 "/O=Good Corp/CN=Good Leaf" nc_no_san dir_good_root \
  $from $to
issue dir_good_other "/O=Other Corp/CN=Other Leaf" nc_no_san dir_good_root \
  $from $to
issue eku_empty "/CN=Empty EKU" eku_empty root $from $to
issue inhibit_negative "/CN=Inhibit Negative" inhibit_negative root $from $to
issue policy_constraints_negative "/CN=Policy Constraints Negative" \
  policy_constraints_negative root $from $to
for name in ku_malformed eku_malformed skid_malformed akid_malformed \
  mappings_malformed odd_qualifier_critical odd_qualifier; do
  issue $name "/CN=Malformed $name" $name root $from $to
done
issue leaf_of_bad_skid "/CN=Leaf Of Bad SKID" no_aki bad_skid_root $from $to
issue leaf_of_bridge "/CN=Leaf Of Bridge" leaf bridge_root $from $to
issue leaf_of_ninth "/CN=Leaf Of Ninth" leaf ninth_root $from $to
issue two_ats_excluded "/CN=Two Ats" two_ats mail_excluding_root $from $to
issue two_ats_permitted "/CN=Two Ats" two_ats mail_permitting_root \
  $from $to
issue leaf_of_at_excluding "/CN=Mailbox" mailbox at_excluding_root \
  $from $to
# Broken Extension elements, which openssl does not write: the signed
# certificate is rewritten (so its signature no longer holds, which the
# checks that refuse it never reach). rewrite NAME FROM TO replaces the one
# place where the DER of NAME.pem holds the hex bytes FROM.
rewrite() {
  python3 - "$out/$1.pem" "$2" "$3" <<'PY'
import base64, sys
path, old, new = sys.argv[1], bytes.fromhex(sys.argv[2]), bytes.fromhex(sys.argv[3])
text = open(path).read()
body = "".join(l for l in text.splitlines() if not l.startswith("-----"))
der = base64.b64decode(body)
assert der.count(old) == 1 and len(old) == len(new)
b64 = base64.b64encode(der.replace(old, new)).decode()
lines = [b64[i:i + 64] for i in range(0, len(b64), 64)]
open(path, "w").write("-----BEGIN CERTIFICATE-----\n" + "\n".join(lines) +
                      "\n-----END CERTIFICATE-----\n")
PY
}
# 1.3.6.1.4.1.99999.3 is 06 09 2b 06 01 04 01 86 8d 1f 03.
issue unknown_critical_ber "/CN=Unknown Critical BER" unknown_critical root \
  $from $to
rewrite unknown_critical_ber 2b06010401868d1f030101ff 2b06010401868d1f03010101
issue unknown_twice "/CN=Unknown Twice" unknown_two root $from $to
rewrite unknown_twice 2b06010401868d1f05 2b06010401868d1f04
issue sig_unused_bits "/CN=Unused Bits" leaf rsa_root $from $to
# The RSA signature is the last 256 bytes, after 03 82 01 01 00: declare one
# unused bit and clear it, as DER wants the unused bits zero.
python3 - "$out/sig_unused_bits.pem" <<'PY'
import base64, sys
path = sys.argv[1]
text = open(path).read()
body = "".join(l for l in text.splitlines() if not l.startswith("-----"))
der = bytearray(base64.b64decode(body))
assert der[-261:-256] == b"\x03\x82\x01\x01\x00"
der[-257] = 1
der[-1] &= 0xFE
b64 = base64.b64encode(bytes(der)).decode()
lines = [b64[i:i + 64] for i in range(0, len(b64), 64)]
open(path, "w").write("-----BEGIN CERTIFICATE-----\n" + "\n".join(lines) +
                      "\n-----END CERTIFICATE-----\n")
PY
