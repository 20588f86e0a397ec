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
for file in ./usr/bin/talvorn ./usr/share/man/man1/talvorn.1.gz ./usr/share/doc/talvorn/TALVORN.CFG \
            ./usr/share/doc/talvorn/copyright ./usr/share/doc/talvorn/changelog.gz; do
  grep -q " $file\$" "$tmp/contents" || { cat "$tmp/contents"; fail "the package lacks $file"; }
done
depends=$(dpkg-deb --field "$deb" Depends)
for package in libc6 libstdc++6 libncursesw6; do
  case "$depends" in *"$package"*) ;; *) fail "Depends does not name $package: $depends" ;; esac
done
# Debian's own checker, where it is installed: no error, and no warning a maintainer would fix.
if command -v lintian >/dev/null 2>&1; then
  lintian --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || true
  grep -v "running with root privileges" "$tmp/lintian" >"$tmp/lintian.said" || true
  if grep -q "^[EW]: " "$tmp/lintian.said"; then cat "$tmp/lintian.said"; fail "lintian found faults in the package"; fi
  checked="; lintian: clean"
else
  checked="; lintian not installed, not run"
fi
echo "package $(basename "$deb"): passed; Depends: $depends$checked"
