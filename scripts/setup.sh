#!/usr/bin/env bash
# Installs the Debian packages that building and testing varquil need (only
# those missing, so a second run is quick), then configures and builds the
# program and the completion scripts that `cmake --install` copies, nothing
# more; scripts/test.sh builds the tests, fixtures and the rest.
# Run as root on Debian 12. Usage: scripts/setup.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}

packages=(
  g++ cmake ninja-build pkg-config
  libssl-dev libcurl4-openssl-dev zlib1g-dev libfmt-dev libgmp-dev libidn-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  openssl python3 python3-h2 iproute2 util-linux bash zsh fish
  dpkg-dev groff-base man-db clang-format
  nginx tinyproxy-bin
  clang-16 libclang-rt-16-dev time # the libFuzzer targets (scripts/fuzz.sh)
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  # nginx and tinyproxy are peers that the tests start themselves, each in
  # a network of its own; no system service of theirs may be left running.
  # tinyproxy-bin is the program without its service; nginx's package
  # starts one unless policy-rc.d forbids it (status 101), which
  # invoke-rc.d and deb-systemd-invoke both ask.
  policy=/usr/sbin/policy-rc.d
  if [[ ! -e $policy ]]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy"
    chmod 755 "$policy"
    trap 'rm -f "$policy"' EXIT
  fi
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build_dir" varquil completions
