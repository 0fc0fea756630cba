#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 (clang 14 cannot compile
# std::expected from libstdc++ 12), makes their seeds (fuzz/make-seeds.sh)
# and runs every target over its seeds and the shared corpora.
#
# Usage: scripts/fuzz.sh [seconds-per-target] [corpora-dir] [--parallel]
# FUZZ_TARGETS="x509_fuzzer pem_fuzzer" limits the run to those targets.
#
# One after another by default; with --parallel all targets run at once
# under nice -n 19, each for the given wall time, which suits a shared
# machine. Each target keeps what it finds in build-fuzz/corpus/TARGET
# (reused by later runs) and crash inputs in build-fuzz/artifacts/; the
# last lines of its log, with wall and CPU time, go to build-fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
corpora=$(realpath -m "${2:-../shared/corpora}")
parallel=${3:-}

for p in clang-16 libclang-rt-16-dev time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || {
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      clang-16 libclang-rt-16-dev time >/dev/null
    break
  }
done

# libstdc++ 12 guards std::expected behind a newer concepts level than
# clang 16 announces; the features it needs are there.
CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja \
  -DVARQUIL_FUZZ=ON -DVARQUIL_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-D__cpp_concepts=202002L -Wno-macro-redefined" >/dev/null
ninja -C build-fuzz

seeds=$PWD/build-fuzz/seeds
bash fuzz/make-seeds.sh "$seeds" >/dev/null

# Shared corpora per target, beside the target's own seeds.
declare -A shared=(
  [der_fuzzer]="der_roundtrip_corpus cert_corpus"
  [x509_fuzzer]="cert_corpus parse_certificate_fuzzer_corpus"
  [verify_fuzzer]="cert_corpus read_pem_corpus"
  [pem_fuzzer]="read_pem_corpus"
  [base64_fuzzer]="read_pem_corpus"
  [pkcs7_fuzzer]="der_roundtrip_corpus"
  [pkcs12_fuzzer]="pkcs12_corpus"
  [parse_file_fuzzer]="read_pem_corpus cert_corpus pkcs12_corpus"
  [report_fuzzer]="cert_corpus read_pem_corpus pkcs12_corpus"
  [tls_leaf_fuzzer]=""
  [http_response_fuzzer]=""
  [url_fuzzer]=""
  [flags_fuzzer]=""
)

mkdir -p build-fuzz/corpus build-fuzz/artifacts build-fuzz/logs
if [ -x /usr/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer
fi
run() {  # TARGET
  local target=$1 log=build-fuzz/logs/$1.log
  local dirs=("build-fuzz/corpus/$target" "$seeds/$target")
  mkdir -p "build-fuzz/corpus/$target"
  for s in ${shared[$target]}; do
    [ -d "$corpora/$s" ] && dirs+=("$corpora/$s")
  done
  # Log lines of the code under test are dropped (-close_fd_mask=2); the
  # fuzzer's own report and sanitizer findings still come through.
  /usr/bin/time -f "wall %e s, cpu %U s user + %S s system" \
    nice -n 19 "build-fuzz/fuzz/$target" -max_total_time="$seconds" \
    -rss_limit_mb=1024 -timeout=10 -close_fd_mask=2 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$target-" "${dirs[@]}" \
    >"$log" 2>&1 || true
  echo "== $target"
  grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|^wall ' "$log" || true
  # The timeout is wall time: on a busy machine a starved run can overrun it
  # on an ordinary input. Each timeout input is run again alone to tell.
  for unit in "build-fuzz/artifacts/$target-timeout-"*; do
    [ -e "$unit" ] || continue
    /usr/bin/time -f "$unit alone: wall %e s" "build-fuzz/fuzz/$target" \
      -timeout=10 -close_fd_mask=2 "$unit" 2>&1 | grep -E 'alone|ERROR' || true
  done
}

targets=()
for f in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$f" .cpp)"); done
if [ -n "${FUZZ_TARGETS:-}" ]; then read -ra targets <<<"$FUZZ_TARGETS"; fi
if [ "$parallel" = --parallel ]; then
  for t in "${targets[@]}"; do run "$t" >"build-fuzz/logs/$t.summary" & done
  wait
  for t in "${targets[@]}"; do cat "build-fuzz/logs/$t.summary"; done
else
  for t in "${targets[@]}"; do run "$t"; done
fi
