#!/bin/sh
# make package-windows: the zip holds the program, which runs, and the sysop's texts with
# CR LF line ends; the manual names no Linux path for the sample.
#   package_test.sh ZIP EMULATOR...
set -eu
zip=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ! -f "$zip" ]; then
  echo "SKIP: no $zip (make package-windows makes it)"
  exit 77
fi
failed=0
fail() { printf 'FAIL: %s\n' "$1"; failed=1; }

(cd "$work" && cmake -E tar xf "$zip")
dir=$(ls "$work")
for file in talvorn.exe TALVORN.CFG README.md TALVORN.TXT COPYRIGHT.TXT; do
  [ -s "$work/$dir/$file" ] || fail "$file missing from the zip"
done
for file in TALVORN.CFG README.md TALVORN.TXT; do
  # Every line ends in CR LF: no LF without its CR.
  if [ -f "$work/$dir/$file" ] && tr -d '\r' <"$work/$dir/$file" | cmp -s - "$work/$dir/$file"; then
    fail "$file has no CR LF line ends"
  fi
done
grep -q '/usr/share/doc' "$work/$dir/TALVORN.TXT" && fail "the manual names a Linux path"
grep -q '/home' "$work/$dir/TALVORN.CFG" && fail "the sample TALVORN.CFG names a Linux directory"
grep -q '^; DRIVE C: D:\\DOSBOX\\C' "$work/$dir/TALVORN.CFG" || fail "the sample TALVORN.CFG has no DOSBox example"
grep -q 'DRIVE' "$work/$dir/TALVORN.TXT" || fail "the manual text lacks its DRIVE keyword"
version=$("$@" "$work/$dir/talvorn.exe" --version | tr -d '\r')
case "$version" in
  *3.*) ;;
  *) fail "talvorn.exe --version said: $version" ;;
esac
[ "$failed" = 0 ] && echo "the Windows zip holds what a sysop needs"
exit "$failed"
