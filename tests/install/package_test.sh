#!/bin/sh
# make package: a .deb with the program, its manual page and the sample configuration,
# depending on the packages of the libraries the program links.
#   package_test.sh BUILD_DIR
set -eu
build=$1
for tool in cpack dpkg-deb dpkg-shlibdeps; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIPPED: $tool is missing (tools/check-deps --install package)"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.out" 2>&1 || { cat "$tmp/cpack.out"; fail "cpack failed"; }
deb=$(ls "$tmp"/talvorn_*.deb)
dpkg-deb --contents "$deb" >"$tmp/contents"
for file in ./usr/bin/talvorn ./usr/share/man/man1/talvorn.1 ./usr/share/doc/talvorn/TALVORN.CFG; do
  grep -q " $file\$" "$tmp/contents" || { cat "$tmp/contents"; fail "the package lacks $file"; }
done
depends=$(dpkg-deb --field "$deb" Depends)
for package in libc6 libstdc++6 libncursesw6 libabsl; do
  case "$depends" in *"$package"*) ;; *) fail "Depends does not name $package: $depends" ;; esac
done
echo "package $(basename "$deb"): passed; Depends: $depends"
