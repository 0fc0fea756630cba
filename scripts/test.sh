#!/usr/bin/env bash
# Sets up and builds, then runs the whole test suite inside a private
# network namespace where only loopback is up, so no test can reach beyond
# this machine (not even with a DNS query). Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
scripts/setup.sh "$build_dir"
exec unshare --net -- bash -c '
  set -euo pipefail
  ip link set lo up
  ctest --test-dir "$1" --output-on-failure -j"$(nproc)"
' bash "$build_dir"
