#!/usr/bin/env bash
# Writes the certificates that the X.509 parser tests read, using only the
# openssl command-line tool, into the directory given as the only argument.
# The tests run this script themselves (once per build tree) and compare the
# parsed certificates with what openssl prints about the same files, so keys
# and signatures may differ from run to run. Every certificate has the dates
# given here whatever the day it is made on (tests/support/issue_cert.sh);
# where not told otherwise, 2020-01-01 to 2120-01-01.
#
# For every certificate NAME.der that must parse, the script also writes
#   NAME.txt        openssl x509 -text -noout with RFC 2253 names, UTF-8 kept
#   NAME.fields     -serial, -dates (ISO 8601), -subject and -issuer lines
#   NAME.spki.der   the public key as openssl re-encodes it (when it can)
#
# Certificates signed for real (openssl req / ca / x509):
#   root_rsa         self-signed RSA CA, pathlen 2, serial 4096.
#   inter_ec         P-384 CA issued by root_rsa: name constraints in every
#                    form path validation reads, policy mappings, policy
#                    constraints, inhibitAnyPolicy; UTCTime at both ends of
#                    its range (1950-01-01, 2049-12-31 23:59:59).
#   leaf_ec          P-256 leaf issued by inter_ec: all SAN forms (IPv6,
#                    IPv4-mapped IPv6, link-local IPv6, directory, other
#                    name, registered ID), EKU, CRL distribution points in
#                    three shapes, AIA, policies with qualifiers, a 20-byte
#                    serial; GeneralizedTime validity 2050 to 9999.
#   ed25519_bmp      self-signed Ed25519, v3, names in BMPString.
#   rsa_pss          self-signed RSASSA-PSS (SHA-256, salt 32): algorithm
#                    parameters present.
#   v1_negative      v1 (no extensions) with serial -128, PrintableString
#                    names, issued by root_rsa.
#   v1_zero          v1 with serial 0 and an IA5String emailAddress.
#   critical_unknown leaf with a critical and a non-critical extension that
#                    the parser does not decode; a multi-valued RDN.
#
# Structures assembled with openssl asn1parse -genconf (signatures are dummy
# bytes; the parser does not check them). shaped_* must parse; every bad_*
# must be rejected, for the reason its name gives:
#   shaped_sig_unused_bits  a signatureValue with one unused bit.
#   shaped_eku_empty        an extKeyUsage that lists no purpose.
#   shaped_inhibit_negative, shaped_policy_constraints_negative,
#   shaped_mappings_empty   critical policy extensions that do not decode.
#   shaped_ku_not_bits, shaped_ku_trailing, shaped_eku_not_oid,
#   shaped_skid_not_octets, shaped_akid_empty_issuer, shaped_akid_bad_serial,
#   shaped_mappings_one_oid, shaped_pc_empty, shaped_inhibit_not_integer
#                           extensions only path validation reads whose
#                           values do not decode (not the type, data after
#                           it, a wrong element, an empty list or
#                           sequence, an INTEGER that is not DER).
#   shaped_ku_critical_ber, shaped_unknown_critical_ber,
#   shaped_unknown_trailing, shaped_unknown_no_value, shaped_ku_twice,
#   shaped_unknown_twice    keyUsage and an extension the parser does not
#                           decode (1.3.6.1.4.1.55555.99) whose Extension
#                           element is broken (critical flag 0x01, data
#                           after extnValue, extnValue not an OCTET STRING)
#                           or that appear twice.
#   shaped_nc_maximum, shaped_nc_minimum, shaped_nc_minimum_zero,
#   shaped_nc_unknown_form, shaped_nc_universal_form
#                           name constraints permitting DNS example.com,
#                           with another subtree that path validation
#                           cannot apply: an excluded directory name
#                           O=Evil Corp with maximum 99 (as a real bridge
#                           CA has it), minimum 1 on the DNS subtree, an
#                           excluded base of tag [9] or a UTF8String; and
#                           minimum 0 written out, which it can.
#   shaped_cp_unknown_qualifier, shaped_cp_cps_not_ia5,
#   shaped_cp_notice_not_sequence, shaped_cp_notice_trailing,
#   shaped_cp_notice_full   a critical certificatePolicies whose one
#                           policy has a qualifier that is neither a CPS
#                           pointer nor a user notice, a CPS pointer that
#                           is a UTF8String, a user notice that is an
#                           IA5String or has an INTEGER after its text; and
#                           a whole user notice (reference and text).
#   shaped_ok             v3 with issuer/subject unique IDs, a name in
#                         UniversalString and one in T61String.
#   shaped_undecodable_strings  a subject whose BMPString and
#                         UniversalString values hold code units that do
#                         not decode: a lone high and a lone low surrogate,
#                         a value above U+10FFFF, a surrogate. (openssl
#                         writes no BMPString of odd length; the name tests
#                         build those.)
#   bad_version           version 4 (encoded 3).
#   bad_explicit_v1       version v1 encoded instead of left out.
#   bad_v1_extensions     extensions in a v1 certificate.
#   bad_v1_unique_id      issuerUniqueID in a v1 certificate.
#   bad_duplicate_ext     subjectAltName twice.
#   bad_san_ip_length     an iPAddress of 5 bytes.
#   bad_san_dns_not_ia5   a dNSName holding a non-ASCII byte.
#   bad_san_uri_not_ia5   a URI holding a non-ASCII byte.
#   bad_san_empty         an empty subjectAltName sequence.
#   bad_san_unknown_form  a GeneralName with tag [9].
#   bad_san_constructed   a dNSName with the constructed bit set.
#   bad_nc_ip_mask        a name-constraint IP range with a broken mask.
#   bad_nc_ip_length      a name-constraint IP range of 4 bytes.
#   bad_nc_empty          name constraints without any subtrees.
#   bad_nc_distance_not_der  a subtree minimum that is no DER INTEGER.
#   bad_nc_after_maximum  a subtree with data after its maximum.
#   bad_sig_mismatch      outer signature algorithm differs from the inner.
#   bad_utctime_no_secs   UTCTime without seconds.
#   bad_gentime_fraction  GeneralizedTime with fractional seconds.
#   bad_critical_value    critical flag 0x01 (not DER).
#   bad_ext_trailing      basicConstraints value followed by extra bytes.
#   bad_sig_third_field   an AlgorithmIdentifier with a field after its
#                         parameters.
#   bad_san_element_trailing  a subjectAltName element with data after its
#                         extnValue.
#   bad_ext_no_oid        an Extension element without its extnID.
set -euo pipefail

