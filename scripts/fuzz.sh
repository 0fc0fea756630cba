#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 (clang 14 cannot compile
# std::expected from libstdc++ 12) and runs each for a while.
# Usage: scripts/fuzz.sh [seconds-per-target] [corpora-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
corpora=${2:-../shared/corpora}

for p in clang-16 libclang-rt-16-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      clang-16 libclang-rt-16-dev >/dev/null
    break
  }
done

# libstdc++ 12 guards std::expected behind a newer concepts level than
# clang 16 announces; the features it needs are there.
CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja \
  -DVARQUIL_FUZZ=ON -DVARQUIL_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-D__cpp_concepts=202002L -Wno-macro-redefined" >/dev/null
ninja -C build-fuzz

declare -A seeds=(
  [der_fuzzer]="der_roundtrip_corpus cert_corpus"
  [x509_fuzzer]="cert_corpus parse_certificate_fuzzer_corpus"
  [pem_fuzzer]="read_pem_corpus"
  [base64_fuzzer]="read_pem_corpus"
  [pkcs7_fuzzer]="der_roundtrip_corpus"
  [pkcs12_fuzzer]="pkcs12_corpus"
  [parse_file_fuzzer]="read_pem_corpus cert_corpus pkcs12_corpus"
)
for target in "${!seeds[@]}"; do
  work=$(mktemp -d)
  dirs=("$work")
  for s in ${seeds[$target]}; do [ -d "$corpora/$s" ] && dirs+=("$corpora/$s"); done
  echo "== $target (${seconds}s)"
  "build-fuzz/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
    "${dirs[@]}" 2>&1 | grep -E 'stat::number_of_executed_units|ERROR|SUMMARY' || true
  rm -rf "$work"
done
