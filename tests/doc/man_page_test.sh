#!/usr/bin/env bash
# Usage: man_page_test.sh VARQUIL MAN_PAGE VERSION
set -euo pipefail
varquil=$1
page=$2
version=$3
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# groff's own warnings, all of them, and man's (which adds its checks).
warnings=$(groff -man -ww -z "$page" 2>&1)
[[ -z $warnings ]] || fail "groff warns:"$'\n'"$warnings"
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "man warns:"$'\n'"$warnings"
fi

grep -q "^\.TH VARQUIL 1 .*\"varquil $version\"" "$page" ||
  fail "the .TH line does not name version $version"

# The page as plain text, in lines long enough that no flag is broken.
text=$(groff -man -Tascii -P-cbou -rLL=200n "$page" 2>/dev/null)

# Every row of the help text's flag list ("  -c, --chain ..."): its
# "-c, --chain" must head an entry of the page.
rows=$("$varquil" --help | sed -n '/^Flags:$/,$p' | grep -oE '^  -[[:alpha:]], --[a-z-]+')
[[ -n $rows ]] || fail "no flags found in the help text"
while read -r flag; do
  grep -qF -- "$flag" <<<"$text" || fail "the man page does not document '$flag'"
done <<<"$rows"

((failed == 0)) && echo "man page: $(wc -l <<<"$rows") flags documented, no warnings"
exit "$failed"
