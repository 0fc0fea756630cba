#!/usr/bin/env bash
# Builds a Release tree, makes the Debian package with CPack and checks it:
# the files it holds, and that its Depends names the package of every
# library its ELF files need, plus libcurl4, which is opened with dlopen.
# Needs what scripts/setup.sh installs. Prints the path of the .deb last.
# Usage: scripts/package.sh [build-dir]   (default build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-package}

for tool in cmake ninja g++ cpack dpkg-deb dpkg-shlibdeps readelf objcopy ldd; do
  command -v "$tool" >/dev/null ||
    { echo "package.sh: $tool is missing; run scripts/setup.sh first" >&2; exit 1; }
done

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVARQUIL_TESTS=OFF -DVARQUIL_BENCH=OFF -DVARQUIL_FUZZ=OFF "${launcher[@]}" >/dev/null
ninja -C "$build_dir" -j"${JOBS:-2}"
rm -f "$build_dir"/varquil_*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$build_dir/varquil_${version}_${arch}.deb
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}
[[ -f $deb ]] || { echo "FAIL: $deb was not made" >&2; ls "$build_dir"/*.deb >&2 || true; exit 1; }

echo "== $deb"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends

# The files.
contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/varquil ./usr/share/man/man1/varquil.1 \
  ./usr/share/bash-completion/completions/varquil \
  ./usr/share/zsh/vendor-completions/_varquil \
  ./usr/share/fish/vendor_completions.d/varquil.fish; do
  grep -qxF -- "$file" <<<"$contents" || fail "$file is not in the package"
done

# The dependencies, from what the ELF files really need: every shared
# library named by any ELF file of the package must come from a package
# that Depends names.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
depends=$(dpkg-deb -f "$deb" Depends)
depend_names=$(tr ',' '\n' <<<"$depends" | sed -E 's/[[:space:]]*\(.*//; s/^[[:space:]]+//; s/[[:space:]]+$//; s/\|.*//')
elves=()
while IFS= read -r -d '' file; do
  [[ $(head -c4 "$file" | od -An -c | tr -d ' ') == 177ELF ]] && elves+=("$file")
done < <(find "$work/root" -type f -print0)
((${#elves[@]})) || fail "no ELF file in the package"
for elf in "${elves[@]}"; do
  echo "ELF ${elf#"$work/root"}"
  while read -r soname path; do
    [[ -n $path && -e $path ]] || { fail "${elf##*/}: $soname not found on this system"; continue; }
    owner=
    for candidate in "$path" "$(realpath "$path")" "${path#/usr}" "/usr${path}"; do
      owner=$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) && [[ -n $owner ]] && break
    done
    [[ -n $owner ]] || { fail "${elf##*/}: no package owns $path"; continue; }
    echo "  needs $soname from $owner"
    grep -qxF -- "$owner" <<<"$depend_names" || fail "${elf##*/} needs $soname from $owner, which Depends does not name"
  done < <(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | while read -r lib; do
    # ldd shows "lib => path", or the dynamic loader by its path alone.
    echo "$lib $(ldd "$elf" | awk -v lib="$lib" '$1 == lib {print $3; exit}
      $2 != "=>" && $1 ~ ("/" lib "$") {print $1; exit}')"
  done)
  # Libraries opened with dlopen are named only as strings.
  for opened in libcurl.so.4:libcurl4; do
    lib=${opened%%:*} package=${opened#*:}
    if grep -qaF "$lib" "$elf"; then
      echo "  opens $lib with dlopen"
      grep -qxF "$package" <<<"$depend_names" || fail "${elf##*/} opens $lib but Depends does not name $package"
      # libcurl is named for packagers in systemd's .note.dlopen too.
      if [[ $lib == libcurl.so.4 ]]; then
        rm -f "$work/note"
        objcopy -O binary --only-section=.note.dlopen "$elf" "$work/note" 2>/dev/null || true
        grep -qaF "\"$lib\"" "$work/note" 2>/dev/null || fail "${elf##*/}: no .note.dlopen entry names $lib"
      fi
    fi
  done
done

# The packaged binary runs and reads the bundled example.
"$work/root/usr/bin/varquil" --help | grep -q '^Usage:' || fail "varquil --help"
NO_COLOR=1 "$work/root/usr/bin/varquil" --path examples/example.pem 2>/dev/null |
  grep -q 'Subject: CN=www.example.com' || fail "varquil --path examples/example.pem"

((failed == 0)) || exit 1
echo "package OK: $deb"
