#!/usr/bin/env bash
# Sets up, builds everything (tests, fixtures, and benchmarks where the
# build directory has them on), then runs the whole test suite twice inside
# a private network namespace where only loopback is up, so no test can
# reach beyond this machine (not even with a DNS query): once on the normal
# build, once on a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, which several tests rely on to catch what they
# provoke. The fuzz targets' replays of their seeds are part of the suite;
# after it every libFuzzer target (clang 16, build-fuzz) mutates its seeds
# and the shared corpora for 20 s, all at once (scripts/fuzz.sh --smoke),
# and any crash, leak or out-of-memory input it finds fails the run. Run as
# root.
# Usage: scripts/test.sh [build-dir [sanitizer-build-dir]]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
sanitize_dir=${2:-build-sanitize}
scripts/setup.sh "$build_dir"
# Both trees refuse warnings (cmake/Warnings.cmake).
cmake "$build_dir" -DVARQUIL_WERROR=ON >/dev/null
ninja -C "$build_dir"

# The sanitizer tree as cmake/Sanitize.cmake makes it.
cmake -S . -B "$sanitize_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DVARQUIL_SANITIZE=address,undefined -DVARQUIL_WERROR=ON >/dev/null
ninja -C "$sanitize_dir"
scripts/fuzz.sh --build-only

exec unshare --net -- bash -c '
  set -euo pipefail
  ip link set lo up
  echo "== tests on the normal build"
  ctest --test-dir "$1" --output-on-failure -j"$(nproc)"
  echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
  # LeakSanitizer checks every process at exit, the binary run by the
  # end-to-end tests included (they pass the environment on). A report
  # exits with 23, which no test takes for the status 1 of a failed run.
  ASAN_OPTIONS=detect_leaks=1:exitcode=23:strict_string_checks=1:detect_stack_use_after_return=1 \
  LSAN_OPTIONS=suppressions="$3" \
  UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$2" --output-on-failure -j"$(nproc)"
  echo "== fuzz smoke: every libFuzzer target for 20 s, all at once"
  scripts/fuzz.sh --smoke --no-build
' bash "$build_dir" "$sanitize_dir" "$PWD/scripts/lsan-suppressions.txt"
