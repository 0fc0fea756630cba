# Sourced (bash) by the fixture recipes under tests/: keys, and certificates
# issued with the openssl command-line tool, each valid between the two dates
# its recipe gives, so that a fixture is the same whatever day it is made.
# `openssl ca` is the one command of OpenSSL 3.0 that takes both dates, so
# self-signed certificates go through it too (-selfsign). Like every
# `openssl ca` certificate with extensions, they get a subjectKeyIdentifier,
# and an authorityKeyIdentifier when not self-signed, unless their section
# says "none"; one without extensions is version 1.
#
# Both functions work in the current directory; issue_cert keeps its CA
# database and configuration in $ISSUE_CERT_DIR (./issue_cert.d unless set).

# make_key NAME TYPE [genpkey options...]: NAME.key, a fresh private key
# (PKCS#8 PEM). TYPE is ec (P-256), p192, p384, rsa (2048 bits), rsaBITS
# (rsa768: 768 bits) or ed25519.
make_key() {
  local name=$1 type=$2
  shift 2
  local algorithm
  case $type in
    ec) algorithm=(-algorithm EC -pkeyopt ec_paramgen_curve:P-256) ;;
    p192) algorithm=(-algorithm EC -pkeyopt ec_paramgen_curve:P-192) ;;
    p384) algorithm=(-algorithm EC -pkeyopt ec_paramgen_curve:P-384) ;;
    rsa) algorithm=(-algorithm RSA -pkeyopt rsa_keygen_bits:2048) ;;
    rsa[0-9]*) algorithm=(-algorithm RSA -pkeyopt "rsa_keygen_bits:${type#rsa}") ;;
    ed25519) algorithm=(-algorithm ED25519) ;;
    *)
      echo "make_key: unknown key type: $type" >&2
      return 1
      ;;
  esac
  openssl genpkey "${algorithm[@]}" "$@" -out "$name.key" 2>/dev/null
}

# issue_cert NAME SUBJECT ISSUER START END [option...] [-- ca option...]
#   Writes NAME.pem: a certificate for NAME.key with the subject SUBJECT (an
#   openssl -subj text, UTF-8; kept as written: order, multi-valued RDNs),
#   signed with ISSUER.key under the name of ISSUER.pem, or with NAME.key
#   when ISSUER is "self". START and END are notBefore and notAfter,
#   YYYYMMDDHHMMSSZ.
# Options:
#   --serial HEX        the serial number; by default one more than that of
#                       the certificate issued before it here, the first
#                       being 1000 (hex)
#   --extfile FILE --ext SECTION
#                       the extensions of SECTION in the configuration FILE
#   --ext-lines TEXT    the extensions of these configuration lines
#                       (with neither: no extensions, version 1)
#   --key FILE          NAME's key is FILE, not NAME.key
#   --subject-mask MASK the string_mask for the subject's strings (utf8only
#                       unless told: UTF8String, but PrintableString for C
#                       and IA5String for emailAddress, whose types are
#                       fixed)
#   --ext-mask MASK     the string_mask for the names within extensions
#                       (dirName), utf8only unless told
# Options after "--" go to `openssl ca` as they are (-md sha1, -sigopt ...).
issue_cert() {
  local name=$1 subject=$2 issuer=$3 start=$4 end=$5
  shift 5
  local serial="" extfile="" ext="" ext_lines="" key="$name.key"
  local subject_mask=utf8only ext_mask=utf8only
  while (($#)); do
    case $1 in
      --serial) serial=$2 ;;
      --extfile) extfile=$2 ;;
      --ext) ext=$2 ;;
      --ext-lines) ext_lines=$2 ;;
      --key) key=$2 ;;
      --subject-mask) subject_mask=$2 ;;
      --ext-mask) ext_mask=$2 ;;
      --)
        shift
        break
        ;;
      *)
        echo "issue_cert: unknown option: $1" >&2
        return 1
        ;;
    esac
    shift 2
  done
  local dir=${ISSUE_CERT_DIR:-issue_cert.d}
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [[ -f $dir/serial ]] || echo 1000 >"$dir/serial"
  [[ -n $serial ]] && echo "$serial" >"$dir/serial"
  # A fresh database each time: the same serial number may be issued again.
  : >"$dir/index.txt"
  cat >"$dir/ca.cnf" <<CNF
[ca]
default_ca = issue_cert
[issue_cert]
database = $dir/index.txt
new_certs_dir = $dir
serial = $dir/serial
default_md = sha256
policy = any_name
unique_subject = no
email_in_dn = yes
string_mask = $ext_mask
[any_name]
commonName = optional
[req]
distinguished_name = dn
string_mask = $subject_mask
[dn]
CNF
  if [[ -n $ext_lines ]]; then
    printf '[ext]\n%s\n' "$ext_lines" >"$dir/ext.cnf"
    extfile=$dir/ext.cnf
    ext=ext
  fi
  local extensions=()
  [[ -n $ext ]] && extensions=(-extfile "$extfile" -extensions "$ext")
  local signer=(-cert "$issuer.pem" -keyfile "$issuer.key")
  [[ $issuer == self ]] && signer=(-selfsign -keyfile "$key")
  if ! openssl req -new -config "$dir/ca.cnf" -utf8 -key "$key" \
    -subj "$subject" -out "$dir/request.csr" 2>"$dir/log" ||
    ! openssl ca -batch -config "$dir/ca.cnf" -notext -preserveDN \
      -startdate "$start" -enddate "$end" "${signer[@]}" "${extensions[@]}" \
      -in "$dir/request.csr" -out "$name.pem" "$@" 2>"$dir/log"; then
    cat "$dir/log" >&2
    echo "issue_cert: $name ($subject) not issued" >&2
    return 1
  fi
  rm -f "$dir"/*.pem  # the copy that openssl ca files by serial number
}