out=${1:?usage: make_certs.sh OUTPUT_DIRECTORY}
mkdir -p "$out"
out=$(cd "$out" && pwd)
source "$(dirname "$0")/../support/issue_cert.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Describes NAME.der for the tests.
describe() {
  local name=$1 der="$out/$1.der"
  openssl x509 -inform DER -in "$der" -noout -text \
    -nameopt RFC2253,-esc_msb >"$out/$name.txt"
  openssl x509 -inform DER -in "$der" -noout -serial -dates -subject \
    -issuer -nameopt RFC2253,-esc_msb -dateopt iso_8601 >"$out/$name.fields"
  if openssl x509 -inform DER -in "$der" -noout -pubkey 2>/dev/null |
    openssl pkey -pubin -outform DER -out "$out/$name.spki.der" 2>/dev/null; then
    :
  else
    rm -f "$out/$name.spki.der"
  fi
}

# Runs a command quietly; shows what it wrote to stderr when it fails.
run() {
  if ! "$@" 2>stderr.log; then
    cat stderr.log >&2
    echo "make_certs.sh: failed: $*" >&2
    return 1
  fi
}

cat >ext.cnf <<'CNF'
[root_ext]
basicConstraints = critical, CA:TRUE, pathlen:2
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[inter_ext]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
nameConstraints = critical, permitted;DNS:.example.com, permitted;DNS:example.org, permitted;email:example.com, permitted;email:.mail.example.com, permitted;IP:192.0.2.0/255.255.255.0, permitted;IP:2001:db8::/ffff:ffff::, permitted;URI:.example.com, permitted;dirName:nc_dir, excluded;DNS:bad.example.com, excluded;IP:198.51.100.0/255.255.255.128, excluded;email:spam@example.com
certificatePolicies = 2.5.29.32.0
policyMappings = 1.3.6.1.4.1.55555.1:1.3.6.1.4.1.55555.2, 1.3.6.1.4.1.55555.3:1.3.6.1.4.1.55555.4
policyConstraints = requireExplicitPolicy:0, inhibitPolicyMapping:1
inhibitAnyPolicy = 2

