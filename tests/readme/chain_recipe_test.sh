#!/usr/bin/env bash
# examples/chain/ is what examples/make-chain.sh makes: the recipe, run
# again into a scratch folder, gives certificates with the same names,
# serial numbers, dates and extensions (keys and signatures differ).
# Usage: chain_recipe_test.sh EXAMPLES_DIR
set -euo pipefail
examples=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$examples/make-chain.sh" "$work" 2>/dev/null

describe() {  # file [DER]
  local form=()
  [[ $1 == *.cer ]] && form=(-inform DER)
  openssl x509 "${form[@]}" -in "$1" -noout -subject -issuer -serial -dates \
    -ext basicConstraints,keyUsage,extendedKeyUsage,subjectAltName,authorityInfoAccess
}
failed=0
for file in root.pem leaf.pem www/root.cer www/intermediate.cer; do
  if ! diff -u --label "examples/chain/$file" --label "made now" \
    <(describe "$examples/chain/$file") <(describe "$work/$file"); then
    failed=1
  fi
done
extra=$(cd "$work" && find . -type f | sort)
committed=$(cd "$examples/chain" && find . -type f | sort)
[[ $extra == "$committed" ]] || { echo "file lists differ:"; diff <(echo "$committed") <(echo "$extra"); failed=1; }
((failed == 0)) && echo "examples/chain/ matches examples/make-chain.sh"
exit "$failed"
