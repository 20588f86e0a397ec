#!/bin/sh
# The Windows program under Wine and the Linux program, each on a copy of one sample
# board, leave the same bytes: a run with its journal and undo data, the put-back of a run
# killed half-way, and the undo of a run.
#   same_run_test.sh LINUX_TALVORN LINUX_MAKER WINDOWS_TALVORN WINDOWS_MAKER EMULATOR...
set -eu
linux=$1
linux_maker=$2
windows=$3
windows_maker=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'delete 3\nmove 10 before 2\nclear 7\nmove 40 before end\n' >edits
: >no-edits

failed=0
fail() { printf 'FAIL: %s\n' "$1"; failed=1; }

# Each system's board maker writes the same bytes but for the DRIVE line of TALVORN.CFG,
# which names the board's directory as that system spells it.
"$linux_maker" original.linux --seed 7 >/dev/null
"$@" "$windows_maker" original.windows --seed 7 >/dev/null

run_linux() { # board, talvorn's options
  board=$1
  shift
  "$linux" --config "$board/TALVORN/TALVORN.CFG" "$@" >"$board.out" 2>&1 || echo "exit $?" >>"$board.out"
}
run_windows() { # board, talvorn's options; the emulator is in $emulator
  board=$1
  shift
  # shellcheck disable=SC2086  # the emulator's words
  $emulator "$windows" --config "$board\\TALVORN\\TALVORN.CFG" "$@" >"$board.out" 2>&1 || echo "exit $?" >>"$board.out"
}
emulator="$*"

# Two boards hold the same names and bytes, but for TALVORN.CFG (its DRIVE line), the
# lock (a process id), the log's date and the journal's run identity, start time and line
# seals, which differ between any two runs; and for the names given.
masked() { # file
  case "$1" in
    */TALVORN.LOG) sed 's/^Date: .*/Date:/' "$1" ;;
    */TALVORN.JN?) sed -e 's/ ~[0-9a-f]\{16\}\r$//' -e 's/^run [0-9a-f]*/run/' -e 's/^begun [0-9]*/begun/' "$1" ;;
    *) cat "$1" ;;
  esac
}
listing() { # board, names left out
  board=$1
  shift
  (cd "$board" && find . ! -name . ! -name TALVORN.CFG ! -name TALVORN.LCK "$@" | LC_ALL=C sort)
}
same_boards() { # what, board a, board b, find's words for the names left out
  what=$1
  a=$2
  b=$3
  shift 3
  listing "$a" "$@" >a.list
  listing "$b" "$@" >b.list
  if ! cmp -s a.list b.list; then
    fail "$what: the boards hold different names"
    diff a.list b.list | head -20
    return
  fi
  while read -r name; do
    [ -f "$a/$name" ] || continue
    masked "$a/$name" >a.masked
    masked "$b/$name" >b.masked
    cmp -s a.masked b.masked || fail "$what: $name differs"
  done <a.list
}
said() { # board, words it said
  grep -qF "$2" "$1.out" || { fail "$1 did not say: $2"; cat "$1.out"; }
}

# The run, with the journal and the undo data it leaves; then its undo.
cp -a original.linux run.linux
cp -a original.windows run.windows
run_linux run.linux --apply edits --yes
run_windows run.windows --apply edits --yes
said run.windows "Process is complete!"
[ -s run.linux/WC30/TALVORN.JNA ] || fail "the run left no journal"
same_boards "the run" run.linux run.windows
run_linux run.linux --undo --yes
run_windows run.windows --undo --yes
said run.windows "Undone:"
same_boards "the undo" run.linux run.windows
same_boards "the undo against the board before the run" original.linux run.linux ! -name TALVORN.LOG

# A Linux run killed at its 12th rename, while message files and the user file are half
# moved; the board as it was left is copied to each system, whose next start puts it back.
cp -a original.linux killed
strace -f -o /dev/null -e inject=renameat2:signal=KILL:when=12 \
  "$linux" --config killed/TALVORN/TALVORN.CFG --apply edits --yes >/dev/null 2>&1 || true
[ -s killed/WC30/TALVORN.JNA ] || fail "the killed run left no journal"
listing killed >a.list
listing original.linux >b.list
cmp -s a.list b.list && fail "the killed run changed no name"
cp -a killed put.linux
cp -a original.windows put.windows
rm -rf put.windows/WC30 put.windows/WILDMAIL put.windows/GOMAIL
cp -a killed/WC30 killed/WILDMAIL killed/GOMAIL put.windows/
run_linux put.linux --apply no-edits --yes
run_windows put.windows --apply no-edits --yes
said put.windows "put back"
same_boards "the put-back" put.linux put.windows
same_boards "the put-back against the board before the run" original.linux put.linux ! -name TALVORN.LOG

[ "$failed" = 0 ] && echo "the Windows program left the Linux program's bytes"
exit "$failed"