[nc_dir]
C = DE
O = Varquil Test

[leaf_ext]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyAgreement
extendedKeyUsage = serverAuth, clientAuth, 1.3.6.1.4.1.55555.7
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
subjectAltName = DNS:www.example.com, DNS:*.example.com, email:ops@example.com, IP:192.0.2.10, IP:2001:db8::10, IP:::ffff:192.0.2.7, URI:https://www.example.com/path?q=1, dirName:san_dir, otherName:1.3.6.1.4.1.311.20.2.3;UTF8:upn@example.com, RID:1.2.3.4, DNS:mail.example.com, IP:fe80::1
crlDistributionPoints = crl_plain, crl_reasons, crl_relative
authorityInfoAccess = OCSP;URI:http://ocsp.example.com/, OCSP;URI:http://ocsp2.example.com/, caIssuers;URI:http://ca.example.com/inter.der, caIssuers;URI:ldap://ca.example.com/cn=inter
certificatePolicies = 1.3.6.1.4.1.55555.1, @policy_cps, @policy_notice

[san_dir]
C = DE
O = SAN Directory
CN = Directory Name

[crl_plain]
fullname = URI:http://crl.example.com/a.crl, URI:ldap://crl.example.com/cn=a

[crl_reasons]
fullname = URI:http://crl.example.com/b.crl
reasons = keyCompromise, CACompromise
CRLissuer = dirName:nc_dir

[crl_relative]
relativename = crl_rdn

[crl_rdn]
CN = Partition 1

[policy_cps]
policyIdentifier = 1.3.6.1.4.1.55555.5
CPS.1 = http://cps.example.com/

[policy_notice]
policyIdentifier = 1.3.6.1.4.1.55555.6
userNotice.1 = @notice

[notice]
explicitText = "Fixture notice"

[unknown_ext]
basicConstraints = CA:FALSE
1.3.6.1.4.1.55555.99 = critical, DER:05:00
1.3.6.1.4.1.55555.98 = ASN1:UTF8String:not decoded

[ed_ext]
basicConstraints = critical, CA:TRUE

[pss_ext]
keyUsage = digitalSignature
CNF
from=20200101000000Z
to=21200101000000Z

# root_rsa
run make_key root rsa
run issue_cert root "/C=DE/O=Varquil Test/CN=Varquil Root CA" self $from $to \
  --serial 1000 --extfile ext.cnf --ext root_ext
run openssl x509 -in root.pem -outform DER -out "$out/root_rsa.der"

# inter_ec
run make_key inter p384
run issue_cert inter "/C=DE/O=Varquil Test/CN=Varquil Inter CA" root \
  19500101000000Z 20491231235959Z --serial 01 --extfile ext.cnf --ext inter_ext
run openssl x509 -in inter.pem -outform DER -out "$out/inter_ec.der"

# leaf_ec
run make_key leaf ec
run issue_cert leaf "/C=DE/O=Varquil Test/OU=Ops/CN=www.example.com" inter \
  20500101000000Z 99991231235959Z \
  --serial 7F0102030405060708090A0B0C0D0E0F10111213 \
  --extfile ext.cnf --ext leaf_ext
run openssl x509 -in leaf.pem -outform DER -out "$out/leaf_ec.der"

# ed25519_bmp: BMPString is the only string type the mask allows.
run make_key ed ed25519
run issue_cert ed "/CN=Zoë Ünïcode/O=Ꭰ Org" self $from $to --serial 02 \
  --subject-mask MASK:0x800 --extfile ext.cnf --ext ed_ext
run openssl x509 -in ed.pem -outform DER -out "$out/ed25519_bmp.der"

# rsa_pss
run make_key pss rsa
run issue_cert pss "/CN=PSS Signed" self $from $to --serial 03 \
  --extfile ext.cnf --ext pss_ext \
  -- -md sha256 -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32
run openssl x509 -in pss.pem -outform DER -out "$out/rsa_pss.der"

