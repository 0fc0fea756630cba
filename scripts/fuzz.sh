#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 16 (clang 14 cannot compile
# std::expected from libstdc++ 12), makes their seeds (fuzz/make-seeds.sh)
# and runs every target over its seeds and the shared corpora.
#
# Usage: scripts/fuzz.sh [options] [seconds-per-target] [corpora-dir]
#   --parallel    all targets at once under nice -n 19, each for the given
#                 wall time, which suits a shared machine; else one after
#                 another
#   --smoke       the test suite's pass: --parallel, 20 s unless given, and
#                 a fresh corpus, so that the time spent reading it stays
#                 bounded (in build-fuzz/smoke/, replaced by each run)
#   --build-only  build the targets and make the seeds, run nothing
#   --no-build    run the targets and seeds made before
# FUZZ_TARGETS="x509_fuzzer pem_fuzzer" limits the run to those targets.
# The corpora directory is ../shared/corpora unless given or set in
# VARQUIL_CORPORA; fuzz/corpora.txt says which of its folders each target
# reads. A missing one (a clean clone has no ../shared) leaves each target
# with its own seeds.
#
# Each target keeps what it finds in build-fuzz/corpus/TARGET (reused by
# later runs) and the inputs it fails on in build-fuzz/artifacts/; its log,
# with wall and CPU time, goes to build-fuzz/logs/. The exit status is 1
# when any target left a crash, leak or out-of-memory input, or a timeout
# input that times out again when run alone (one that does not is a
# warning: a starved run on a busy machine can overrun the limit on an
# ordinary input), or ended without finishing its run; each such target is
# named with its input.
set -euo pipefail
cd "$(dirname "$0")/.."

parallel=false
smoke=false
build=true
run_targets=true
positional=()
for arg in "$@"; do
  case $arg in
    --parallel) parallel=true ;;
    --smoke) smoke=true parallel=true ;;
    --build-only) run_targets=false ;;
    --no-build) build=false ;;
    -*)
      echo "fuzz.sh: unknown option $arg" >&2
      exit 2
      ;;
    *) positional+=("$arg") ;;
  esac
done
default_seconds=60
if $smoke; then default_seconds=20; fi
seconds=${positional[0]:-$default_seconds}
corpora=$(realpath -m "${positional[1]:-${VARQUIL_CORPORA:-../shared/corpora}}")

seeds=$PWD/build-fuzz/seeds
if $build; then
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
  bash fuzz/make-seeds.sh "$seeds" >/dev/null
fi
if ! $run_targets; then exit 0; fi

# Shared corpora per target, beside the target's own seeds.
declare -A shared=()
while read -r target folders; do
  case $target in '' | '#'*) continue ;; esac
  shared[$target]=$folders
done <fuzz/corpora.txt

work="build-fuzz"
if $smoke; then
  work="build-fuzz/smoke"
  rm -rf "$work"
fi
mkdir -p "$work/corpus" "$work/artifacts" "$work/logs"
if [ -x /usr/bin/llvm-symbolizer ]; then
  export ASAN_SYMBOLIZER_PATH=/usr/bin/llvm-symbolizer
fi
# Undefined behaviour stops the target like a crash, with an input left.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# AddressSanitizer keeps 256 MB of freed memory from reuse by default,
# which makes each target take about 500 MB; with 32 MB all of them at
# once take about 2 GB, which a small machine has.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32}

# Runs TARGET, prints its summary and writes what it found, one line each
# ("fail REASON INPUT" or "warn REASON INPUT"), to $work/logs/TARGET.found.
run() {
  local target=$1
  local log=$work/logs/$target.log found=$work/logs/$target.found
  local dirs=("$work/corpus/$target" "$seeds/$target")
  mkdir -p "$work/corpus/$target"
  : >"$found"
  local s
  for s in ${shared[$target]:-}; do
    if [ -d "$corpora/$s" ]; then dirs+=("$corpora/$s"); fi
  done
  # Log lines of the code under test are dropped (-close_fd_mask=2); the
  # fuzzer's own report and sanitizer findings still come through.
  local status=0
  /usr/bin/time -f "wall %e s, cpu %U s user + %S s system" \
    nice -n 19 "build-fuzz/fuzz/$target" -max_total_time="$seconds" \
    -rss_limit_mb=1024 -timeout=10 -close_fd_mask=2 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/$target-" "${dirs[@]}" \
    >"$log" 2>&1 || status=$?
  echo "== $target"
  grep -E 'stat::number_of_executed_units|ERROR|SUMMARY|^wall ' "$log" || true

  # libFuzzer names each input it writes: crash-, leak-, oom-, timeout-
  # or slow-unit- after the prefix.
  local unit kind
  while read -r unit; do
    kind=${unit#"$work/artifacts/$target-"}
    kind=${kind%-*}
    case $kind in
      slow-unit) echo "warn slow-unit $unit" >>"$found" ;;
      timeout)
        # Run again alone, at normal priority, with the same limit.
        if "build-fuzz/fuzz/$target" -timeout=10 -rss_limit_mb=1024 \
          -close_fd_mask=2 "$unit" >"$log.alone" 2>&1; then
          echo "warn timeout-only-under-load $unit" >>"$found"
        else
          echo "fail timeout $unit" >>"$found"
        fi
        ;;
      *) echo "fail $kind $unit" >>"$found" ;;
    esac
  done < <(sed -n 's/.*Test unit written to //p' "$log")
  if [ "$status" -ne 0 ] && ! grep -q . "$found"; then
    echo "fail exit-status-$status $log" >>"$found"
  fi
  sed 's/^/   /' "$found"
}

targets=()
for f in fuzz/*_fuzzer.cpp; do targets+=("$(basename "$f" .cpp)"); done
if [ -n "${FUZZ_TARGETS:-}" ]; then read -ra targets <<<"$FUZZ_TARGETS"; fi
if $parallel; then
  for t in "${targets[@]}"; do run "$t" >"$work/logs/$t.summary" & done
  wait
  for t in "${targets[@]}"; do cat "$work/logs/$t.summary"; done
else
  for t in "${targets[@]}"; do run "$t"; done
fi

failed=()
for t in "${targets[@]}"; do
  while read -r verdict reason input; do
    case $verdict in
      fail) failed+=("$t: $reason: $input") ;;
      warn) echo "warning: $t: $reason: $input" ;;
    esac
  done <"$work/logs/$t.found"
done
if ((${#failed[@]})); then
  echo "fuzzing found ${#failed[@]} problem(s):"
  for f in "${failed[@]}"; do
    echo "  $f"
    # The input itself, for a run whose files do not outlive it (CI).
    input=${f##*: }
    if [ -f "$input" ] && [ "$(stat -c %s "$input")" -le 65536 ] &&
      [[ $input != *.log ]]; then
      echo "  (base64 of the input:)"
      base64 -w 76 "$input" | sed 's/^/    /'
    fi
  done
  exit 1
fi
echo "fuzzing: ${#targets[@]} targets, ${seconds} s each, nothing found"
