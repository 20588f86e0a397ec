#!/bin/sh
# The Windows board maker, run under Wine, writes every file of a sample board byte for
# byte as the Linux one does, in a few layouts.
#   same_board_test.sh LINUX_MAKER WINDOWS_MAKER EMULATOR...
set -eu
linux_maker=$1
windows_maker=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
compare() { # name, the board maker's options; the emulator is "$@"
  name=$1
  options=$2
  shift 2
  # shellcheck disable=SC2086  # the options are words
  "$linux_maker" "$work/$name.linux" $options >/dev/null
  # A relative name: Wine gives the program the Windows spelling of its directory.
  # shellcheck disable=SC2086
  (cd "$work" && "$@" "$windows_maker" "$name.windows" $options >/dev/null)
  # TALVORN.CFG's DRIVE line names the board's directory as each system spells it (Wine
  # shows / as drive Z:); every other byte is the same.
  config=TALVORN/TALVORN.CFG
  expected_drive="DRIVE C: Z:$(printf '%s' "$work/$name.windows" | tr / '\\')"
  if ! grep -qxF "$expected_drive$(printf '\r')" "$work/$name.windows/$config"; then
    printf 'FAIL %s: the Windows board'"'"'s %s has no line: %s\n' "$name" "$config" "$expected_drive"
    failed=1
  fi
  for board in linux windows; do
    grep -v '^DRIVE C: ' "$work/$name.$board/$config" >"$work/$name.$board.cfg"
    rm "$work/$name.$board/$config"
  done
  if diff -r "$work/$name.linux" "$work/$name.windows" >"$work/$name.diff" &&
     cmp "$work/$name.linux.cfg" "$work/$name.windows.cfg" >>"$work/$name.diff"; then
    echo "ok   $name: $(find "$work/$name.linux" -type f | wc -l) files and $config the same"
  else
    echo "FAIL $name: the boards differ"
    head -20 "$work/$name.diff"
    failed=1
  fi
}

compare default "" "$@"
compare large "--conferences 1000 --users 2000 --levels 40 --sort --gomail" "$@"
compare bare "--conferences 0 --users 0 --levels 0 --no-log --seed 7" "$@"
exit $failed
