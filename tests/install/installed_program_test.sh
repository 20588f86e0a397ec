#!/bin/sh
# make install as a packager runs it (DESTDIR), then the installed program on a sample
# board through --config, with the sample configuration as shipped but for its DRIVE line.
#   installed_program_test.sh BUILD_DIR BOARD_MAKER
set -eu
build=$1
maker=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

DESTDIR="$tmp/root" cmake --install "$build" --prefix /usr >/dev/null
for file in usr/bin/talvorn usr/share/man/man1/talvorn.1.gz usr/share/doc/talvorn/TALVORN.CFG; do
  [ -f "$tmp/root/$file" ] || fail "make install did not put $file in place"
done
zcat "$tmp/root/usr/share/man/man1/talvorn.1.gz" | grep -q '^\.IR /usr/share/doc/talvorn/TALVORN.CFG' ||
  fail "the manual page does not name the installed sample"
# The manual page follows the install's prefix.
DESTDIR="$tmp/local" cmake --install "$build" --prefix /usr/local >/dev/null
zcat "$tmp/local/usr/local/share/man/man1/talvorn.1.gz" | grep -q '^\.IR /usr/local/share/doc/talvorn/TALVORN.CFG' ||
  fail "the manual page under /usr/local names another sample"
if zcat "$tmp/local/usr/local/share/man/man1/talvorn.1.gz" | grep -q '/usr/share/doc'; then
  fail "the manual page under /usr/local still names /usr/share/doc"
fi
talvorn=$tmp/root/usr/bin/talvorn
[ -x "$talvorn" ] || fail "the installed program cannot be run"

"$maker" "$tmp/board" >/dev/null
mkdir "$tmp/etc" "$tmp/work"
sed "s|^DRIVE C: .*|DRIVE C: $tmp/board|" "$tmp/root/usr/share/doc/talvorn/TALVORN.CFG" >"$tmp/etc/board.cfg"
grep -q "^DRIVE C: $tmp/board\$" "$tmp/etc/board.cfg" || fail "the sample configuration has no DRIVE C: line"
cd "$tmp/work"

# Nothing beside the installed program: without --config it says where it looked.
if "$talvorn" --check >out 2>&1; then fail "--check passed without a configuration"; fi
grep -q "TALVORN.CFG not found in $tmp/root/usr/bin" out || { cat out; fail "no word of where TALVORN.CFG was looked for"; }
grep -q "name one with --config FILE, starting from the commented sample $tmp/root/usr/share/doc/talvorn/TALVORN.CFG" out ||
  { cat out; fail "no pointer to --config and the installed sample"; }

"$talvorn" --config ../etc/board.cfg --check >out 2>&1 || { cat out; fail "--check found problems"; }
grep -q "No problems found." out || { cat out; fail "--check did not say it found nothing"; }
printf 'delete 3\n' | "$talvorn" --config "$tmp/etc/board.cfg" --apply - --yes >out 2>&1 || { cat out; fail "--apply failed"; }
grep -q "What the run did to each file:" out || { cat out; fail "--apply did not say what it did"; }
[ -f "$tmp/etc/TALVORN.LOG" ] || fail "TALVORN.LOG is not beside the configuration"
"$talvorn" --config ../etc/board.cfg --check >out 2>&1 || { cat out; fail "--check after the run found problems"; }
echo "installed program: passed"
