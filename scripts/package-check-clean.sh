#!/usr/bin/env bash
# Installs the package made by scripts/package.sh into a fresh minimal
# Debian 12 (debootstrap, kept in ROOT for later runs) and checks that it
# works there: apt-get resolves its dependencies, its files are in place,
# and it reports the bundled example. Needs root and the network (Debian's
# mirrors), so it is not part of the test suite.
# Usage: scripts/package-check-clean.sh [deb [root]]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls build-package/varquil_*_amd64.deb 2>/dev/null | tail -n1)}
root=${2:-/work/deb-root}
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
[[ -f $deb ]] || { echo "no package; run scripts/package.sh first" >&2; exit 1; }

if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap >/dev/null
fi
if [[ ! -x $root/usr/bin/apt-get ]]; then
  echo "== debootstrap bookworm into $root"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
fi

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || true; done
}
trap cleanup EXIT
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
cp /etc/resolv.conf "$root/etc/resolv.conf"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }

# Start from a root without an earlier copy of the package or of what it
# brought in, so that apt-get has to find every dependency again.
if in_root dpkg -s varquil >/dev/null 2>&1; then
  in_root apt-get purge -y -qq varquil >/dev/null
  in_root apt-get autoremove --purge -y -qq >/dev/null
fi
cp "$deb" "$root/tmp/"
cp examples/example.pem "$root/example.pem"
echo "== apt-get install ./$(basename "$deb")"
in_root apt-get update -qq
# Only the list of what it brings in, and its own set-up line.
in_root apt-get install -y -q "/tmp/$(basename "$deb")" 2>&1 |
  awk '/^The following NEW packages/ {show = 1; print; next}
       show && /^  / {print; next} {show = 0}
       /^Setting up varquil/ {print}'

echo "== installed files"
failed=0
for file in /usr/bin/varquil /usr/share/man/man1/varquil.1 \
  /usr/share/bash-completion/completions/varquil \
  /usr/share/zsh/vendor-completions/_varquil \
  /usr/share/fish/vendor_completions.d/varquil.fish; do
  if [[ -s $root$file ]]; then
    echo "ok   $file"
  else
    echo "MISSING $file"
    failed=1
  fi
done
echo "== dpkg -s varquil"
in_root dpkg -s varquil | grep -E '^(Status|Version|Depends|Recommends):'
echo "== varquil --path /example.pem"
if ! in_root env NO_COLOR=1 varquil --path /example.pem; then
  echo "varquil failed" >&2
  failed=1
fi
# The chain walk downloads issuers through libcurl, which the package
# depends on by hand: walk the README's example chain, served from this
# machine inside a private network namespace (port 8470 stays private).
echo "== chain walk of examples/chain/leaf.pem (issuer server on 127.0.0.1:8470)"
mkdir -p "$root/chain"
cp examples/chain/leaf.pem examples/chain/root.pem "$root/chain/"
if ! unshare --net -- bash -c '
  set -euo pipefail
  ip link set lo up
  /usr/bin/python3 -m http.server 8470 --bind 127.0.0.1 --directory "$2" \
    >/dev/null 2>&1 &
  server=$!
  trap "kill $server" EXIT
  for _ in $(seq 50); do
    (exec 3<>/dev/tcp/127.0.0.1/8470) 2>/dev/null && break
    sleep 0.1
  done
  report=$(chroot "$1" /usr/bin/env -i PATH=/usr/bin:/bin NO_COLOR=1 \
    SSL_CERT_FILE=/chain/root.pem varquil /chain/leaf.pem 2>&1)
  printf "%s\n" "$report"
  grep -q "Trusted Root CA" <<<"$report"
' bash "$root" "$PWD/examples/chain/www"; then
  echo "chain walk failed" >&2
  failed=1
fi
exit "$failed"
