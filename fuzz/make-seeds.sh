#!/usr/bin/env bash
# Writes seed inputs for every fuzz target into OUT_DIR/<target>/, one file
# per seed, made from the test fixtures' recipes (tests/sources/fixtures,
# tests/verify), the committed report fixtures and examples/. The shared
# corpora are not copied: scripts/fuzz.sh reads them in place. Needs the
# openssl command line tool, gzip and python3.
# Usage: fuzz/make-seeds.sh OUT_DIR   (OUT_DIR is replaced)
set -euo pipefail
out=${1:?usage: make-seeds.sh OUT_DIR}
root=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
fixtures=$out/fixtures
python=/usr/bin/python3

bash "$root/tests/sources/fixtures/make_fixtures.sh" "$fixtures/sources" \
  >/dev/null 2>&1
mkdir -p "$fixtures/verify"
bash "$root/tests/verify/make_trust_fixtures.sh" "$fixtures/verify" \
  >/dev/null 2>&1

# Every certificate in DER, one per file.
certs=$fixtures/certs
mkdir -p "$certs"
for f in "$fixtures"/sources/{leaf,inter,root,pem_text}.der \
  "$fixtures"/sources/*.expect.*.der "$root"/tests/report/fixtures/*.der; do
  cp "$f" "$certs/$(basename "$(dirname "$f")")_$(basename "$f")"
done
for f in "$fixtures"/verify/*.pem "$root/examples/example.pem"; do
  openssl x509 -in "$f" -outform DER \
    -out "$certs/$(basename "$(dirname "$f")")_$(basename "$f" .pem).der"
done

# Every file a user might hand over: PEM, DER, PKCS#7, PKCS#12, base64.
files=$fixtures/files
mkdir -p "$files"
cp "$fixtures"/sources/* "$files/" 2>/dev/null || true
rm -f "$files/stamp"
for f in "$fixtures"/verify/*.pem; do cp "$f" "$files/verify_$(basename "$f")"; done
cp "$root/examples/example.pem" "$files/"

seed_dir() { mkdir -p "$out/$1" && echo "$out/$1"; }
copy_seeds() {  # TARGET FILE...
  local dir
  dir=$(seed_dir "$1")
  shift
  cp "$@" "$dir/"
}

copy_seeds der_fuzzer "$certs"/* "$files"/*.der "$files"/*.ber "$files"/*.p12
copy_seeds x509_fuzzer "$certs"/*
copy_seeds verify_fuzzer "$certs"/* "$files"/*.pem
copy_seeds pem_fuzzer "$files"/*.pem
copy_seeds base64_fuzzer "$files"/*.b64 "$files"/*.pem
copy_seeds pkcs7_fuzzer "$files"/p7*.der "$files"/*.ber "$files"/signed_*.der \
  "$files"/enveloped.der "$files"/data.der "$files"/encrypted.der
copy_seeds pkcs12_fuzzer "$files"/*.p12
copy_seeds parse_file_fuzzer "$files"/*
copy_seeds report_fuzzer "$files"/* "$certs"/*

# URLs: the ones the certificates name, and hand-picked shapes; a seed with
# a line feed also names a request URL for the proxy rules.
dir=$(seed_dir url_fuzzer)
n=0
url_seed() { printf '%s' "$1" >"$dir/url_$((n++))"; }
for f in "$certs"/*; do
  openssl x509 -inform DER -in "$f" -noout -text 2>/dev/null |
    grep -o 'URI:[^ ,]*' | sed 's/^URI://' || true
done | sort -u | while read -r u; do printf '%s' "$u" >"$dir/cert_$(echo "$u" | md5sum | cut -c1-12)"; done
for u in 'https://www.example.test:8443/a/b?c=d#e' 'http://user:pw@[::1]:80/' \
  'example.test' 'example.test:443' '[2001:db8::1]:853' 'mailto:a@example.test' \
  '//host/path' 'http://%41%42/' 'ldap:///cn=x?y' 'http://[fe80::1%25eth0]/' \
  '127.0.0.1' 'a:b:c' '/just/a/path' 'http://h:99999999999999999999/' ''; do
  url_seed "$u"
done
url_seed $'proxy.example.test:3128\nhttp://www.example.test/'
url_seed $'socks5h://u:p@proxy.test\nhttps://[::1]:8443/x'
url_seed $'*.example.test,10.0.0.0/8,.corp:80\nhttp://a.example.test/'
url_seed $'localhost,::1\nhttp://localhost:80/'

# Command lines: arguments separated by NUL bytes.
dir=$(seed_dir flags_fuzzer)
n=0
args_seed() {
  local name=$dir/args_$((n++))
  printf '%s\0' "$@" | head -c -1 >"$name"
}
args_seed -c example.test
args_seed --chain --pass=secret -p file.pem -
args_seed -cP secret -- -H x
args_seed --host=false --chain=true a b
args_seed -h
args_seed --help=1
args_seed --nosuch
args_seed -P
args_seed -x
args_seed completion bash
args_seed completion zsh
args_seed __complete --
args_seed __complete -c ''
args_seed __completeNoDesc --p
args_seed -c __complete --pass ''

# HTTP responses: one options byte, the head, the body (see
# http_response_fuzzer.cpp).
dir=$(seed_dir http_response_fuzzer)
for f in "$certs"/*; do
  name=$(basename "$f")
  { printf '\x00HTTP/1.1 200 OK\r\nContent-Type: application/pkix-cert\r\n'
    printf 'Content-Length: %d\r\n\r\n' "$(stat -c %s "$f")"
    cat "$f"; } >"$dir/plain_$name"
  { printf '\x07HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n'
    gzip -c -n "$f"; } >"$dir/gzip_$name"
done
leaf=$fixtures/sources/leaf.der
{ printf '\x13HTTP/1.1 100 Continue\r\n\r\nHTTP/2 200\r\ncontent-encoding: GZIP\r\n'
  printf 'X-Folded: a\r\n  b\r\n\r\n'
  cat "$fixtures/sources/chain.pem" "$leaf" | gzip -c -n; gzip -c -n "$leaf"; } \
  >"$dir/two_members"
{ printf '\x21HTTP/1.1 200 OK\r\nContent-Length: 999999\r\n\r\n'; cat "$leaf"; } \
  >"$dir/too_long"
printf '\x00HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n' >"$dir/not_found"
printf '\x00HTTP/1.1 302 Found\r\nLocation: /next\r\n\r\n' >"$dir/redirect"
printf '\x00HTTP/1.1 302 Found\r\nLocation: \r\nLocation: /next\r\n\r\n' \
  >"$dir/empty_location"
{ printf '\x01HTTP/1.1 200 OK\r\nContent-Encoding: x-gzip\r\n\r\n'
  gzip -c -n "$leaf"; } >"$dir/x_gzip"
{ printf '\x01HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n'
  "$python" -c 'import sys, zlib; sys.stdout.buffer.write(zlib.compress(open(sys.argv[1], "rb").read()))' "$leaf"; } \
  >"$dir/deflate"
{ printf '\x00HTTP/1.1 200 OK\r\n\r\n'; cat "$fixtures/sources/p7.der"; } >"$dir/pkcs7"
{ printf '\x01HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n'
  gzip -c -n "$leaf" | head -c 40; } >"$dir/gzip_cut"

# TLS Certificate messages: entries of a 3-byte length and a DER
# certificate, leaf first.
dir=$(seed_dir tls_leaf_fuzzer)
pack() {  # OUT DER...
  "$python" - "$@" <<'PY'
import sys
with open(sys.argv[1], "wb") as out:
    for name in sys.argv[2:]:
        der = open(name, "rb").read()
        out.write(len(der).to_bytes(3, "big") + der)
PY
}
for f in "$certs"/*; do pack "$dir/one_$(basename "$f")" "$f"; done
s=$fixtures/sources
pack "$dir/chain" "$s/leaf.der" "$s/inter.der" "$s/root.der"
pack "$dir/reversed" "$s/root.der" "$s/inter.der" "$s/leaf.der"
pack "$dir/report_chain" "$root"/tests/report/fixtures/demo_{leaf,intermediate,root}.der
: >"$dir/empty"

echo "seeds in $out"