# v1_negative and v1_zero: issued without extensions, so version 1, with
# PrintableString names. openssl ca takes no negative serial number: the
# first is made self-signed, then signed by root_rsa with openssl x509, its
# dates kept.
run make_key v1 ec
run issue_cert v1 "/C=DE/O=Legacy Org/CN=Legacy V1" self $from $to \
  --subject-mask nombstr
run openssl x509 -in v1.pem -CA root.pem -CAkey root.key -set_serial -128 \
  -preserve_dates -outform DER -out "$out/v1_negative.der"
run issue_cert zero "/CN=Zero Serial/emailAddress=zero@example.com" root \
  $from $to --key v1.key --serial 00 --subject-mask nombstr
run openssl x509 -in zero.pem -outform DER -out "$out/v1_zero.der"

# critical_unknown
run issue_cert multi "/C=DE/O=Varquil Test/OU=Ops+OU=Web/CN=Multi Valued" \
  root $from $to --key v1.key --serial 05 --extfile ext.cnf --ext unknown_ext
run openssl x509 -in multi.pem -outform DER -out "$out/critical_unknown.der"

for name in root_rsa inter_ec leaf_ec ed25519_bmp rsa_pss v1_negative \
  v1_zero critical_unknown; do
  describe "$name"
done

# Structures from a template: shaped NAME "VARIABLE=value"... writes
# NAME.der from the defaults below with the given sections replaced.
shaped() {
  local name=$1
  shift
  local version="ver=EXPLICIT:0,INTEGER:2"
  local inner_alg="oid=OID:sha256WithRSAEncryption"
  local outer_alg="oid=OID:sha256WithRSAEncryption"
  local not_before="nb=UTCTIME:000101000000Z"
  local not_after="na=GENTIME:20991231235959Z"
  local unique_ids=""
  local extensions="ext=EXPLICIT:3,SEQUENCE:exts"
  local exts="e1=SEQUENCE:bc_ext
e2=SEQUENCE:san_ext"
  local bc_ext="id=OID:basicConstraints
critical=BOOL:TRUE
val=OCTWRAP,SEQUENCE:bc"
  local subject="rdn1 = SET:subject_cn"
  local san="dns=IMPLICIT:2,IA5STRING:shaped.example.com
ip=IMPLICIT:7,FORMAT:HEX,OCTETSTRING:c0000201"
  local extra_sections=""
  local signature="sig = FORMAT:HEX,BITSTRING:0011223344556677"
  local assignment
  for assignment in "$@"; do
    local var=${assignment%%=*}
    local value=${assignment#*=}
    printf -v "$var" '%s' "$value"
  done
  cat >"$name.cnf" <<CNF
asn1 = SEQUENCE:cert
[cert]
tbs = SEQUENCE:tbs
alg = SEQUENCE:outer_alg
$signature
[tbs]
$version
serial = INTEGER:0x2a
alg = SEQUENCE:inner_alg
issuer = SEQUENCE:issuer
validity = SEQUENCE:validity
subject = SEQUENCE:subject
spki = SEQUENCE:spki
$unique_ids
$extensions
[inner_alg]
$inner_alg
null = NULL
[outer_alg]
$outer_alg
null = NULL
[issuer]
rdn1 = SET:issuer_cn
rdn2 = SET:issuer_o
[issuer_cn]
atv = SEQUENCE:issuer_cn_atv
[issuer_cn_atv]
type = OID:commonName
value = FORMAT:UTF8,UNIVERSALSTRING:Shaped 😀 Issuer
[issuer_o]
atv = SEQUENCE:issuer_o_atv
[issuer_o_atv]
type = OID:organizationName
value = T61STRING:Teletex Org
[subject]
$subject
[subject_cn]
atv = SEQUENCE:subject_cn_atv
[subject_cn_atv]
type = OID:commonName
value = UTF8:shaped.example.com
[validity]
$not_before
$not_after
[spki]
alg = SEQUENCE:ec_alg
key = FORMAT:HEX,BITSTRING:04aabbccdd
[ec_alg]
oid = OID:id-ecPublicKey
curve = OID:prime256v1
[exts]
$exts
[bc_ext]
$bc_ext
[bc]
ca = BOOL:TRUE
[san_ext]
id = OID:subjectAltName
val = OCTWRAP,SEQUENCE:san
[san]
$san
$extra_sections
CNF
  run openssl asn1parse -genconf "$name.cnf" -noout -out "$out/$name.der"
}

shaped shaped_ok "unique_ids=iuid=IMPLICIT:1,FORMAT:HEX,BITSTRING:a1
suid=IMPLICIT:2,FORMAT:HEX,BITSTRING:b2"
describe shaped_ok

# Read, though the trust check refuses them: a signature of 63 bits (one
# unused bit), an extKeyUsage listing no purpose, and policy extensions
# that do not decode.
shaped shaped_sig_unused_bits \
  "signature=sig = IMPLICIT:3U,FORMAT:HEX,OCTETSTRING:010011223344556676"
# Wide string values whose code units do not all decode.
wide_value() {  # SECTION TYPE HEX
  printf '[%s]\natv = SEQUENCE:%s_atv\n[%s_atv]\ntype = OID:%s\n' \
    "$1" "$1" "$1" "$2"
  printf 'value = IMPLICIT:%sU,FORMAT:HEX,OCTETSTRING:%s\n' "$3" "$4"
}
shaped shaped_undecodable_strings "subject=rdn1 = SET:bmp_high
rdn2 = SET:bmp_low
rdn3 = SET:universal_big
rdn4 = SET:universal_surrogate" "extra_sections=$(
  wide_value bmp_high organizationName 30 d83d0055
  wide_value bmp_low organizationalUnitName 30 004fdc00
  wide_value universal_big commonName 28 0011000000000043
  wide_value universal_surrogate localityName 28 0000dfff
)"
shaped shaped_eku_empty "exts=e1=SEQUENCE:eku_ext" "extra_sections=[eku_ext]
id = OID:extendedKeyUsage
val = OCTWRAP,SEQUENCE:empty
[empty]"
shaped shaped_inhibit_negative "exts=e1=SEQUENCE:inhibit_ext" \
  "extra_sections=[inhibit_ext]
id = OID:2.5.29.54
critical = BOOL:TRUE
val = OCTWRAP,INTEGER:-1"
shaped shaped_policy_constraints_negative "exts=e1=SEQUENCE:pc_ext" \
  "extra_sections=[pc_ext]
id = OID:policyConstraints
critical = BOOL:TRUE
val = OCTWRAP,SEQUENCE:pc
[pc]
require = IMPLICIT:0,INTEGER:-1"
shaped shaped_mappings_empty "exts=e1=SEQUENCE:pm_ext" \
  "extra_sections=[pm_ext]
id = OID:policyMappings
critical = BOOL:TRUE
val = OCTWRAP,SEQUENCE:empty
[empty]"

# Extensions only path validation reads, malformed in each way that
# matters; every one must still parse. with_ext NAME BODY...: the
# certificate with one more extension after basicConstraints, each BODY
# the lines of one Extension (more BODYs: more extensions).
with_ext() {
  local name=$1 exts="e1=SEQUENCE:bc_ext" sections="" n=2 body
  shift
  for body in "$@"; do
    exts+=$'\n'"e$n=SEQUENCE:x$n"
    sections+=$'\n'"[x$n]"$'\n'"$body"
    n=$((n + 1))
  done
  shaped "$name" "exts=$exts" "extra_sections=$sections"
}
ku_ok='id = OID:keyUsage
val = OCTWRAP,FORMAT:BITLIST,BITSTRING:5'
unknown_ok='id = OID:1.3.6.1.4.1.55555.99
val = OCTWRAP,NULL'
# The value does not decode. raw NAME OID HEX: with_ext with extension OID
# whose extnValue holds the bytes HEX.
raw() {
  with_ext "$1" "id = OID:$2
val = FORMAT:HEX,OCTETSTRING:$3"
}
raw shaped_ku_not_bits keyUsage 0400
raw shaped_ku_trailing keyUsage 030205a00500
raw shaped_eku_not_oid extendedKeyUsage 3003020101
raw shaped_skid_not_octets subjectKeyIdentifier 020101
raw shaped_akid_empty_issuer authorityKeyIdentifier 3002a100
raw shaped_akid_bad_serial authorityKeyIdentifier 300482020001
raw shaped_mappings_one_oid policyMappings 30073005060355040a
raw shaped_pc_empty policyConstraints 3000
raw shaped_inhibit_not_integer 2.5.29.54 0400
# The Extension element is broken or repeated:
with_ext shaped_ku_critical_ber 'id = OID:keyUsage
critical = IMPLICIT:1U,FORMAT:HEX,OCTETSTRING:01
val = OCTWRAP,FORMAT:BITLIST,BITSTRING:5'
with_ext shaped_unknown_critical_ber 'id = OID:1.3.6.1.4.1.55555.99
critical = IMPLICIT:1U,FORMAT:HEX,OCTETSTRING:01
val = OCTWRAP,NULL'
with_ext shaped_unknown_trailing "$unknown_ok
extra = NULL"
with_ext shaped_unknown_no_value 'id = OID:1.3.6.1.4.1.55555.99
critical = BOOL:TRUE
val = INTEGER:1'
with_ext shaped_ku_twice "$ku_ok" "$ku_ok"
with_ext shaped_unknown_twice "$unknown_ok" "$unknown_ok"
# An extension the report shows stays refused when its element is broken,
# and so does an element that cannot be told apart:
with_ext bad_san_element_trailing 'id = OID:subjectAltName
val = OCTWRAP,SEQUENCE:san
extra = NULL'
with_ext bad_ext_no_oid 'critical = BOOL:TRUE
val = OCTWRAP,NULL'

shaped bad_version "version=ver=EXPLICIT:0,INTEGER:3"
shaped bad_explicit_v1 "version=ver=EXPLICIT:0,INTEGER:0" "extensions="
shaped bad_v1_extensions "version="
shaped bad_v1_unique_id "version=" "extensions=" \
  "unique_ids=iuid=IMPLICIT:1,FORMAT:HEX,BITSTRING:a1"
shaped bad_duplicate_ext "exts=e1=SEQUENCE:san_ext
e2=SEQUENCE:bc_ext
e3=SEQUENCE:san_ext"
shaped bad_san_ip_length "san=ip=IMPLICIT:7,FORMAT:HEX,OCTETSTRING:c000020100"
shaped bad_san_dns_not_ia5 \
  "san=dns=IMPLICIT:2,FORMAT:HEX,OCTETSTRING:7a6fc3ab2e6578616d706c65"
shaped bad_san_uri_not_ia5 \
  "san=uri=IMPLICIT:6,FORMAT:HEX,OCTETSTRING:687474703a2f2f80"
shaped bad_san_empty "san="
shaped bad_san_unknown_form "san=x=IMPLICIT:9,IA5STRING:what"
shaped bad_san_constructed "san=dns=IMPLICIT:2,SEQUENCE:empty" \
  "extra_sections=[empty]"
nc_ext="exts=e1=SEQUENCE:nc_ext"
nc_head="[nc_ext]
id = OID:nameConstraints
critical = BOOL:TRUE
val = OCTWRAP,SEQUENCE:nc"
shaped bad_nc_ip_mask "$nc_ext" "extra_sections=$nc_head
[nc]
permitted = IMPLICIT:0,SEQUENCE:subtrees
[subtrees]
s1 = SEQUENCE:subtree
[subtree]
ip = IMPLICIT:7,FORMAT:HEX,OCTETSTRING:0a000000ff00ff00"
shaped bad_nc_ip_length "$nc_ext" "extra_sections=$nc_head
[nc]
permitted = IMPLICIT:0,SEQUENCE:subtrees
[subtrees]
s1 = SEQUENCE:subtree
[subtree]
ip = IMPLICIT:7,FORMAT:HEX,OCTETSTRING:0a000000"
shaped bad_nc_empty "$nc_ext" "extra_sections=$nc_head
[nc]"
# with_nc NAME PERMITTED EXCLUDED: a certificate whose nameConstraints
# lists each hold one GeneralSubtree of the given lines (an empty argument:
# no such list).
with_nc() {
  local name=$1 lists="" sections=$'[evil_name]\nrdn = SET:evil_rdn\n'
  sections+=$'[evil_rdn]\natv = SEQUENCE:evil_atv\n[evil_atv]\n'
  sections+=$'type = OID:organizationName\nvalue = PRINTABLESTRING:Evil Corp\n'
  if [[ -n $2 ]]; then
    lists+=$'permitted = IMPLICIT:0,SEQUENCE:permitted\n'
    sections+=$'[permitted]\ns = SEQUENCE:p\n[p]\n'"$2"$'\n'
  fi
  if [[ -n $3 ]]; then
    lists+=$'excluded = IMPLICIT:1,SEQUENCE:excluded\n'
    sections+=$'[excluded]\ns = SEQUENCE:x\n[x]\n'"$3"$'\n'
  fi
  shaped "$name" "$nc_ext" "extra_sections=$nc_head
[nc]
$lists$sections"
}
dns_base='base = IMPLICIT:2,IA5STRING:example.com'
evil_base='base = EXPLICIT:4,SEQUENCE:evil_name'
# Subtrees path validation cannot apply, read all the same:
with_nc shaped_nc_maximum "$dns_base" "$evil_base
max = IMPLICIT:1,INTEGER:99"
with_nc shaped_nc_minimum "$dns_base
min = IMPLICIT:0,INTEGER:1" ""
with_nc shaped_nc_minimum_zero "$dns_base
min = IMPLICIT:0,INTEGER:0" ""
with_nc shaped_nc_unknown_form "$dns_base" 'base = IMPLICIT:9,IA5STRING:what'
with_nc shaped_nc_universal_form "$dns_base" 'base = UTF8String:example.org'
# Critical policies whose qualifier path validation cannot interpret, and
# one it can: with_qualifier NAME LINE... gives policy
# 1.3.6.1.4.1.55555.5 one PolicyQualifierInfo of the LINEs.
with_qualifier() {
  local name=$1
  shift
  with_ext "$name" "id = OID:certificatePolicies
critical = BOOL:TRUE
val = OCTWRAP,SEQUENCE:policies
[policies]
p = SEQUENCE:policy
[policy]
id = OID:1.3.6.1.4.1.55555.5
qualifiers = SEQUENCE:qualifiers
[qualifiers]
q = SEQUENCE:qualifier
[qualifier]
$(printf '%s\n' "$@")
[notice_ref]
organization = UTF8:Org
numbers = SEQUENCE:notice_numbers
[notice_numbers]
n = INTEGER:1"
}
with_qualifier shaped_cp_unknown_qualifier 'id = OID:1.3.6.1.4.1.55555.8' \
  'value = UTF8:x'
with_qualifier shaped_cp_cps_not_ia5 'id = OID:1.3.6.1.5.5.7.2.1' \
  'value = UTF8:http://cps.example/'
with_qualifier shaped_cp_notice_not_sequence 'id = OID:1.3.6.1.5.5.7.2.2' \
  'value = IA5STRING:notice'
with_qualifier shaped_cp_notice_trailing 'id = OID:1.3.6.1.5.5.7.2.2' \
  'value = SEQUENCE:bad_notice' '[bad_notice]' 'text = UTF8:notice' \
  'more = INTEGER:1'
with_qualifier shaped_cp_notice_full 'id = OID:1.3.6.1.5.5.7.2.2' \
  'value = SEQUENCE:notice' '[notice]' 'ref = SEQUENCE:notice_ref' \
  'text = BMPSTRING:notice'
# Broken subtrees:
with_nc bad_nc_distance_not_der "$dns_base
min = IMPLICIT:0,FORMAT:HEX,OCTETSTRING:0001" ""
with_nc bad_nc_after_maximum "$dns_base
max = IMPLICIT:1,INTEGER:2
extra = NULL" ""
shaped bad_sig_mismatch "outer_alg=oid=OID:sha384WithRSAEncryption"
shaped bad_utctime_no_secs "not_before=nb=UTCTIME:0001010000Z"
shaped bad_gentime_fraction "not_after=na=GENTIME:20991231235959.5Z"
shaped bad_critical_value "bc_ext=id=OID:basicConstraints
critical=IMPLICIT:1U,FORMAT:HEX,OCTETSTRING:01
val=OCTWRAP,SEQUENCE:bc"
shaped bad_ext_trailing "bc_ext=id=OID:basicConstraints
val=FORMAT:HEX,OCTETSTRING:30030101ff0500"
shaped bad_sig_third_field "inner_alg=oid=OID:sha256WithRSAEncryption
extra=NULL"
