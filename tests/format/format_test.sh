#!/usr/bin/env bash
# Every C++ file under src/, tests/, fuzz/ and bench/ is as clang-format
# writes it under the repository's .clang-format; any difference fails the
# test, and clang-format names each file and line.
# Usage: format_test.sh SOURCE_DIR CLANG_FORMAT
set -euo pipefail
cd "$1"
clang_format=$2
if ! command -v "$clang_format" >/dev/null; then
  echo "clang-format not found (scripts/setup.sh installs it)" >&2
  exit 1
fi
mapfile -d '' files < <(find src tests fuzz bench -type f \
  \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
"$clang_format" --dry-run --Werror "${files[@]}"
echo "${#files[@]} files as $("$clang_format" --version) formats them"
