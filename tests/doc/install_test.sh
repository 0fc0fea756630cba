#!/usr/bin/env bash
# Usage: install_test.sh CMAKE BINARY_DIR
set -euo pipefail
cmake=$1
build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >/dev/null
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

[[ -x $prefix/bin/varquil ]] || fail "bin/varquil missing or not executable"
[[ -f $prefix/share/man/man1/varquil.1 ]] || fail "share/man/man1/varquil.1 missing"
declare -A completions=(
  [bash]=share/bash-completion/completions/varquil
  [zsh]=share/zsh/vendor-completions/_varquil
  [fish]=share/fish/vendor_completions.d/varquil.fish
)
for shell in "${!completions[@]}"; do
  file=$prefix/${completions[$shell]}
  if [[ ! -s $file ]]; then
    fail "${completions[$shell]} missing or empty"
  elif ! cmp -s "$file" <("$prefix/bin/varquil" completion "$shell"); then
    fail "${completions[$shell]} differs from 'varquil completion $shell'"
  fi
done

# The installed binary runs on its own.
"$prefix/bin/varquil" --help | grep -q '^Usage:' || fail "installed varquil --help"

((failed == 0)) && echo "install layout as expected under $prefix"
exit "$failed"
